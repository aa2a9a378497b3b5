#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/db/contact_linker.h"
#include "bridge/db/db.h"
#include "bridge/db/message_linker.h"
#include "process.h"
#include "tg/outbound_item.h"

namespace wispline::bridge::db {
namespace {

namespace fs = std::filesystem;
using core::UserId;
using kit::sql::Database;
using kit::sql::ErrorKind;

template <class T>
T ok(kit::sql::Result<T> r) {
  if (!r) throw std::runtime_error("unexpected database error: " + r.error().message());
  return std::move(r).value();
}
void ok(kit::sql::Result<void> r) {
  if (!r) throw std::runtime_error("unexpected database error: " + r.error().message());
}
template <class T>
T ok(kit::Result<T> r) {
  if (!r) throw std::runtime_error("unexpected error: " + r.error().text());
  return std::move(r).value();
}

DbKey key_of(std::string_view passphrase) { return DbKey::from_passphrase(kit::Secret(passphrase)); }

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

tg::OutboundItem text_item(std::int64_t chat_id, std::int32_t msg_id, std::string text) {
  return tg::OutboundItem(tg::OutboundMsgData{chat_id, msg_id, std::nullopt,
                                              tg::OutboundUserInfo{7, "eve", "Eve", std::nullopt}, std::nullopt,
                                              std::move(text), std::nullopt});
}

// Runs each test in a fresh working directory, where "./db/" is created.
class LinkDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  // The bridge task's connection: the settings and link tables, with this key.
  static Database open_links(std::string_view passphrase = "correct horse") {
    Database conn = ok(init(key_of(passphrase)));
    ok(create_link_tables(conn));
    return conn;
  }

  testing::TempDir dir_;
  fs::path old_cwd_;
};

// ---- opening, keys and settings ----

TEST_F(LinkDbTest, FirstRunCreatesTheEncryptedFileAndAReopenFindsItsRows) {
  ASSERT_FALSE(fs::exists("db"));
  {
    Database conn = ok(init(key_of("correct horse")));
    ok(conn.execute("INSERT INTO KVS (k, v) VALUES (?1, ?2)", "TARGET_ADDRESS", "quillnet://target"));
    ok(conn.execute("INSERT INTO KVS (k, v) VALUES (?1, ?2)", "TG_TOKEN", std::nullopt));
    auto again = conn.execute("INSERT INTO KVS (k, v) VALUES (?1, ?2)", "TARGET_ADDRESS", "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().extended_code(), SQLITE_CONSTRAINT_UNIQUE);
  }
  EXPECT_TRUE(fs::is_directory("db"));
  ASSERT_TRUE(fs::is_regular_file(kDbPath));
  EXPECT_FALSE(bytes_of(kDbPath).starts_with("SQLite format 3"));  // encrypted from the first page

  Database conn = ok(init(key_of("correct horse")));
  EXPECT_EQ(ok(read(conn, "TARGET_ADDRESS")), "quillnet://target");
  EXPECT_EQ(ok(read(conn, "MISSING")), std::nullopt);
  // A key text is data, never SQL.
  EXPECT_EQ(ok(read(conn, "x' OR '1'='1")), std::nullopt);
  auto null_value = read(conn, "TG_TOKEN");
  ASSERT_FALSE(null_value);
  EXPECT_EQ(null_value.error().kind(), ErrorKind::ColumnType);
  EXPECT_EQ(null_value.error().column(), 0);
}

TEST_F(LinkDbTest, AnotherKeyFailsAtOpenAndLeavesTheFileUntouched) {
  {
    Database conn = open_links();
    ok(conn.execute("INSERT INTO KVS (k, v) VALUES (?1, ?2)", "TARGET_ADDRESS", "quillnet://target"));
  }
  const std::string before = bytes_of(kDbPath);
  ASSERT_FALSE(before.empty());

  auto wrong = init(key_of("correct horse!"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code(), SQLITE_NOTADB);
  EXPECT_EQ(wrong.error().message(),
            "cannot read ./db/wispline_bridge.db with this key (a wrong passphrase?): file is not a database");
  EXPECT_EQ(bytes_of(kDbPath), before);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator("db")) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"wispline_bridge.db"});  // no journal left behind

  Database conn = ok(init(key_of("correct horse")));
  EXPECT_EQ(ok(read(conn, "TARGET_ADDRESS")), "quillnet://target");
}

TEST_F(LinkDbTest, AnEmptyKeyIsRefusedBeforeAnythingIsTouched) {
  for (auto* make : {+[] { return DbKey(kit::Secret()); }, +[] { return key_of(""); }}) {
    auto refused = init(make());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "refusing an empty key for the link database: it would be stored unencrypted");
    EXPECT_FALSE(fs::exists("db"));
  }
  // Nor is an existing plain database opened without a key.
  fs::create_directory("db");
  { ok(Database::open(std::string(kDbPath))).close(); }
  EXPECT_FALSE(init(DbKey(kit::Secret())));
}

TEST_F(LinkDbTest, KeyIsThePassphraseInUrlSafeBase64WithoutPadding) {
  const struct {
    std::string passphrase;
    std::string key;
  } cases[] = {
      {"0123456789", "MDEyMzQ1Njc4OQ"},        // 10 bytes, 14 characters
      {"passphrase12", "cGFzc3BocmFzZTEy"},    // 12 bytes, 16 characters
      {"abcd", "YWJjZA"},                       // 4 bytes, 6 characters
      {"\xfb\xff\xbf", "-_-_"},                 // the URL-safe letters, never + or /
      {"x", "eA"},
  };
  for (const auto& c : cases) {
    const DbKey key = key_of(c.passphrase);
    EXPECT_EQ(key.text().view(), c.key) << c.passphrase;
    EXPECT_EQ(key.text().view().find_first_of("=+/'"), std::string_view::npos);
  }
  EXPECT_EQ(key_of("0123456789").text().size(), 14u);
  EXPECT_EQ(key_of("passphrase12").text().size(), 16u);
  std::ostringstream shown;
  shown << key_of("secret");
  EXPECT_EQ(shown.str(), "<scrubbed-bytes>");
}

TEST_F(LinkDbTest, PlainSqlcipherOpensTheFileWithThePragmaOfTheSameKey) {
  {
    Database conn = open_links("owner passphrase");
    ok(conn.execute("INSERT INTO KVS (k, v) VALUES (?1, ?2)", "TARGET_ADDRESS", "quillnet://target"));
    ok(ContactLinker(conn).link_contacts(42, UserId(5)));
  }
  const std::string key(key_of("owner passphrase").text().view());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(std::string(kDbPath).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const std::string pragma = "PRAGMA key = '" + key + "'";  // the key has no quote
  ASSERT_EQ(sqlite3_exec(raw, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT v FROM kvs WHERE k = 'TARGET_ADDRESS'", -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(raw);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "quillnet://target");
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT tg_chat_id, qnc_user_id, status FROM contact_linker", -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), 42);
  EXPECT_EQ(sqlite3_column_int64(st, 1), 5);
  EXPECT_EQ(sqlite3_column_int64(st, 2), 1);
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST_F(LinkDbTest, SchemaIsExactAndRunningTheBatchesAgainChangesNothing) {
  Database conn = open_links();
  using Entry = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;
  const auto schema = [&] {
    std::vector<Entry> entries;
    auto st = ok(conn.query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    while (ok(st.step())) {
      entries.emplace_back(st.get<std::string>(0), st.get<std::string>(1), st.get<std::string>(2),
                           st.get<std::optional<std::string>>(3));
    }
    return entries;
  };
  const std::vector<Entry> expected = {
      {"table", "contact_linker", "contact_linker",
       "CREATE TABLE contact_linker (\n        tg_chat_id INTEGER NOT NULL PRIMARY KEY,\n"
       "        qnc_user_id INTEGER NOT NULL UNIQUE,\n        status INTEGER NOT NULL\n    ) WITHOUT ROWID"},
      {"index", "idx_qnc_to_tg_rev", "qnc_to_tg",
       "CREATE INDEX idx_qnc_to_tg_rev ON qnc_to_tg(tg_chat_id, tg_msg_id)"},
      {"index", "idx_queues", "queues", "CREATE INDEX idx_queues ON queues(queue_name, key1, key2)"},
      {"index", "idx_tg_to_qnc_rev", "tg_to_qnc",
       "CREATE INDEX idx_tg_to_qnc_rev ON tg_to_qnc(qnc_user_id, qnc_msg_id)"},
      {"table", "kvs", "kvs",
       "CREATE TABLE kvs (\n        k TEXT UNIQUE NOT NULL,\n        v TEXT DEFAULT NULL\n    )"},
      {"table", "qnc_to_tg", "qnc_to_tg",
       "CREATE TABLE qnc_to_tg (\n        qnc_user_id INTEGER NOT NULL,\n        qnc_msg_id  INTEGER NOT NULL,\n"
       "        tg_chat_id  INTEGER DEFAULT NULL,\n        tg_msg_id   INTEGER DEFAULT NULL,\n\n"
       "        PRIMARY KEY(qnc_user_id, qnc_msg_id)\n    ) WITHOUT ROWID"},
      {"table", "queues", "queues",
       "CREATE TABLE queues (\n        increment INTEGER PRIMARY KEY,\n        queue_name TEXT NOT NULL,\n"
       "        key1 INTEGER DEFAULT NULL,\n        key2 INTEGER DEFAULT NULL,\n        data TEXT NOT NULL\n    )"},
      {"index", "sqlite_autoindex_contact_linker_1", "contact_linker", std::nullopt},
      {"index", "sqlite_autoindex_kvs_1", "kvs", std::nullopt},
      {"index", "sqlite_autoindex_tg_to_qnc_1", "tg_to_qnc", std::nullopt},
      {"table", "tg_to_qnc", "tg_to_qnc",
       "CREATE TABLE tg_to_qnc (\n        tg_chat_id INTEGER NOT NULL,\n        tg_msg_id  INTEGER NOT NULL,\n"
       "        qnc_user_id INTEGER DEFAULT NULL,\n        qnc_msg_id INTEGER DEFAULT NULL,\n\n"
       "        file_id TEXT DEFAULT NULL,\n        ref TEXT DEFAULT NULL UNIQUE,\n\n"
       "        PRIMARY KEY(tg_chat_id, tg_msg_id)\n    ) WITHOUT ROWID"},
  };
  EXPECT_EQ(schema(), expected);
  ok(create_link_tables(conn));
  ok(create_link_tables(conn));
  EXPECT_EQ(schema(), expected);
  conn.close();
  Database reopened = open_links();
  ok(create_link_tables(reopened));
  conn = std::move(reopened);
  EXPECT_EQ(schema(), expected);
}

// Look-ups that run for every bridged item keep their statements in the
// connection's cache; the rarer statements are prepared each time.
TEST_F(LinkDbTest, PerItemStatementsUseTheStatementCache) {
  Database conn = open_links();
  ok(conn.execute("INSERT INTO tg_to_qnc (tg_chat_id, tg_msg_id) VALUES (1, 2)"));
  const std::size_t base = conn.cached_statements();  // the insert just above
  ContactLinker contacts(conn);
  PendingContactQueue queue(conn);
  MessageLinker messages(conn);
  TgItemFeatures features(conn, 1, 2);

  std::size_t expected = base;
  const auto step = [&](const char* what, bool cached, auto&& run) {
    run();
    if (cached) ++expected;
    EXPECT_EQ(conn.cached_statements(), expected) << what;
  };
  step("tg_chat_id", true, [&] { ok(contacts.tg_chat_id(UserId(5))); });
  step("qnc_user_id", true, [&] { ok(contacts.qnc_user_id(1)); });
  step("link_contacts", false, [&] { ok(contacts.link_contacts(1, UserId(5))); });
  step("accept_tg_contact", false, [&] { ok(contacts.accept_tg_contact(UserId(5))); });
  step("unlink_tg_chat_id", false, [&] { ok(contacts.unlink_tg_chat_id(1)); });
  step("put", true, [&] { ok(queue.put(1, text_item(1, 1, "x"))); });
  step("count", false, [&] { ok(queue.count(1)); });
  step("take", false, [&] { ok(queue.take(1, [](tg::OutboundItem) -> kit::Result<void> { return {}; })); });
  step("qnc_id", true, [&] { ok(messages.qnc_id(1, 2)); });
  step("tg_id", true, [&] { ok(messages.tg_id(UserId(5), 2)); });
  step("is_virt_tg_id", true, [&] { ok(messages.is_virt_tg_id(1, 2)); });
  step("is_virt_qnc_id", true, [&] { ok(messages.is_virt_qnc_id(UserId(5), 2)); });
  step("set_file", false, [&] { ok(features.set_file("f")); });
  step("remove_file", false, [&] { ok(features.remove_file()); });
  step("get_ref", true, [&] { ok(features.get_ref()); });
  step("set_ref", true, [&] { ok(features.set_ref("r")); });

  // The virtual-message tests run their statements exactly as written.
  ASSERT_EQ(kIsVirtTgIdSql,
            "SELECT 1 WHERE 1 = (SELECT (tg_to_qnc.tg_chat_id, tg_to_qnc.tg_msg_id) <> (qnc_to_tg.tg_chat_id, "
            "qnc_to_tg.tg_msg_id) FROM tg_to_qnc JOIN qnc_to_tg ON (qnc_to_tg.qnc_user_id, qnc_to_tg.qnc_msg_id)\n"
            "              =\n"
            "            (tg_to_qnc.qnc_user_id, tg_to_qnc.qnc_msg_id)\n"
            "        WHERE tg_to_qnc.tg_chat_id = ?1 AND tg_to_qnc.tg_msg_id = ?2)");
  ASSERT_EQ(kIsVirtQncIdSql,
            "SELECT 1 WHERE 1 = (SELECT (qnc_to_tg.qnc_user_id, qnc_to_tg.qnc_msg_id) <> (tg_to_qnc.qnc_user_id, "
            "tg_to_qnc.qnc_msg_id) FROM qnc_to_tg JOIN tg_to_qnc ON (tg_to_qnc.tg_chat_id, tg_to_qnc.tg_msg_id)\n"
            "              =\n"
            "            (qnc_to_tg.tg_chat_id, qnc_to_tg.tg_msg_id)\n"
            "        WHERE qnc_to_tg.qnc_user_id = ?1 AND qnc_to_tg.qnc_msg_id = ?2)");
  for (std::string_view sql : {kIsVirtTgIdSql, kIsVirtQncIdSql}) {
    auto idle = ok(conn.prepare(sql));  // taken from the cache, where the test left it
    EXPECT_EQ(conn.cached_statements(), expected - 1);
  }
}

// ---- contact links ----

TEST_F(LinkDbTest, LookupsGiveTheLinkWithEachStatus) {
  Database conn = open_links();
  ContactLinker contacts(conn);
  const struct {
    std::int64_t chat;
    std::int64_t user;
    std::int64_t stored;
    LinkStatus status;
  } cases[] = {
      {100, 1, 1, LinkStatus::Pending},
      {-200, 2, 2, LinkStatus::Accepted},
      {300, 3, 3, LinkStatus::Blocked},
      {400, 4, 4, LinkStatus::Blacklisted},
  };
  for (const auto& c : cases) {
    ok(conn.execute("INSERT INTO contact_linker (tg_chat_id, qnc_user_id, status) VALUES (?1, ?2, ?3)", c.chat,
                    c.user, c.stored));
  }
  for (const auto& c : cases) {
    EXPECT_EQ(ok(contacts.tg_chat_id(UserId(c.user))), std::pair(c.chat, c.status)) << c.stored;
    EXPECT_EQ(ok(contacts.qnc_user_id(c.chat)), std::pair(UserId(c.user), c.status)) << c.stored;
  }
  EXPECT_EQ(ok(contacts.tg_chat_id(UserId(9))), std::nullopt);
  EXPECT_EQ(ok(contacts.qnc_user_id(9)), std::nullopt);
}

TEST_F(LinkDbTest, AStoredStatusOutsideOneToFourFailsTheLookup) {
  Database conn = open_links();
  ContactLinker contacts(conn);
  for (std::int64_t stored : {0, 5, 300, -1}) {
    ok(conn.execute("DELETE FROM contact_linker"));
    ok(conn.execute("INSERT INTO contact_linker (tg_chat_id, qnc_user_id, status) VALUES (?1, ?2, ?3)", 10, 20,
                    stored));
    for (auto error : {contacts.tg_chat_id(UserId(20)).error(), contacts.qnc_user_id(10).error()}) {
      EXPECT_EQ(error.kind(), ErrorKind::OutOfRange) << stored;
      EXPECT_EQ(error.column(), 1) << stored;
      EXPECT_EQ(error.value(), stored) << stored;
    }
  }
  ok(conn.execute("UPDATE contact_linker SET status = 'two'"));
  EXPECT_EQ(contacts.qnc_user_id(10).error().kind(), ErrorKind::ColumnType);
}

TEST_F(LinkDbTest, LinkAcceptAndUnlink) {
  Database conn = open_links();
  ContactLinker contacts(conn);
  const auto rows = [&] {
    return ok(conn.query_value<std::string>(
        "SELECT ifnull(group_concat(tg_chat_id || ':' || qnc_user_id || ':' || status, ' '), '') FROM contact_linker"));
  };

  ok(contacts.link_contacts(42, UserId(5)));
  EXPECT_EQ(ok(contacts.qnc_user_id(42)), std::pair(UserId(5), LinkStatus::Pending));
  // A chat has one profile, a profile one chat.
  EXPECT_EQ(contacts.link_contacts(42, UserId(6)).error().extended_code(), SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(contacts.link_contacts(43, UserId(5)).error().extended_code(), SQLITE_CONSTRAINT_UNIQUE);

  // Accepting a user without a link fails and changes nothing.
  auto missing = contacts.accept_tg_contact(UserId(6));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NoRows);
  EXPECT_EQ(rows(), "42:5:1");

  EXPECT_EQ(ok(contacts.accept_tg_contact(UserId(5))), 42);
  EXPECT_EQ(ok(contacts.tg_chat_id(UserId(5))), std::pair(std::int64_t{42}, LinkStatus::Accepted));

  // Unlinking a chat without a link gives nothing and deletes nothing.
  EXPECT_EQ(ok(contacts.unlink_tg_chat_id(7)), std::nullopt);
  EXPECT_EQ(rows(), "42:5:2");
  EXPECT_EQ(ok(contacts.unlink_tg_chat_id(42)), UserId(5));
  EXPECT_EQ(rows(), "");
}

// ---- the pending contact queue ----

struct Collector {
  std::vector<tg::OutboundItem> items;
  kit::Result<void> operator()(tg::OutboundItem item) {
    items.push_back(std::move(item));
    return {};
  }
};

TEST_F(LinkDbTest, QueuedItemsComeBackInOrderOnceAndOnlyForTheirChat) {
  Database conn = open_links();
  PendingContactQueue queue(conn);
  std::vector<std::string> originals;
  const auto put = [&](std::int64_t chat, tg::OutboundItem item) {
    if (chat == 42) originals.push_back(item.to_json());
    ok(queue.put(chat, std::move(item)));
  };
  put(42, text_item(42, 1, "first"));
  put(43, text_item(43, 1, "other chat"));
  put(42, tg::OutboundItem(tg::OutboundReactionUpdate{42, 1, {7, std::nullopt, "Eve", std::nullopt}, {}, {"👍"}}));
  put(42, text_item(42, 3, "third"));
  EXPECT_EQ(ok(queue.count(42)), 3u);
  EXPECT_EQ(ok(queue.count(43)), 1u);
  EXPECT_EQ(ok(queue.count(44)), 0u);

  Collector got;
  EXPECT_EQ(ok(queue.take(42, std::ref(got))), 3u);
  ASSERT_EQ(got.items.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(got.items[i].to_json(), originals[i]) << i;
  EXPECT_EQ(ok(queue.count(42)), 0u);

  Collector again;
  EXPECT_EQ(ok(queue.take(42, std::ref(again))), 0u);
  EXPECT_TRUE(again.items.empty());
  EXPECT_EQ(ok(queue.count(43)), 1u);
  Collector other;
  EXPECT_EQ(ok(queue.take(43, std::ref(other))), 1u);
  ASSERT_EQ(other.items.size(), 1u);
  EXPECT_TRUE(other.items[0] == text_item(43, 1, "other chat"));
}

TEST_F(LinkDbTest, AQueuedItemIsStoredAsItsJsonUnderContacts) {
  Database conn = open_links();
  PendingContactQueue queue(conn);
  ok(queue.put(-1001, text_item(-1001, 9, "hello")));
  auto st = ok(conn.query("SELECT queue_name, key1, key2, data FROM queues"));
  ASSERT_TRUE(ok(st.step()));
  EXPECT_EQ(st.get<std::string>(0), "Contacts");
  EXPECT_EQ(st.get<std::int64_t>(1), -1001);
  EXPECT_TRUE(st.is_null(2));
  EXPECT_EQ(st.get<std::string>(3),
            R"({"Message":{"chat_id":-1001,"id":{"message_id":9},"forwarder":null,"user_info":{"id":7,)"
            R"("pretty_id":"eve","first_name":"Eve","last_name":null},"in_reply_to":null,"text":"hello",)"
            R"("attachment":null}})");
  EXPECT_FALSE(ok(st.step()));
}

TEST_F(LinkDbTest, OrderIsThePutOrderWhateverTheIndexOrder) {
  Database conn = open_links();
  // Rows with row numbers out of insertion order and second keys that put
  // them in another order in the index than by row number.
  const struct {
    std::int64_t increment;
    std::int64_t key2;
    std::string text;
  } rows[] = {{50, 1, "fifth"}, {30, 9, "third"}, {40, 5, "fourth"}, {10, 7, "first"}};
  for (const auto& row : rows) {
    ok(conn.execute("INSERT INTO queues (increment, queue_name, key1, key2, data) VALUES (?1, ?2, ?3, ?4, ?5)",
                    row.increment, "Contacts", 42, row.key2, text_item(42, 1, row.text).to_json()));
  }
  PendingContactQueue queue(conn);
  ok(queue.put(42, text_item(42, 1, "sixth")));  // after the highest row number
  std::vector<std::string> texts;
  EXPECT_EQ(ok(queue.take(42,
                          [&](tg::OutboundItem item) -> kit::Result<void> {
                            texts.push_back(item.get_if<tg::OutboundMsgData>()->text);
                            return {};
                          })),
            5u);
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "third", "fourth", "fifth", "sixth"}));
}

TEST_F(LinkDbTest, AFailingHandlerKeepsItsItemAndTheRest) {
  Database conn = open_links();
  PendingContactQueue queue(conn);
  for (int i = 1; i <= 4; ++i) ok(queue.put(42, text_item(42, i, "item " + std::to_string(i))));

  std::vector<std::int32_t> handed;
  auto stopped = queue.take(42, [&](tg::OutboundItem item) -> kit::Result<void> {
    const std::int32_t id = item.get_if<tg::OutboundMsgData>()->id;
    // Each handler may write links; a refused item's writes are undone with it.
    auto write = conn.execute("INSERT INTO tg_to_qnc (tg_chat_id, tg_msg_id) VALUES (?1, ?2)", 42, id);
    if (!write) return write.error().to_error();
    if (id == 3) return kit::Error("the Quillnet side is gone");
    handed.push_back(id);
    return {};
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text(), "the Quillnet side is gone");
  EXPECT_EQ(handed, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(ok(queue.count(42)), 2u);
  EXPECT_EQ(ok(conn.query_value<std::string>("SELECT group_concat(tg_msg_id) FROM tg_to_qnc")), "1,2");
  EXPECT_FALSE(conn.in_transaction());

  // An exception out of the handler keeps everything that the take has not committed.
  EXPECT_THROW((void)queue.take(42, [](tg::OutboundItem) -> kit::Result<void> { throw std::runtime_error("bug"); }),
               std::runtime_error);
  EXPECT_EQ(ok(queue.count(42)), 2u);

  handed.clear();
  EXPECT_EQ(ok(queue.take(42,
                          [&](tg::OutboundItem item) -> kit::Result<void> {
                            handed.push_back(item.get_if<tg::OutboundMsgData>()->id);
                            return {};
                          })),
            2u);
  EXPECT_EQ(handed, (std::vector<std::int32_t>{3, 4}));
}

TEST_F(LinkDbTest, AnUnreadableRowStopsTheTakeAndIsNeverDropped) {
  Database conn = open_links();
  PendingContactQueue queue(conn);
  ok(queue.put(42, text_item(42, 1, "readable")));
  ok(conn.execute("INSERT INTO queues (queue_name, key1, key2, data) VALUES (?1, ?2, ?3, ?4)", "Contacts", 42,
                  std::nullopt, R"({"Message":{"chat_id":42}})"));
  const std::int64_t bad_row = conn.last_insert_rowid();
  ok(queue.put(42, text_item(42, 3, "after")));

  for (std::size_t expected_handed : {1u, 0u}) {
    Collector got;
    auto stopped = queue.take(42, std::ref(got));
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text(), "queued item " + std::to_string(bad_row) +
                                          " of Telegram chat 42 cannot be read and stays queued: missing field `id` "
                                          "at Message");
    EXPECT_EQ(got.items.size(), expected_handed);
    EXPECT_EQ(ok(queue.count(42)), 2u);
  }
}

TEST_F(LinkDbTest, ACrashDuringATakeLosesNoItem) {
  {
    Database conn = open_links();
    PendingContactQueue queue(conn);
    for (int i = 1; i <= 3; ++i) ok(queue.put(42, text_item(42, i, "item")));
  }
  // The process ends abruptly after the first item was handed on.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Database conn = open_links();
    int calls = 0;
    (void)PendingContactQueue(conn).take(42, [&](tg::OutboundItem) -> kit::Result<void> {
      if (++calls == 2) _exit(0);
      return {};
    });
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  Database conn = open_links();
  EXPECT_EQ(ok(PendingContactQueue(conn).count(42)), 3u);
}

// ---- message links ----

class MessageLinkTest : public LinkDbTest {
 protected:
  void SetUp() override {
    LinkDbTest::SetUp();
    conn_.emplace(open_links());
  }
  void TearDown() override {
    conn_.reset();
    LinkDbTest::TearDown();
  }
  Database& conn() { return *conn_; }
  void tg_row(std::int64_t chat, std::int64_t msg, std::optional<std::int64_t> user, std::optional<std::int64_t> item) {
    ok(conn().execute("INSERT INTO tg_to_qnc (tg_chat_id, tg_msg_id, qnc_user_id, qnc_msg_id) VALUES (?1, ?2, ?3, ?4)",
                      chat, msg, user, item));
  }
  void qnc_row(std::int64_t user, std::int64_t item, std::optional<std::int64_t> chat,
               std::optional<std::int64_t> msg) {
    ok(conn().execute("INSERT INTO qnc_to_tg (qnc_user_id, qnc_msg_id, tg_chat_id, tg_msg_id) VALUES (?1, ?2, ?3, ?4)",
                      user, item, chat, msg));
  }

  std::optional<Database> conn_;
};

TEST_F(MessageLinkTest, LookupsTellNoRowFromInFlightFromLinked) {
  using QncLookup = LinkLookup<QncUniqueMessageId>;
  using TgLookup = LinkLookup<TgUniqueMessageId>;
  MessageLinker links(conn());
  tg_row(1, 10, 5, 50);
  tg_row(1, 11, 5, std::nullopt);
  tg_row(1, 12, std::nullopt, std::nullopt);
  tg_row(1, 13, std::nullopt, 51);
  const struct {
    std::int32_t msg;
    QncLookup expected;
  } tg_cases[] = {
      {10, QncLookup::linked({UserId(5), 50})},
      {11, QncLookup::in_flight()},
      {12, QncLookup::in_flight()},
      {13, QncLookup::in_flight()},
      {99, QncLookup::no_row()},
  };
  for (const auto& c : tg_cases) EXPECT_EQ(ok(links.qnc_id(1, c.msg)), c.expected) << c.msg;

  qnc_row(5, 50, 1, 10);
  qnc_row(5, 51, 1, std::nullopt);
  qnc_row(5, 52, std::nullopt, std::nullopt);
  qnc_row(5, 53, std::nullopt, -7);
  const struct {
    std::int64_t item;
    TgLookup expected;
  } qnc_cases[] = {
      {50, TgLookup::linked({1, 10})},
      {51, TgLookup::in_flight()},
      {52, TgLookup::in_flight()},
      {53, TgLookup::in_flight()},
      {99, TgLookup::no_row()},
  };
  for (const auto& c : qnc_cases) EXPECT_EQ(ok(links.tg_id(UserId(5), c.item)), c.expected) << c.item;

  // A Telegram message id beyond 32 bits fails, with or without a chat id beside it.
  qnc_row(5, 60, 1, 2147483648);
  qnc_row(5, 61, std::nullopt, 2147483648);
  for (std::int64_t item : {60, 61}) {
    auto error = links.tg_id(UserId(5), item).error();
    EXPECT_EQ(error.kind(), ErrorKind::OutOfRange) << item;
    EXPECT_EQ(error.column(), 1) << item;
    EXPECT_EQ(error.value(), 2147483648) << item;
  }
  // A user id that is not an integer fails; a message id is not looked at without a user id.
  ok(conn().execute("INSERT INTO tg_to_qnc (tg_chat_id, tg_msg_id, qnc_user_id, qnc_msg_id) VALUES (2, 1, 'x', 1)"));
  ok(conn().execute("INSERT INTO tg_to_qnc (tg_chat_id, tg_msg_id, qnc_user_id, qnc_msg_id) VALUES (2, 2, NULL, 'x')"));
  ok(conn().execute("INSERT INTO tg_to_qnc (tg_chat_id, tg_msg_id, qnc_user_id, qnc_msg_id) VALUES (2, 3, 5, 'x')"));
  EXPECT_EQ(links.qnc_id(2, 1).error().kind(), ErrorKind::ColumnType);
  EXPECT_EQ(ok(links.qnc_id(2, 2)), QncLookup::in_flight());
  EXPECT_EQ(links.qnc_id(2, 3).error().column(), 1);
}

TEST_F(MessageLinkTest, VirtualMessagesAreCopiesWhoseOriginLinksElsewhere) {
  MessageLinker links(conn());
  // T and Q bridged normally: each row names the other.
  tg_row(1, 10, 5, 50);
  qnc_row(5, 50, 1, 10);
  // A notice V sent on Telegram about Q; a notice W sent on Quillnet about T.
  tg_row(1, 20, 5, 50);
  qnc_row(5, 60, 1, 10);
  // Rows still in flight, and a link to a message without a row of its own.
  tg_row(1, 30, std::nullopt, std::nullopt);
  qnc_row(5, 70, std::nullopt, std::nullopt);
  tg_row(1, 40, 5, 99);
  const struct {
    std::int32_t tg_msg;
    bool virt;
  } tg_cases[] = {{10, false}, {20, true}, {30, false}, {40, false}, {99, false}};
  for (const auto& c : tg_cases) EXPECT_EQ(ok(links.is_virt_tg_id(1, c.tg_msg)), c.virt) << c.tg_msg;
  const struct {
    std::int64_t item;
    bool virt;
  } qnc_cases[] = {{50, false}, {60, true}, {70, false}, {99, false}};
  for (const auto& c : qnc_cases) EXPECT_EQ(ok(links.is_virt_qnc_id(UserId(5), c.item)), c.virt) << c.item;
}

TEST_F(MessageLinkTest, RowReadersAndDebugForms) {
  const auto tg = [&](const char* sql) {
    auto st = ok(conn().query(sql));
    EXPECT_TRUE(ok(st.step()));
    return TgUniqueMessageId::from_sqlite_row(st);
  };
  const auto qnc = [&](const char* sql) {
    auto st = ok(conn().query(sql));
    EXPECT_TRUE(ok(st.step()));
    return QncUniqueMessageId::from_sqlite_row(st);
  };
  EXPECT_EQ(ok(tg("SELECT -100, 7")), (TgUniqueMessageId{-100, 7}));
  EXPECT_EQ(ok(qnc("SELECT 5, 2147483648")), (QncUniqueMessageId{UserId(5), 2147483648}));
  const struct {
    kit::sql::Error error;
    ErrorKind kind;
    int column;
  } failures[] = {
      {tg("SELECT NULL, 7").error(), ErrorKind::ColumnType, 0},
      {tg("SELECT 1, NULL").error(), ErrorKind::ColumnType, 1},
      {tg("SELECT 1, 2147483648").error(), ErrorKind::OutOfRange, 1},
      {tg("SELECT 1").error(), ErrorKind::ColumnIndex, 1},
      {qnc("SELECT 5, NULL").error(), ErrorKind::ColumnType, 1},
      {qnc("SELECT 'five', 1").error(), ErrorKind::ColumnType, 0},
      {qnc("SELECT 5").error(), ErrorKind::ColumnIndex, 1},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(f.error.kind(), f.kind) << f.error.message();
    EXPECT_EQ(f.error.column(), f.column) << f.error.message();
  }
  EXPECT_EQ(tg("SELECT 1, 2147483648").error().value(), 2147483648);

  EXPECT_EQ((QncUniqueMessageId{UserId(5), 7}).debug(),
            "QncUniqueMessageId { user_id: UserId(5), msg_id: MessageId(7) }");
  EXPECT_EQ((TgUniqueMessageId{42, 7}).debug(), "TgUniqueMessageId { chat_id: 42, msg_id: 7 }");
  EXPECT_LT((TgUniqueMessageId{1, 9}), (TgUniqueMessageId{2, 0}));
  EXPECT_LT((QncUniqueMessageId{UserId(1), 9}), (QncUniqueMessageId{UserId(1), 10}));
}

TEST_F(MessageLinkTest, FileNameAndReferenceOfATelegramMessage) {
  const auto column = [&](const char* name, std::int64_t msg) {
    auto row = ok(conn().query_value<std::optional<std::string>>(
        std::string("SELECT ") + name + " FROM tg_to_qnc WHERE tg_chat_id = 1 AND tg_msg_id = ?1", msg));
    if (!row) throw std::runtime_error("no row");
    return *row;
  };
  // Without a row.
  TgItemFeatures absent(conn(), 1, 99);
  EXPECT_EQ(absent.get_ref().error().kind(), ErrorKind::NoRows);
  EXPECT_EQ(absent.set_file("name").error().kind(), ErrorKind::UnchangedRows);
  EXPECT_EQ(absent.set_ref("ref").error().kind(), ErrorKind::UnchangedRows);
  ok(absent.remove_file());

  tg_row(1, 10, 5, 50);
  tg_row(1, 11, std::nullopt, std::nullopt);
  TgItemFeatures first(conn(), 1, 10);
  TgItemFeatures second(conn(), 1, 11);
  EXPECT_EQ(ok(first.get_ref()), std::nullopt);
  ok(first.set_ref("AbCdEfGhIjKlMnOpQrStUv"));
  EXPECT_EQ(ok(first.get_ref()), "AbCdEfGhIjKlMnOpQrStUv");
  // A reference another message holds is refused; the caller draws a new one.
  auto taken = second.set_ref("AbCdEfGhIjKlMnOpQrStUv");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().extended_code(), SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(ok(second.get_ref()), std::nullopt);

  ok(first.set_file("uniq-store-name"));
  EXPECT_EQ(column("file_id", 10), std::optional<std::string>("uniq-store-name"));
  EXPECT_EQ(column("file_id", 11), std::optional<std::string>());
  ok(first.remove_file());
  EXPECT_EQ(column("file_id", 10), std::optional<std::string>());
  EXPECT_EQ(column("ref", 10), std::optional<std::string>("AbCdEfGhIjKlMnOpQrStUv"));
}

}  // namespace
}  // namespace wispline::bridge::db
