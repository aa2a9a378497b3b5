#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "Quillnet/Messaging/Agent/Store/Entity.h"
#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "kit/json/read.h"

namespace Quillnet::Messaging::Agent::Store {
namespace {

namespace fs = std::filesystem;
using namespace SQLite;
using DB::ConversionFailed;
using DB::SlowQueryStats;
using DB::SQLBlob;
using DB::SQLData;
using DB::SQLError;
using DB::SQLNull;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::path(::testing::TempDir()) / "agent_store_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  std::shared_ptr<DBStore> open(const std::string& file, std::string_view key = "", bool retain = true,
                                std::vector<SQLiteFuncDef> functions = {}) {
    DBOpts opts{file, std::move(functions), kit::Secret(key), retain, false, DB::TQSlow{0}};
    return createDBStore(opts);
  }

  fs::path dir_;
};

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SQLError dbError(int code) { return SQLError(kit::sql::Error(code, "engine says no"), "step"); }

std::int64_t one(const DB::Row& row) { return DB::orThrow(Entity::dbEntityIdField(row.at(0))).id; }

// ---- busy retry -------------------------------------------------------------

TEST(BusyLoop, RetriesOnlyBusyAndLockedOnTheFixedSchedule) {
  struct Case {
    const char* name;
    int failures;           // runs that fail before one succeeds (-1: every run fails)
    int code;               // SQLite code of the failures, 0 for a non-database failure
    int runs;               // expected runs of the action
    std::size_t pauses;     // expected number of pauses
    bool raised;
  };
  const Case cases[] = {
      {"busy twice", 2, SQLITE_BUSY, 3, 2, false},
      {"locked forever", -1, SQLITE_LOCKED, 57, 56, true},
      {"busy forever", -1, SQLITE_BUSY, 57, 56, true},
      {"constraint", -1, SQLITE_CONSTRAINT, 1, 0, true},
      {"error", -1, SQLITE_ERROR, 1, 0, true},
      {"not a database", -1, SQLITE_NOTADB, 1, 0, true},
      {"not a database error", -1, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    std::vector<std::int64_t> pauses;
    auto action = [&]() -> int {
      ++runs;
      if (c.failures < 0 || runs <= c.failures) {
        if (c.code == 0) throw std::runtime_error("other failure");
        throw dbError(c.code);
      }
      return 42;
    };
    auto sleep = [&](std::int64_t micros) { pauses.push_back(micros); };
    if (c.raised) {
      try {
        (void)Common::dbBusyLoop(action, sleep);
        ADD_FAILURE() << "no failure raised";
      } catch (const SQLError& e) {
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.message(), "engine says no");
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(c.code, 0);
        EXPECT_STREQ(e.what(), "other failure");
      }
    } else {
      EXPECT_EQ(Common::dbBusyLoop(action, sleep), 42);
    }
    EXPECT_EQ(runs, c.runs);
    ASSERT_EQ(pauses.size(), c.pauses);
    const std::vector<std::int64_t> schedule = {500, 562, 632, 711, 799, 898, 1010, 1136, 1278, 1437};
    for (std::size_t i = 0; i < pauses.size() && i < schedule.size(); ++i) EXPECT_EQ(pauses[i], schedule[i]);
    if (c.pauses == 56) {
      EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), std::int64_t{0}), 2'905'124);
    }
  }
}

TEST_F(StoreTest, TransactionRetriesWhileAnotherConnectionHoldsTheWriteLock) {
  auto store = open(path("busy.db"));
  Common::runStoreTransaction(*store, false, [](DB::Connection& db) { DB::execute_(db, "CREATE TABLE t (x INTEGER)"); });

  auto other = kit::sql::Database::open(path("busy.db"), kit::sql::OpenOptions{.busy_timeout = std::chrono::milliseconds(0)});
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec_script("BEGIN IMMEDIATE; INSERT INTO t VALUES (1);"));
  std::vector<std::int64_t> pauses;
  auto sleep = [&](std::int64_t micros) {
    pauses.push_back(micros);
    if (pauses.size() == 2) {
      ASSERT_TRUE(other->exec_script("COMMIT"));  // the lock goes away
    }
  };
  auto total = Common::runStoreTransaction(
      *store, false,
      [](DB::Connection& db) {
        DB::execute(db, "INSERT INTO t VALUES (?)", {std::int64_t{2}});
        return DB::query_(db, "SELECT sum(x) FROM t", one);
      },
      sleep);
  EXPECT_EQ(total, std::vector<std::int64_t>{3});
  EXPECT_EQ(pauses, (std::vector<std::int64_t>{500, 562}));
}

TEST_F(StoreTest, FailedTransactionLeavesNoWritesAndRaisesTheSameFailure) {
  auto store = open(path("tx.db"));
  Common::runStoreTransaction(*store, false, [](DB::Connection& db) {
    DB::execute_(db, "CREATE TABLE t (x INTEGER)");
    DB::executeMany(db, "INSERT INTO t VALUES (?)", {{std::int64_t{1}}, {std::int64_t{2}}});
  });
  try {
    Common::runStoreTransaction(*store, true, [](DB::Connection& db) {
      DB::execute(db, "INSERT INTO t VALUES (?)", {std::int64_t{3}});
      throw std::logic_error("after the write");
    });
    ADD_FAILURE() << "no failure raised";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "after the write");
  }
  auto sum = Common::runStoreTransaction(*store, false, [](DB::Connection& db) {
    return DB::query_(db, "SELECT sum(x) FROM t", one);
  });
  EXPECT_EQ(sum, std::vector<std::int64_t>{3});
  EXPECT_EQ(store->priorityWaiters(), 0);
}

// ---- priority access --------------------------------------------------------

// Waits until the store reports `n` announced priority callers.
void awaitWaiters(const DBStore& store, std::int64_t n) {
  for (int i = 0; i < 5000 && store.priorityWaiters() != n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(store.priorityWaiters(), n);
}

TEST_F(StoreTest, PriorityCallersGoBeforeOrdinaryOnes) {
  auto store = open(path("prio.db"));
  std::mutex m;
  std::vector<std::string> order;
  // Records who ran, with the announced priority callers seen while running
  // (not for the first holder, which runs while the others arrive).
  auto note = [&](std::string what, bool counted = true) {
    std::lock_guard lock(m);
    order.push_back(counted ? what + "@" + std::to_string(store->priorityWaiters()) : what);
  };

  // Two priority callers: the first holds the connection while the second
  // and an ordinary caller arrive.
  {
    std::latch release(1);
    std::thread p1([&] {
      Common::withConnectionPriority(*store, true, [&](DB::Connection&) {
        note("p1", false);
        release.wait();
      });
    });
    awaitWaiters(*store, 1);
    std::thread p2([&] { Common::withConnectionPriority(*store, true, [&](DB::Connection&) { note("p2"); }); });
    awaitWaiters(*store, 2);
    std::thread o([&] { Common::withConnectionPriority(*store, false, [&](DB::Connection&) { note("o"); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.count_down();
    p1.join();
    p2.join();
    o.join();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"p1", "p2@1", "o@0"}));

  // An ordinary caller already waiting for the slot when a priority caller
  // announces itself gives way to it.
  order.clear();
  {
    std::latch running(1), release(1);
    std::thread a([&] {
      Common::withConnectionPriority(*store, false, [&](DB::Connection&) {
        note("a", false);
        running.count_down();
        release.wait();
      });
    });
    running.wait();
    std::thread b([&] { Common::withConnectionPriority(*store, false, [&](DB::Connection&) { note("b"); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // b waits for the slot
    std::thread p([&] { Common::withConnectionPriority(*store, true, [&](DB::Connection&) { note("p"); }); });
    awaitWaiters(*store, 1);
    release.count_down();
    a.join();
    p.join();
    b.join();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "p@1", "b@0"}));

  // A failing priority action leaves the counter as before and the connection usable.
  EXPECT_THROW(Common::withConnectionPriority(*store, true, [](DB::Connection&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(store->priorityWaiters(), 0);
  EXPECT_EQ(Common::withConnectionPriority(*store, false, [](DB::Connection& db) {
              return DB::query_(db, "SELECT 5", one);
            }),
            std::vector<std::int64_t>{5});
}

TEST_F(StoreTest, ManyThreadsNeverShareTheConnection) {
  auto store = open(path("threads.db"));
  Common::runStoreTransaction(*store, false, [](DB::Connection& db) { DB::execute_(db, "CREATE TABLE t (x INTEGER)"); });
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        Common::runStoreTransaction(*store, (t + i) % 3 == 0, [&](DB::Connection& db) {
          if (inside.fetch_add(1) != 0) overlapped = true;
          DB::execute(db, "INSERT INTO t VALUES (?)", {std::int64_t{1}});
          inside.fetch_sub(1);
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(store->priorityWaiters(), 0);
  EXPECT_EQ(Common::runStoreTransaction(*store, false,
                                        [](DB::Connection& db) { return DB::query_(db, "SELECT count(*) FROM t", one); }),
            std::vector<std::int64_t>{200});
}

// ---- slow-query statistics --------------------------------------------------

TEST(SlowQueries, RecordsSuccessesAboveTheThresholdAndEveryFailure) {
  // Each step: the clock readings around one run (nanoseconds), and whether it fails.
  struct Run {
    std::int64_t start, end;
    const char* failure;  // nullptr: succeeds
  };
  struct Case {
    const char* name;
    std::int64_t threshold;
    std::vector<Run> runs;
    std::optional<SlowQueryStats> expected;  // nullopt: no entry
  };
  const std::int64_t t0 = 1'700'000'000'000'000'000;
  const Case cases[] = {
      {"under a microsecond", 0, {{t0, t0 + 999, nullptr}}, std::nullopt},
      {"clock set back", 0, {{t0, t0 - 1'000'000'000, nullptr}}, std::nullopt},
      {"first success", 0, {{t0, t0 + 5'999, nullptr}}, SlowQueryStats{1, 5, 5, {}}},
      {"running average rounds down",
       0,
       {{t0, t0 + 3'000, nullptr}, {t0, t0 + 4'000, nullptr}, {t0, t0 + 4'000, nullptr}},
       SlowQueryStats{3, 4, 3, {}}},
      {"max keeps the longest", 0, {{t0, t0 + 9'000, nullptr}, {t0, t0 + 2'000, nullptr}}, SlowQueryStats{2, 9, 5, {}}},
      {"at the threshold", 10, {{t0, t0 + 10'000, nullptr}}, std::nullopt},
      {"above the threshold", 10, {{t0, t0 + 11'000, nullptr}}, SlowQueryStats{1, 11, 11, {}}},
      {"failure then success",
       0,
       {{t0, t0 + 7'000, "boom"}, {t0, t0 + 6'000, nullptr}},
       SlowQueryStats{1, 6, 6, {{"boom", 1}}}},
      {"failures by text",
       1000,
       {{t0, t0, "boom"}, {t0, t0, "bang"}, {t0, t0, "boom"}},
       SlowQueryStats{0, 0, 0, {{"bang", 1}, {"boom", 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DB::SlowQueries stats;
    for (const Run& run : c.runs) {
      std::vector<std::int64_t> readings = {run.start, run.end};
      std::size_t next = 0;
      DB::Clock clock = [&] { return readings.at(next++); };
      auto action = [&] {
        if (run.failure != nullptr) throw std::runtime_error(run.failure);
        return 1;
      };
      if (run.failure != nullptr) {
        try {
          (void)DB::timeIt(DB::TQSlow{c.threshold}, stats, clock, "SELECT 1", action);
          ADD_FAILURE() << "no failure raised";
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), run.failure);
        }
      } else {
        EXPECT_EQ(DB::timeIt(DB::TQSlow{c.threshold}, stats, clock, "SELECT 1", action), 1);
      }
    }
    auto snapshot = stats.snapshot();
    if (c.expected) {
      ASSERT_EQ(snapshot.size(), 1u);
      EXPECT_EQ(snapshot.at("SELECT 1"), *c.expected);
    } else {
      EXPECT_TRUE(snapshot.empty());
    }
  }
}

TEST(SlowQueries, TextAndJsonForms) {
  const SlowQueryStats plain{1, 5, 5, {}};
  EXPECT_EQ(DB::showSlowQueryStats(plain), "SlowQueryStats {count = 1, timeMax = 5, timeAvg = 5, errs = fromList []}");
  EXPECT_EQ(DB::showSlowQueryStats(plain, 11),
            "(SlowQueryStats {count = 1, timeMax = 5, timeAvg = 5, errs = fromList []})");
  EXPECT_EQ(DB::slowQueryStatsJSON(plain), R"({"count":1,"timeMax":5,"timeAvg":5,"errs":{}})");

  const SlowQueryStats failed{2, -3, 7, {{"b \"q\"\n", 1}, {"a", 12}}};
  EXPECT_EQ(DB::showSlowQueryStats(failed),
            "SlowQueryStats {count = 2, timeMax = -3, timeAvg = 7, errs = fromList "
            "[(\"a\",12),(\"b \\\"q\\\"\\n\",1)]}");
  EXPECT_EQ(DB::slowQueryStatsJSON(failed), R"({"count":2,"timeMax":-3,"timeAvg":7,"errs":{"a":12,"b \"q\"\n":1}})");
  auto back = DB::parseSlowQueryStats(kit::json::parse(DB::slowQueryStatsJSON(failed)).value());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, failed);

  const std::string type = "Quillnet.Messaging.Agent.Store.SQLite.DB.SlowQueryStats";
  struct Bad {
    const char* json;
    DB::JSONReadError error;
  };
  const Bad bad[] = {
      {"[]", {"$", "When parsing the constructor SlowQueryStats of type " + type + " expected Object but got Array."}},
      {R"({"count":1,"timeMax":5,"errs":{}})",
       {"$", "When parsing the record SlowQueryStats of type " + type + " the key timeAvg was not present."}},
      {R"({"count":"1","timeMax":5,"timeAvg":5,"errs":{}})",
       {"$.count", "parsing Int64 failed, expected Number, but encountered String"}},
      {R"({"count":1.5,"timeMax":5,"timeAvg":5,"errs":{}})",
       {"$.count", "parsing Int64 failed, value is either floating or will cause over or underflow 1.5"}},
      {R"({"count":1,"timeMax":9223372036854775808,"timeAvg":5,"errs":{}})",
       {"$.timeMax",
        "parsing Int64 failed, value is either floating or will cause over or underflow 9223372036854775808"}},
      {R"({"count":1,"timeMax":5,"timeAvg":5,"errs":[]})",
       {"$.errs", "parsing Map failed, expected Object, but encountered Array"}},
      {R"({"count":1,"timeMax":5,"timeAvg":5,"errs":{"x":null}})",
       {"$.errs.x", "parsing Int64 failed, expected Number, but encountered Null"}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.json);
    auto r = DB::parseSlowQueryStats(kit::json::parse(b.json).value());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), b.error);
  }
}

TEST_F(StoreTest, StatementsRecordTheirFailuresAndKeepStatisticsAcrossReopen) {
  auto store = open(path("stats.db"));
  auto stats = [&] {
    return Common::withConnectionPriority(*store, false, [](DB::Connection& db) { return db.slowQueries->snapshot(); });
  };
  Common::withConnectionPriority(*store, false, [](DB::Connection& db) {
    DB::execute_(db, "CREATE TABLE t (x INTEGER)");
    DB::execute(db, "INSERT INTO t VALUES (?)", {std::string("text")});
    EXPECT_THROW(DB::execute_(db, "SELECT * FROM missing"), SQLError);
    EXPECT_THROW(DB::execute_(db, "SELECT * FROM missing"), SQLError);
    EXPECT_THROW(DB::execute(db, "SELECT ?", {}), SQLError);  // parameter count
    // A row that does not decode fails the statement.
    EXPECT_THROW(DB::query_(db, "SELECT x FROM t", one), ConversionFailed);
    // Two texts that differ only in white space are two statements.
    db.clock = [n = std::int64_t{0}]() mutable { return n += 2'000; };
    (void)DB::query_(db, "SELECT 1", one);
    (void)DB::query_(db, "SELECT  1", one);
  });
  auto before = stats();
  const std::string missing = "SQLError {sqlError = ErrorError, sqlErrorDetails = \"no such table: missing\", "
                              "sqlFunction = \"prepare\"}";
  EXPECT_EQ(before.at("SELECT * FROM missing"), (SlowQueryStats{0, 0, 0, {{missing, 2}}}));
  EXPECT_THAT(before.at("SELECT ?").errs.begin()->first, ::testing::HasSubstr("sqlFunction = \"bind\""));
  EXPECT_EQ(before.at("SELECT x FROM t").errs,
            (std::map<std::string, std::int64_t>{
                {"ConversionFailed {errSQLType = \"TEXT\", errTargetType = \"Int64\", errMessage = \"need an int\"}",
                 1}}));
  EXPECT_EQ(before.at("SELECT 1"), (SlowQueryStats{1, 2, 2, {}}));
  EXPECT_EQ(before.at("SELECT  1"), (SlowQueryStats{1, 2, 2, {}}));

  closeDBStore(*store);
  reopenDBStore(*store);
  EXPECT_EQ(stats(), before);
}

// ---- field decoders and entity ids -------------------------------------------

TEST(FieldDecoders, FailureTexts) {
  auto parseRole = [](std::string_view t) -> std::optional<int> {
    if (t == "admin") return 1;
    return std::nullopt;
  };
  auto decodeKey = [](std::string_view b) -> kit::Expected<std::size_t, std::string> {
    if (b.size() == 2) return b.size();
    return std::string("bad key size");
  };
  struct Case {
    SQLData field;
    bool text;  // the text decoder, else the blob decoder
    std::optional<int> value;
    const char* sqlType;
    const char* message;
  };
  const Case cases[] = {
      {std::string("admin"), true, 1, "", ""},
      {std::string(" admin"), true, std::nullopt, "TEXT", "invalid text:  admin"},
      {std::string(""), true, std::nullopt, "TEXT", "invalid text: "},
      {std::int64_t{1}, true, std::nullopt, "INTEGER", "expecting SQLText column type"},
      {1.5, true, std::nullopt, "FLOAT", "expecting SQLText column type"},
      {SQLBlob{"admin"}, true, std::nullopt, "BLOB", "expecting SQLText column type"},
      {SQLNull{}, true, std::nullopt, "NULL", "expecting SQLText column type"},
      {SQLBlob{"ab"}, false, 2, "", ""},
      {SQLBlob{"abc"}, false, std::nullopt, "BLOB", "couldn't parse field: bad key size"},
      {SQLNull{}, false, std::nullopt, "NULL", "expecting SQLBlob column type"},
      {std::string("ab"), false, std::nullopt, "TEXT", "expecting SQLBlob column type"},
      {std::int64_t{2}, false, std::nullopt, "INTEGER", "expecting SQLBlob column type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(DB::sqlTypeName(c.field)) + (c.text ? " as text" : " as blob"));
    if (c.text) {
      auto r = DB::fromTextField_<int>("GroupMemberRole", parseRole, c.field);
      ASSERT_EQ(r.ok(), c.value.has_value());
      if (r) {
        EXPECT_EQ(*r, *c.value);
        continue;
      }
      EXPECT_EQ(r.error().errSQLType, c.sqlType);
      EXPECT_EQ(r.error().errTargetType, "GroupMemberRole");
      EXPECT_EQ(r.error().errMessage, c.message);
    } else {
      auto r = DB::blobFieldDecoder<std::size_t>("RatchetKey", decodeKey, c.field);
      ASSERT_EQ(r.ok(), c.value.has_value());
      if (r) {
        EXPECT_EQ(*r, static_cast<std::size_t>(*c.value));
        continue;
      }
      EXPECT_EQ(r.error().errSQLType, c.sqlType);
      EXPECT_EQ(r.error().errTargetType, "RatchetKey");
      EXPECT_EQ(r.error().errMessage, c.message);
    }
  }
  EXPECT_STREQ(ConversionFailed("NULL", "RatchetKey", "expecting SQLBlob column type").what(),
               "ConversionFailed {errSQLType = \"NULL\", errTargetType = \"RatchetKey\", "
               "errMessage = \"expecting SQLBlob column type\"}");
}

TEST(EntityIds, ColumnTextAndJson) {
  using namespace Entity;
  EXPECT_EQ(dbEntityIdField(std::int64_t{42}).value(), DBEntityId{42});
  EXPECT_EQ(dbEntityIdField(std::int64_t{-1}).value(), DBEntityId{-1});
  const std::pair<SQLData, const char*> bad[] = {
      {1.5, "FLOAT"}, {std::string("42"), "TEXT"}, {SQLBlob{"x"}, "BLOB"}, {SQLNull{}, "NULL"}};
  for (const auto& [field, type] : bad) {
    auto r = dbEntityIdField(field);
    ASSERT_FALSE(r) << type;
    EXPECT_EQ(r.error().errSQLType, type);
    EXPECT_EQ(r.error().errTargetType, "Int64");
    EXPECT_EQ(r.error().errMessage, "need an int");
  }
  EXPECT_EQ(showDBEntityId(DBEntityId{7}), "DBEntityId 7");
  EXPECT_EQ(showDBEntityId(DBEntityId{7}, 11), "(DBEntityId 7)");
  EXPECT_EQ(showDBEntityId(DBEntityId{-3}), "DBEntityId (-3)");
  EXPECT_EQ(showDBEntityId(DBNewEntity{}, 11), "DBNewEntity");
  static_assert(std::is_same_v<DBStoredI<DBStored>::Witness, SDBStored>);
  static_assert(std::is_same_v<DBStoredI<DBNew>::Witness, SDBNew>);
  const kit::json::Value null;
  const kit::json::Value number(std::int64_t{5});
  EXPECT_TRUE(newEntityFromJSON(nullptr));
  EXPECT_TRUE(newEntityFromJSON(&null));
  ASSERT_FALSE(newEntityFromJSON(&number));
  EXPECT_EQ(newEntityFromJSON(&number).error(), "bad DBEntityId");
}

// ---- opening, closing, reopening ----------------------------------------------

TEST_F(StoreTest, CreatesMissingDirectoriesAndTellsNewFromExisting) {
  const std::string nested = path("a/b/c.db");
  auto store = open(nested);
  EXPECT_TRUE(store->isNewDatabase);
  EXPECT_TRUE(fs::is_regular_file(nested));
  Common::runStoreTransaction(*store, false, [](DB::Connection& db) { DB::execute_(db, "CREATE TABLE t (x)"); });
  closeDBStore(*store);
  EXPECT_FALSE(open(nested)->isNewDatabase);

  fs::create_directory(path("dir.db"));
  EXPECT_THROW(open(path("dir.db")), SQLError);

  // A path without a directory part is opened in the current directory.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  auto here = open("here.db");
  fs::current_path(cwd);
  EXPECT_TRUE(here->isNewDatabase);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "here.db"));
}

TEST_F(StoreTest, RefusedOpensLeaveTheFileAsItWas) {
  const std::string file = path("secret.db");
  {
    auto store = open(file, "right key");
    Common::runStoreTransaction(*store, false, [](DB::Connection& db) {
      DB::execute_(db, "CREATE TABLE t (x)");
      DB::execute(db, "INSERT INTO t VALUES (?)", {std::string("kept")});
    });
    closeDBStore(*store);
  }
  const std::string before = contents(file);
  ASSERT_FALSE(before.empty());

  try {
    (void)open(file, "wrong key");
    ADD_FAILURE() << "opened with the wrong key";
  } catch (const SQLError& e) {
    EXPECT_EQ(e.code(), SQLITE_NOTADB);
    EXPECT_EQ(std::string(e.what()).find("wrong key"), std::string::npos);
  }
  EXPECT_EQ(contents(file), before);

  // A key that is not UTF-8 is refused before anything is opened.
  for (const std::string& key : {std::string("\xff"), std::string("ab\xc3"), std::string("\xed\xa0\x80")}) {
    try {
      (void)open(file, key);
      ADD_FAILURE() << "opened with a key that is not UTF-8";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), kKeyNotUtf8);
    }
    EXPECT_THROW(open(path("never.db"), key), std::invalid_argument);
    EXPECT_FALSE(fs::exists(path("never.db")));
  }
  EXPECT_EQ(contents(file), before);

  // Not a database at all.
  { std::ofstream(path("junk.db"), std::ios::binary) << std::string(4096, 'j'); }
  const std::string junk = contents(path("junk.db"));
  try {
    (void)open(path("junk.db"));
    ADD_FAILURE() << "opened a file that is not a database";
  } catch (const SQLError& e) {
    EXPECT_EQ(e.code(), SQLITE_NOTADB);
  }
  EXPECT_EQ(contents(path("junk.db")), junk);

  // The right key, quotes and all, still opens it.
  auto again = open(file, "right key");
  EXPECT_EQ(Common::runStoreTransaction(*again, false, [](DB::Connection& db) {
              return DB::query_(db, "SELECT count(*) FROM t", one);
            }),
            std::vector<std::int64_t>{1});
}

// Sets or clears the immutable attribute of a file; false when the file
// system or the process's capabilities do not allow it.
bool setImmutable(const std::string& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

TEST_F(StoreTest, ReadOnlyFileCannotBeWrittenAndStaysUntouched) {
  const std::string file = path("ro.db");
  {
    auto store = open(file, "k");
    Common::runStoreTransaction(*store, false, [](DB::Connection& db) { DB::execute_(db, "CREATE TABLE t (x)"); });
    closeDBStore(*store);
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Permissions do not bind root; the immutable attribute does.
  struct Mutable {
    std::string file;
    ~Mutable() { setImmutable(file, false); }
  } restore{file};
  if (geteuid() == 0 && !setImmutable(file, true)) GTEST_SKIP() << "cannot make the file read-only for root here";
  const std::string before = contents(file);
  auto store = open(file, "k");
  try {
    Common::runStoreTransaction(*store, false, [](DB::Connection& db) { DB::execute_(db, "INSERT INTO t VALUES (1)"); });
    ADD_FAILURE() << "wrote a read-only file";
  } catch (const SQLError& e) {
    EXPECT_EQ(e.code(), SQLITE_READONLY);
  }
  closeDBStore(*store);
  EXPECT_EQ(contents(file), before);
}

TEST_F(StoreTest, CloseAndReopen) {
  // A key with a quote, retained: closes and reopens any number of times.
  auto store = open(path("quote.db"), "it's", true);
  ::testing::internal::CaptureStdout();
  closeDBStore(*store);
  EXPECT_TRUE(store->isClosed());
  closeDBStore(*store);
  reopenDBStore(*store);
  EXPECT_FALSE(store->isClosed());
  reopenDBStore(*store);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "closeDBStore: already closed\nreopenDBStore: already opened\n");
  EXPECT_EQ(Common::runStoreTransaction(*store, false, [](DB::Connection& db) { return DB::query_(db, "SELECT 1", one); }),
            std::vector<std::int64_t>{1});

  // An empty key is always kept, so a plain store can be reopened.
  auto plain = open(path("plain.db"), "", false);
  ASSERT_TRUE(plain->keptKey());
  EXPECT_TRUE(plain->keptKey()->empty());
  closeDBStore(*plain);
  reopenDBStore(*plain);
  EXPECT_FALSE(plain->isClosed());

  // A key that is not retained cannot reopen.
  auto forgetful = open(path("forget.db"), "k", false);
  EXPECT_FALSE(forgetful->keptKey());
  closeDBStore(*forgetful);
  try {
    reopenDBStore(*forgetful);
    ADD_FAILURE() << "reopened without a key";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "reopenDBStore: no key");
  }
  EXPECT_TRUE(forgetful->isClosed());

  // A failing reopen leaves the store closed, with its key.
  closeDBStore(*store);
  { std::ofstream(path("quote.db"), std::ios::binary | std::ios::trunc) << std::string(4096, 'j'); }
  EXPECT_THROW(reopenDBStore(*store), SQLError);
  EXPECT_TRUE(store->isClosed());
  EXPECT_TRUE(store->keptKey());
  EXPECT_EQ(storeKey(kit::Secret(std::string_view("k")), true)->view(), "k");
  EXPECT_FALSE(storeKey(kit::Secret(std::string_view("k")), false));
}

TEST_F(StoreTest, ExecSqlLines) {
  auto store = open(path("exec.db"));
  struct Case {
    const char* sql;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"SELECT 1 AS a, NULL AS b UNION ALL SELECT 2, 'x'", {"a|b", "1|", "2|x"}},
      {"CREATE TABLE t (x)", {}},
      {"SELECT 1 AS a; SELECT 2 AS z", {"a", "1", "2"}},
      {"SELECT 'p|q' AS v", {"v", "p|q"}},
  };
  Common::withConnectionPriority(*store, false, [&](DB::Connection& db) {
    for (const Case& c : cases) EXPECT_EQ(execSQL(db, c.sql), c.lines) << c.sql;
    try {
      (void)execSQL(db, "SELECT 1; SELECT * FROM nowhere");
      ADD_FAILURE() << "no failure raised";
    } catch (const SQLError& e) {
      EXPECT_EQ(e.code(), SQLITE_ERROR);
      EXPECT_EQ(e.message(), "no such table: nowhere");
    }
  });
}

TEST(BackupPath, NextToTheFileOrInTheBackupDirectory) {
  EXPECT_EQ(backupPath("db/x_agent.db", ""), "db/x_agent.db.bak");
  EXPECT_EQ(backupPath("db/x_agent.db", "/backup"), "/backup/x_agent.db.bak");
  EXPECT_EQ(backupPath("x_chat.db", "/backup"), "/backup/x_chat.db.bak");
}

// ---- SQL functions ----------------------------------------------------------

// Test functions: a scalar that doubles or throws, and an aggregate that
// joins its text arguments, counting steps and live accumulators.
std::atomic<int> gSteps{0};
std::atomic<int> gLiveCells{0};

struct Joined {
  std::string text;
  Joined() { ++gLiveCells; }
  Joined(const Joined& o) : text(o.text) { ++gLiveCells; }
  Joined(Joined&& o) noexcept : text(std::move(o.text)) { ++gLiveCells; }
  Joined& operator=(Joined&&) = default;
  ~Joined() { --gLiveCells; }
};

void doubleIt(sqlite3_context* ctx, Util::Args args) {
  kit::sql::Value v(args[0]);
  if (v.type() != SQLITE_INTEGER) throw std::runtime_error("double_it wants an integer");
  sqlite3_result_int64(ctx, 2 * v.int64());
}
Joined joinedStart() {
  Joined j;
  j.text = "<";
  return j;
}
Joined joinStep(sqlite3_context*, Util::Args args, Joined acc) {
  ++gSteps;
  acc.text += kit::sql::Value(args[0]).text();
  return acc;
}
void joinFinal(sqlite3_context* ctx, Joined acc) {
  if (acc.text == "<!") throw std::runtime_error("final refused");
  acc.text += ">";
  sqlite3_result_text(ctx, acc.text.c_str(), static_cast<int>(acc.text.size()), SQLITE_TRANSIENT);
}

std::vector<SQLiteFuncDef> testFunctions() {
  return {
      {"double_it", 1, Util::SQLiteFuncPtr{true, Util::mkSQLiteFunc<doubleIt>()}},
      {"join_all", 1,
       Util::SQLiteAggrPtrs{Util::mkSQLiteAggStep<Joined, joinedStart, joinStep>(),
                            Util::mkSQLiteAggFinal<Joined, joinedStart, joinFinal>()}},
  };
}

TEST_F(StoreTest, ApplicationFunctions) {
  auto store = open(path("fn.db"), "k", true, testFunctions());
  auto text = [](const DB::Row& row) { return std::get<std::string>(row.at(0)); };
  auto run = [&](auto&& action) { return Common::withConnectionPriority(*store, false, action); };
  run([&](DB::Connection& db) {
    DB::execute_(db, "CREATE TABLE w (s TEXT)");
    DB::executeMany(db, "INSERT INTO w VALUES (?)", {{std::string("a")}, {std::string("b")}, {std::string("c")}});
    gSteps = 0;
    EXPECT_EQ(DB::query_(db, "SELECT join_all(s) FROM w", text), std::vector<std::string>{"<abc>"});
    EXPECT_EQ(gSteps, 3);
    EXPECT_EQ(DB::query_(db, "SELECT join_all(s) FROM w WHERE s = 'none'", text), std::vector<std::string>{"<>"});
    EXPECT_EQ(gSteps, 3);
    // An exception in the final function fails the statement and still releases the cell.
    try {
      (void)DB::query(db, "SELECT join_all(?)", {std::string("!")}, text);
      ADD_FAILURE() << "no failure raised";
    } catch (const SQLError& e) {
      EXPECT_EQ(e.message(), "final refused");
    }
    EXPECT_EQ(gLiveCells, 0);

    EXPECT_EQ(DB::query(db, "SELECT double_it(?)", {std::int64_t{21}}, one), std::vector<std::int64_t>{42});
    try {
      (void)DB::query_(db, "SELECT double_it('x')", one);
      ADD_FAILURE() << "no failure raised";
    } catch (const SQLError& e) {
      EXPECT_EQ(e.message(), "double_it wants an integer");
    }
    EXPECT_EQ(DB::query_(db, "SELECT double_it(4)", one), std::vector<std::int64_t>{8});
    try {
      (void)DB::query_(db, "SELECT double_it(1, 2)", one);
      ADD_FAILURE() << "no failure raised";
    } catch (const SQLError& e) {
      EXPECT_EQ(e.message(), "wrong number of arguments to function double_it()");
    }
  });
  // Registered again after a reopen.
  closeDBStore(*store);
  reopenDBStore(*store);
  EXPECT_EQ(run([&](DB::Connection& db) { return DB::query_(db, "SELECT double_it(5)", one); }),
            std::vector<std::int64_t>{10});

  // A store opened without definitions has none.
  auto bare = open(path("bare.db"));
  try {
    Common::withConnectionPriority(*bare, false, [](DB::Connection& db) { DB::execute_(db, "SELECT join_all(1)"); });
    ADD_FAILURE() << "no failure raised";
  } catch (const SQLError& e) {
    EXPECT_EQ(e.message(), "no such function: join_all");
  }

  // A registration SQLite refuses aborts the opening with the code's name.
  std::vector<SQLiteFuncDef> refused = {{"too_many", 1000, Util::SQLiteFuncPtr{false, Util::mkSQLiteFunc<doubleIt>()}}};
  try {
    (void)open(path("refused.db"), "", true, refused);
    ADD_FAILURE() << "no failure raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ErrorMisuse");
  }
}

}  // namespace
}  // namespace Quillnet::Messaging::Agent::Store
