// The chat database's first 52 migrations on databases written by older
// programs: the values they fill into new columns of existing rows, the rows
// they delete, the relay servers table they rebuild, the foreign-key indexes
// they add, and the stored texts that later migrations edit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Quillnet/Chat/Mobile.h"
#include "Quillnet/Chat/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/Testing/MigrationFixture.h"

namespace Quillnet::Chat::Store::SQLite {
namespace {

namespace AgentSQL = Messaging::Agent::Store::SQLite;
namespace Testing = Messaging::Agent::Store::Testing;
using AgentSQL::Migrations::MigrationConfirmation;
using Migrations::migrations;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class ChatMigrations1Test : public Testing::MigrationFixture {
 protected:
  ChatMigrations1Test()
      : MigrationFixture({migrations(), "chat_migrations_1", "x_chat.db", Mobile::chatDBFunctions(),
                          MigrationConfirmation::MCYesUp}) {}
};

// A user "alice" (contact 1, the user's own) with contacts "bob" (2) and
// "carol" (3), for databases from the v1.1 migration on; `agentUserId` adds
// the column that the users table requires from 20230111_users_agent_user_id.
std::string aliceWithContacts(bool agentUserId) {
  const std::string t = "'2022-06-01 00:00:00'";
  return std::string("INSERT INTO users (user_id, contact_id, local_display_name, active_user, created_at, updated_at") +
         (agentUserId ? ", agent_user_id) VALUES (1, 1, 'alice', 1, " + t + ", " + t + ", 1);"
                      : ") VALUES (1, 1, 'alice', 1, " + t + ", " + t + ");") +
         "INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at) VALUES"
         " (1, 'alice', 'alice', " + t + ", " + t + "), (1, 'bob', 'bob', " + t + ", " + t + "),"
         " (1, 'carol', 'carol', " + t + ", " + t + "), (1, 'team', 'team', " + t + ", " + t + ");"
         "INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, created_at, updated_at) VALUES"
         " (1, 'alice', 'Alice', " + t + ", " + t + "), (2, 'bob', 'Bob', " + t + ", " + t + "),"
         " (3, 'carol', 'Carol', " + t + ", " + t + ");"
         "INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, is_user, updated_at) VALUES"
         " (1, 1, 1, 'alice', 1, " + t + "), (2, 2, 1, 'bob', 0, " + t + "), (3, 3, 1, 'carol', 0, " + t + ");";
}

TEST_F(ChatMigrations1Test, V1_1GivesExistingRowsTheEpochAndKeepsTheirCreationTimes) {
  open(before("20220122_v1_1"));
  const std::string c = "'2021-12-31 10:00:00'";
  write(
      "INSERT INTO users (user_id, contact_id, local_display_name, active_user) VALUES (1, 1, 'alice', 1);"
      "INSERT INTO display_names (user_id, local_display_name, ldn_base) VALUES"
      " (1, 'alice', 'alice'), (1, 'bob', 'bob'), (1, 'carol', 'carol'), (1, 'team', 'team');"
      "INSERT INTO contact_profiles (contact_profile_id, display_name, full_name) VALUES (1, 'alice', 'Alice'),"
      " (2, 'bob', 'Bob');"
      "INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, is_user, created_at)"
      " VALUES (1, 1, 1, 'alice', 1, " + c + "), (2, 2, 1, 'bob', 0, " + c + ");"
      "INSERT INTO sent_probes (sent_probe_id, contact_id, probe, user_id) VALUES (1, 2, x'01', 1);"
      "INSERT INTO sent_probe_hashes (sent_probe_id, contact_id, user_id) VALUES (1, 2, 1);"
      "INSERT INTO received_probes (contact_id, probe_hash, user_id) VALUES (2, x'02', 1);"
      "INSERT INTO known_servers (server_id, host, port, user_id) VALUES (1, 'relay.example', '5223', 1);"
      "INSERT INTO group_profiles (group_profile_id, display_name, full_name) VALUES (1, 'team', 'Team');"
      "INSERT INTO groups (group_id, user_id, local_display_name, group_profile_id) VALUES (1, 1, 'team', 1);"
      "INSERT INTO group_members (group_member_id, group_id, member_id, member_role, member_category, member_status,"
      " user_id, local_display_name, contact_profile_id, contact_id) VALUES"
      " (1, 1, x'0a', 'owner', 'user', 'creator', 1, 'alice', 1, NULL),"
      " (2, 1, x'0b', 'member', 'invitee', 'invited', 1, 'bob', 2, 2);"
      "INSERT INTO group_member_intros (re_group_member_id, to_group_member_id, intro_status) VALUES (1, 2, 'new');"
      "INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, contact_id, user_id, created_at)"
      " VALUES (1, x'c1', 'ready', 'contact', 2, 1, " + c + ");"
      "INSERT INTO files (file_id, contact_id, file_name, file_size, chunk_size, user_id, created_at) VALUES"
      " (1, 2, 'a.txt', 10, 10, 1, " + c + "), (2, 2, 'b.txt', 10, 10, 1, " + c + ");"
      "INSERT INTO snd_files (file_id, connection_id, file_status) VALUES (1, 1, 'new');"
      "INSERT INTO snd_file_chunks (file_id, connection_id, chunk_number) VALUES (1, 1, 1);"
      "INSERT INTO rcv_files (file_id, file_status) VALUES (2, 'new');"
      "INSERT INTO rcv_file_chunks (file_id, chunk_number, chunk_agent_msg_id) VALUES (2, 1, 7);"
      "INSERT INTO user_contact_links (user_contact_link_id, conn_req_contact, user_id, created_at)"
      " VALUES (1, x'aa', 1, " + c + ");"
      "INSERT INTO contact_requests (user_contact_link_id, agent_invitation_id, local_display_name, user_id,"
      " created_at) VALUES (1, x'bb', 'carol', 1, " + c + ");"
      "INSERT INTO messages (message_id, msg_sent, chat_msg_event, created_at) VALUES (1, 1, 'x.msg.new', " + c + ");"
      "INSERT INTO msg_deliveries (msg_delivery_id, message_id, connection_id, agent_msg_id, chat_ts)"
      " VALUES (1, 1, 1, 5, " + c + ");"
      "INSERT INTO msg_delivery_events (msg_delivery_id, delivery_status, created_at) VALUES (1, 'snd_sent', " + c +
      ");");

  open(through("20220122_v1_1"));
  struct Case {
    std::string table;
    bool createdAtAdded;  // false: the table had its creation time from the start
  };
  const std::vector<Case> cases = {
      {"contact_profiles", true}, {"users", true},           {"display_names", true},      {"sent_probes", true},
      {"sent_probe_hashes", true}, {"received_probes", true}, {"known_servers", true},     {"group_profiles", true},
      {"groups", true},           {"group_members", true},   {"group_member_intros", true}, {"snd_files", true},
      {"rcv_files", true},        {"snd_file_chunks", true}, {"rcv_file_chunks", true},    {"msg_deliveries", true},
      {"contacts", false},        {"files", false},          {"connections", false},       {"user_contact_links", false},
      {"contact_requests", false}, {"messages", false},      {"msg_delivery_events", false},
  };
  const std::string epoch = "1970-01-01 00:00:00";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    EXPECT_THAT(rows("SELECT DISTINCT created_at, updated_at FROM " + k.table),
                ElementsAre((k.createdAtAdded ? epoch : "2021-12-31 10:00:00") + "|" + epoch));
    // The new columns refuse NULL from now on.
    EXPECT_ANY_THROW(write("UPDATE " + k.table + " SET updated_at = NULL"));
    if (k.createdAtAdded) {
      EXPECT_ANY_THROW(write("UPDATE " + k.table + " SET created_at = NULL"));
    }
  }
  // The new tables take their times by default.
  write("INSERT INTO chat_items (chat_item_id, user_id, contact_id, item_sent, item_ts, item_content, item_text)"
        " VALUES (1, 1, 2, 1, '2022-01-22 00:00:00', '{}', 'hi');"
        "INSERT INTO chat_item_messages (chat_item_id, message_id) VALUES (1, 1);"
        "INSERT INTO pending_group_messages (group_member_id, message_id) VALUES (2, 1);"
        "UPDATE files SET chat_item_id = 1 WHERE file_id = 1;");
  EXPECT_THAT(rows("SELECT count(*) FROM chat_items, chat_item_messages, pending_group_messages"
                   " WHERE chat_items.created_at IS NOT NULL AND chat_item_messages.updated_at IS NOT NULL"
                   " AND pending_group_messages.created_at IS NOT NULL"),
              ElementsAre("1"));
}

TEST_F(ChatMigrations1Test, ItemStatusFollowsTheDirection) {
  open(before("20220205_chat_item_status"));
  write(aliceWithContacts(false) +
        "INSERT INTO chat_items (chat_item_id, user_id, contact_id, item_sent, item_ts, item_content, item_text)"
        " VALUES (1, 1, 2, 0, '2022-02-01 00:00:00', '{}', 'in'), (2, 1, 2, 1, '2022-02-01 00:00:01', '{}', 'out'),"
        "        (3, 1, 3, 0, '2022-02-01 00:00:02', '{}', 'in');");
  open(through("20220205_chat_item_status"));
  EXPECT_THAT(rows("SELECT chat_item_id, item_status FROM chat_items ORDER BY chat_item_id"),
              ElementsAre("1|rcv_read", "2|snd_sent", "3|rcv_read"));
  EXPECT_ANY_THROW(write("UPDATE chat_items SET item_status = NULL WHERE chat_item_id = 1"));
}

// Chat item clean-ups: each migration deletes exactly the items it names.
TEST_F(ChatMigrations1Test, CleanUpsDeleteOnlyTheItemsTheyName) {
  struct Item {
    std::string content;
    bool deleted;
    bool withFile;
    bool survives;
  };
  struct Case {
    std::string migration;
    std::vector<Item> items;
  };
  const std::string text = R"({"sndMsgContent":{"msgContent":{"type":"text","text":"hi"}}})";
  const std::vector<Case> cases = {
      {"20220404_files_status_fields",
       {{text, false, false, true},
        {R"({"sndMsgContent":{"msgContent":{"type":"file","text":""}}})", false, true, false},
        {R"({"rcvMsgContent":{"msgContent":{"type":"image","text":""}}})", false, true, false}}},
      {"20220823_delete_broken_group_event_chat_items",
       {{R"({"rcvGroupEvent":{"rcvGroupEvent":{"type":"memberAdded"}}})", false, false, false},
        {R"({"sndGroupEvent":{"sndGroupEvent":{"type":"memberRole"}}})", false, false, false},
        {R"({"rcvGroupEvent":{"type":"memberAdded"}})", false, false, true},
        {R"({"sndGroupEvent":{"type":"memberRole"}})", false, false, true},
        {text, false, false, true}}},
      {"20221003_delete_broken_integrity_error_chat_items",
       {{R"({"rcvIntegrityError":{"msgError":{"type":"msgSkipped"}}})", false, false, false},
        {R"({"rcvDecryptionError":{"msgDecryptError":"ratchetHeader"}})", false, false, true},
        {text, false, false, true}}},
      {"20221129_delete_group_feature_items",
       {{R"({"rcvGroupFeature":{"groupFeature":"voice"}})", false, false, false},
        {R"({"sndGroupFeature":{"groupFeature":"voice"}})", false, false, false},
        {R"({"rcvChatFeature":{"feature":"voice"}})", false, false, true},
        {text, false, false, true}}},
      {"20221130_delete_item_deleted", {{text, true, false, false}, {text, false, false, true}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.migration);
    open(before(k.migration), k.migration + "_chat.db");
    std::string seed = aliceWithContacts(false);
    std::vector<std::string> survivors;
    for (std::size_t i = 0; i < k.items.size(); ++i) {
      const Item& item = k.items[i];
      const std::string id = std::to_string(i + 1);
      seed += "INSERT INTO chat_items (chat_item_id, user_id, contact_id, item_sent, item_ts, item_content, item_text,"
              " item_status, item_deleted) VALUES (" +
              id + ", 1, 2, 1, '2022-01-01 00:00:00', '" + item.content + "', '', 'snd_sent', " +
              (item.deleted ? "1" : "0") + ");";
      if (item.withFile) {
        seed += "INSERT INTO files (contact_id, file_name, file_size, chunk_size, user_id, chat_item_id, updated_at)"
                " VALUES (2, 'f" + id + "', 10, 10, 1, " + id + ", '2022-01-01 00:00:00');";
      }
      if (item.survives) survivors.push_back(id);
    }
    write(seed);
    open(through(k.migration), k.migration + "_chat.db");
    EXPECT_THAT(rows("SELECT chat_item_id FROM chat_items ORDER BY chat_item_id"), ElementsAreArray(survivors));
    // The files of deleted items go with them.
    EXPECT_THAT(rows("SELECT count(*) FROM files"), ElementsAre("0"));
  }
}

TEST_F(ChatMigrations1Test, ExistingProfilesGoToTheActiveUser) {
  open(before("20220514_profiles_user_id"));
  const std::string t = "'2022-05-01 00:00:00'";
  write("INSERT INTO users (user_id, contact_id, local_display_name, active_user, created_at, updated_at) VALUES"
        " (1, 1, 'alice', 0, " + t + ", " + t + "), (2, 2, 'ann', 1, " + t + ", " + t + "),"
        " (3, 3, 'amy', 0, " + t + ", " + t + ");"
        "INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at) VALUES"
        " (1, 'alice', 'alice', " + t + ", " + t + "), (2, 'ann', 'ann', " + t + ", " + t + "),"
        " (3, 'amy', 'amy', " + t + ", " + t + ");"
        "INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, created_at, updated_at) VALUES"
        " (1, 'alice', '', " + t + ", " + t + "), (2, 'ann', '', " + t + ", " + t + "),"
        " (3, 'amy', '', " + t + ", " + t + "), (4, 'bob', '', " + t + ", " + t + ");"
        "INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, is_user, updated_at) VALUES"
        " (1, 1, 1, 'alice', 1, " + t + "), (2, 2, 2, 'ann', 1, " + t + "), (3, 3, 3, 'amy', 1, " + t + ");"
        "INSERT INTO group_profiles (group_profile_id, display_name, full_name, created_at, updated_at) VALUES"
        " (1, 'team', '', " + t + ", " + t + ");");
  open(through("20220514_profiles_user_id"));
  EXPECT_THAT(rows("SELECT contact_profile_id, user_id FROM contact_profiles ORDER BY 1"),
              ElementsAre("1|2", "2|2", "3|2", "4|2"));
  EXPECT_THAT(rows("SELECT user_id FROM group_profiles"), ElementsAre("2"));
  // Deleting the user now deletes the profiles it was given.
  write("DELETE FROM users WHERE user_id = 2");
  EXPECT_THAT(rows("SELECT count(*) FROM contact_profiles"), ElementsAre("0"));
}

// Columns that existing rows must never hold NULL in: each is filled in the
// rows present when it is added, and refuses NULL afterwards.
TEST_F(ChatMigrations1Test, NeverNullColumnsAreFilledInExistingRows) {
  open(before("20220824_profiles_local_alias"));
  const std::string t = "'2022-08-01 00:00:00'";
  write(aliceWithContacts(false) +
        "INSERT INTO group_profiles (group_profile_id, display_name, full_name, created_at, updated_at)"
        " VALUES (1, 'team', 'Team', " + t + ", " + t + ");"
        "INSERT INTO groups (group_id, user_id, local_display_name, group_profile_id, created_at, updated_at)"
        " VALUES (1, 1, 'team', 1, " + t + ", " + t + ");"
        "INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, contact_id, user_id,"
        " updated_at) VALUES (1, x'c1', 'ready', 'contact', 2, 1, " + t + "),"
        " (2, x'c2', 'ready', 'contact', 3, 1, " + t + ");"
        "INSERT INTO user_contact_links (user_contact_link_id, conn_req_contact, user_id, updated_at)"
        " VALUES (1, x'aa', 1, " + t + ");"
        "INSERT INTO qmp_servers (qmp_server_id, host, port, key_hash, user_id)"
        " VALUES (1, 'relay.example', '5223', x'01', 1);"
        // Only bob has a chat item: only his contact counts as used.
        "INSERT INTO chat_items (user_id, contact_id, item_sent, item_ts, item_content, item_text, item_status)"
        " VALUES (1, 2, 1, " + t + ", '{}', 'hi', 'snd_sent');");

  open(before("20230117_fkey_indexes"));
  struct Case {
    std::string table;
    std::string column;
    std::string value;  // in every existing row
  };
  const std::vector<Case> cases = {
      {"contact_profiles", "local_alias", ""},
      {"connections", "local_alias", ""},
      {"contacts", "unread_chat", "0"},
      {"groups", "unread_chat", "0"},
      {"connections", "via_group_link", "0"},
      {"user_contact_links", "auto_accept_incognito", "0"},
      {"contacts", "user_preferences", "{}"},
      {"qmp_servers", "preset", "0"},
      {"qmp_servers", "enabled", "1"},
      {"connections", "auth_err_counter", "0"},
      {"users", "agent_user_id", "1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table + "." + k.column);
    EXPECT_THAT(rows("SELECT DISTINCT " + k.column + " FROM " + k.table), ElementsAre(k.value));
    EXPECT_ANY_THROW(write("UPDATE " + k.table + " SET " + k.column + " = NULL"));
  }
  EXPECT_THAT(rows("SELECT contact_id, contact_used FROM contacts ORDER BY contact_id"),
              ElementsAre("1|0", "2|1", "3|0"));
  EXPECT_ANY_THROW(write("UPDATE contacts SET contact_used = NULL"));
  // New rows take the same values by default.
  write("INSERT INTO connections (agent_conn_id, conn_status, conn_type, user_id, updated_at)"
        " VALUES (x'c3', 'new', 'contact', 1, " + t + ");"
        "INSERT INTO contact_profiles (display_name, full_name, created_at, updated_at) VALUES ('x', '', " + t + ", " +
        t + ");");
  EXPECT_THAT(rows("SELECT local_alias, via_group_link, auth_err_counter FROM connections WHERE agent_conn_id = x'c3'"),
              ElementsAre("|0|0"));
  EXPECT_THAT(rows("SELECT local_alias FROM contact_profiles WHERE display_name = 'x'"), ElementsAre(""));
}

TEST_F(ChatMigrations1Test, ForeignKeyIndexesCoverForeignKeyColumnsOf22Tables) {
  const std::string indexes =
      "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name";
  open(before("20230117_fkey_indexes"));
  const std::vector<std::string> old = rows(indexes);
  open(through("20230117_fkey_indexes"));
  std::vector<std::string> added;
  std::set<std::string> tables;
  for (const std::string& line : rows(indexes)) {
    if (std::find(old.begin(), old.end(), line) != old.end()) continue;
    added.push_back(line.substr(0, line.find('|')));
    tables.insert(line.substr(line.find('|') + 1));
  }
  EXPECT_EQ(added.size(), 47u);
  EXPECT_EQ(tables.size(), 22u);
  // Every column of every new index is the child column of a foreign key.
  for (const std::string& index : added) {
    SCOPED_TRACE(index);
    EXPECT_THAT(rows("SELECT i.name FROM sqlite_master m, pragma_index_info(m.name) i WHERE m.name = '" + index +
                     "' AND i.name NOT IN (SELECT f.\"from\" FROM pragma_foreign_key_list(m.tbl_name) f)"),
                IsEmpty());
  }
}

TEST_F(ChatMigrations1Test, RelayServersBecomeUniquePerUserAndKeepTheirRows) {
  open(before("20230118_recreate_qmp_servers"));
  const std::string t = "'2022-11-01 00:00:00'";
  write(aliceWithContacts(true) +
        "INSERT INTO users (user_id, contact_id, local_display_name, active_user, created_at, updated_at,"
        " agent_user_id) VALUES (2, 4, 'ann', 0, " + t + ", " + t + ", 2);"
        "INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)"
        " VALUES (2, 'ann', 'ann', " + t + ", " + t + ");"
        "INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, created_at, updated_at)"
        " VALUES (4, 'ann', '', " + t + ", " + t + ");"
        "INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, is_user, updated_at)"
        " VALUES (4, 4, 2, 'ann', 1, " + t + ");"
        "INSERT INTO qmp_servers (qmp_server_id, host, port, key_hash, user_id, created_at, updated_at, basic_auth,"
        " preset, tested, enabled) VALUES"
        " (3, 'a.example', '5223', x'01', 1, '2022-03-01 00:00:00', '2022-04-01 00:00:00', 'secret', 1, 1, 0),"
        " (7, 'b.example', '443', x'02', 1, '2022-03-02 00:00:00', '2022-04-02 00:00:00', NULL, 0, NULL, 1);");
  // Before the rebuild a server could be configured by one user only.
  EXPECT_ANY_THROW(write("INSERT INTO qmp_servers (host, port, key_hash, user_id) VALUES ('a.example', '5223', x'', 2)"));

  open(through("20230118_recreate_qmp_servers"));
  EXPECT_THAT(rows("SELECT group_concat(name, ',') FROM pragma_table_info('qmp_servers')"),
              ElementsAre("qmp_server_id,host,port,key_hash,basic_auth,preset,tested,enabled,user_id,created_at,"
                          "updated_at"));
  EXPECT_THAT(rows("SELECT qmp_server_id, host, port, hex(key_hash), basic_auth, preset, tested, enabled, user_id,"
                   " created_at, updated_at FROM qmp_servers ORDER BY qmp_server_id"),
              ElementsAre("3|a.example|5223|01|secret|1|1|0|1|2022-03-01 00:00:00|2022-04-01 00:00:00",
                          "7|b.example|443|02||0||1|1|2022-03-02 00:00:00|2022-04-02 00:00:00"));
  write("INSERT INTO qmp_servers (host, port, key_hash, user_id) VALUES ('a.example', '5223', x'', 2)");
  EXPECT_ANY_THROW(write("INSERT INTO qmp_servers (host, port, key_hash, user_id) VALUES ('a.example', '5223', x'', 1)"));
  EXPECT_ANY_THROW(write("INSERT INTO qmp_servers (host, port, key_hash, user_id, preset) VALUES ('c', '1', x'', 1, NULL)"));
  EXPECT_THAT(rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'qmp_servers' AND sql IS NOT NULL"),
              ElementsAre("idx_qmp_servers_user_id"));
  // Deleting a user deletes its servers.
  write("DELETE FROM users WHERE user_id = 2");
  EXPECT_THAT(rows("SELECT qmp_server_id FROM qmp_servers ORDER BY 1"), ElementsAre("3", "7"));
}

// The later migrations that edit stored table definitions, and the one that
// makes every table STRICT, search these texts.
TEST_F(ChatMigrations1Test, DefinitionsHoldTheTextsThatLaterEditsSearch) {
  open(through("20230303_group_link_role"));
  const auto occurrences = [&](const std::string& table, const std::string& text) {
    return rows("SELECT (length(sql) - length(replace(sql, '" + text + "', ''))) / length('" + text +
                "') FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
  };
  EXPECT_THAT(occurrences("users", "ON DELETE CASCADE"), ElementsAre("2"));
  EXPECT_THAT(occurrences("chat_items", "INTEGER PRIMARY KEY"), ElementsAre("1"));
  EXPECT_THAT(occurrences("contact_requests", "user_contact_link_id INTEGER NOT NULL REFERENCES user_contact_links"),
              ElementsAre("1"));
  EXPECT_THAT(occurrences("contact_requests", "ON UPDATE CASCADE ON DELETE CASCADE,"), ElementsAre("1"));
  EXPECT_THAT(occurrences("calls", "call_state BLOB NOT NULL"), ElementsAre("1"));
  EXPECT_THAT(occurrences("connections", "local_alias DEFAULT"), ElementsAre("1"));
  // Every column is typed but the one whose type is written in later.
  EXPECT_THAT(rows("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p"
                   " WHERE m.type = 'table' AND m.name NOT IN ('migrations', 'sqlite_sequence') AND p.type = ''"),
              ElementsAre("connections|local_alias"));
  EXPECT_THAT(rows("SELECT m.name, p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p"
                   " WHERE m.type = 'table' AND m.name NOT IN ('migrations', 'sqlite_sequence')"
                   " AND p.type NOT IN ('', 'INTEGER', 'TEXT', 'BLOB', 'REAL')"),
              IsEmpty());
  // Each definition ends with its closing parenthesis, or with WITHOUT ROWID.
  EXPECT_THAT(rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence'"
                   " AND sql NOT LIKE '%)' AND sql NOT LIKE '%) WITHOUT ROWID'"),
              IsEmpty());
  EXPECT_THAT(rows("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%WITHOUT ROWID' ORDER BY name"),
              ElementsAre("display_names", "known_servers", "rcv_file_chunks", "snd_file_chunks", "snd_files"));
}

}  // namespace
}  // namespace Quillnet::Chat::Store::SQLite
