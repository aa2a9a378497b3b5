// The chat database's newest migrations (from the forwarded items on): each
// one goes down and up again to the same schema, and the ones that rewrite
// rows do so on databases written before them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Quillnet/Chat/Mobile.h"
#include "Quillnet/Chat/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/Testing/MigrationFixture.h"

namespace Quillnet::Chat::Store::SQLite {
namespace {

namespace AgentSQL = Messaging::Agent::Store::SQLite;
namespace Testing = Messaging::Agent::Store::Testing;
using namespace AgentSQL::Migrations;
using Migrations::migrations;
using Testing::firstDifference;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The lines of a schema listing that do not describe `table` itself (its
// stored definition, columns and foreign keys); its indexes stay.
std::vector<std::string> withoutTable(const std::vector<std::string>& lines, const std::string& table) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.starts_with(table + "|") || line.starts_with("table|" + table + "|")) continue;
    kept.push_back(line);
  }
  return kept;
}

// `text` with every "$1", "$2", ... replaced by the value at that position.
std::string fill(std::string text, const std::vector<std::string>& values) {
  for (std::size_t i = values.size(); i-- > 0;) {  // "$10" before "$1"
    const std::string key = "$" + std::to_string(i + 1);
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + values[i].size())) {
      text.replace(at, key.size(), values[i]);
    }
  }
  return text;
}

// A user (id 1, "alice") with its display name, profile and contact row, as
// the chat core writes them; the rows that most other rows need.
constexpr std::string_view kUser = R"sql(
INSERT INTO users (user_id, contact_id, local_display_name, active_user, created_at, updated_at, agent_user_id)
VALUES (1, 1, 'alice', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00', 1);
INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)
VALUES (1, 'alice', 'alice', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, user_id, created_at, updated_at)
VALUES (1, 'alice', '', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, is_user, contact_used, updated_at)
VALUES (1, 1, 1, 'alice', 1, 1, '2024-01-01 00:00:00');
)sql";

// A contact of user 1 with its own display name and profile (both ids = `id`).
std::string contact(int id, const std::string& name, int used) {
  return fill(R"sql(
INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)
VALUES (1, '$2', '$2', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, user_id, created_at, updated_at)
VALUES ($1, '$2', '', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, contact_used, updated_at)
VALUES ($1, $1, 1, '$2', $3, '2024-01-01 00:00:00');
)sql",
              {std::to_string(id), name, std::to_string(used)});
}

// A group of user 1 with its display name and profile (ids = `id`).
std::string group(int id, const std::string& name) {
  return fill(R"sql(
INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)
VALUES (1, '$2', '$2', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO group_profiles (group_profile_id, display_name, full_name, user_id, created_at, updated_at)
VALUES ($1, '$2', '', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO groups (group_id, user_id, local_display_name, group_profile_id, created_at, updated_at)
VALUES ($1, 1, '$2', $1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
)sql",
              {std::to_string(id), name});
}

// A member of a group, named by a display name of its own, with the profile
// `profile`; its member id is the blob of the digits of `id`.
std::string member(int id, int groupId, const std::string& name, int profile, const std::string& category,
                   const std::string& status) {
  return fill(R"sql(
INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)
VALUES (1, '$3', '$3', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO group_members (group_member_id, group_id, member_id, member_role, member_category, member_status,
                           user_id, local_display_name, contact_profile_id, created_at, updated_at)
VALUES ($1, $2, CAST('$1' AS BLOB), 'member', '$5', '$6', 1, '$3', $4, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
)sql",
              {std::to_string(id), std::to_string(groupId), name, std::to_string(profile), category, status});
}

// A connection of user 1 whose column `owner` (contact_id or group_member_id)
// is `id` too; its agent id is the blob of the digits of `id`.
std::string connection(int id, const std::string& owner, const std::string& status, const std::string& createdAt) {
  return fill(R"sql(
INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, $2, user_id, created_at, updated_at)
VALUES ($1, CAST('$1' AS BLOB), '$3', 'contact', $1, 1, '$4', '$4');
)sql",
              {std::to_string(id), owner, status, createdAt});
}

class ChatMigrations3Test : public Testing::MigrationFixture {
 protected:
  ChatMigrations3Test()
      : MigrationFixture({migrations(), "chat_migrations_3", "x_chat.db", Mobile::chatDBFunctions(),
                          MigrationConfirmation::MCYesUpDown}) {}

  std::vector<std::string> columnNames(const std::string& table) {
    return sql("SELECT name FROM pragma_table_info('" + table + "') ORDER BY name");
  }
};

// The migrations whose down script can only add a dropped column back at the
// end of its table, with the table whose column order differs for that.
struct ColumnMovedBack {
  std::string_view migration;
  std::string table;
};
const ColumnMovedBack kColumnsMovedBack[] = {
    {"20250130_indexes", "groups"},
    {"20250922_remove_unused_connections", "contacts"},
};

TEST_F(ChatMigrations3Test, EveryDownScriptUndoesItsMigrationAndTheMigrationRunsAgain) {
  const std::size_t first = indexOf("20240402_item_forwarded");
  // The two member-relations migrations between ours are tested beside their SQL functions.
  const std::size_t others[] = {indexOf("20251117_member_relations_vector"),
                                indexOf("20251128_migrate_member_relations")};
  open(firstMigrations(first));
  std::vector<std::string> before = schema();
  std::size_t undone = 0;
  for (std::size_t i = first; i < migrations().size(); ++i) {
    const Migration& m = migrations()[i];
    SCOPED_TRACE(m.name);
    const auto moved = std::find_if(std::begin(kColumnsMovedBack), std::end(kColumnsMovedBack),
                                    [&](const ColumnMovedBack& c) { return c.migration == m.name; });
    const bool isMoved = moved != std::end(kColumnsMovedBack);
    const std::vector<std::string> columnsBefore = isMoved ? columnNames(moved->table) : std::vector<std::string>{};
    up(i);
    const std::vector<std::string> after = schema();
    if (std::find(std::begin(others), std::end(others), i) == std::end(others)) {
      ASSERT_TRUE(m.down.has_value());
      down(i);
      const std::vector<std::string> undoneSchema = schema();
      if (!isMoved) {
        EXPECT_EQ(firstDifference(undoneSchema, before), "");
      } else {
        // Everything else is as before, and the table has its columns back.
        EXPECT_EQ(firstDifference(withoutTable(undoneSchema, moved->table), withoutTable(before, moved->table)), "");
        EXPECT_EQ(columnNames(moved->table), columnsBefore);
      }
      EXPECT_THAT(sql("SELECT count(*) FROM migrations WHERE name = '" + m.name + "'"), ElementsAre("count(*)", "0"));
      up(i);
      EXPECT_EQ(firstDifference(schema(), after), "");
      ++undone;
    }
    before = after;
  }
  EXPECT_EQ(undone, 43u);
}

TEST_F(ChatMigrations3Test, ItemIdsAreNeverReusedOnceTheCounterIsSeeded) {
  openBefore("20241023_chat_item_autoincrement_id");
  write(std::string(kUser) +
        "INSERT INTO chat_items (chat_item_id, user_id, contact_id, item_sent, item_ts, item_content, item_text,"
        " item_status) VALUES (7, 1, 1, 1, '2024-01-01 00:00:00', '{}', 'a', 'snd_sent'),"
        "                     (9, 1, 1, 1, '2024-01-01 00:00:00', '{}', 'b', 'snd_sent');");
  openThrough("20241023_chat_item_autoincrement_id");
  EXPECT_THAT(sql("SELECT seq FROM sqlite_sequence WHERE name = 'chat_items'"), ElementsAre("seq", "9"));
  EXPECT_THAT(sql("SELECT count(*) FROM sqlite_master WHERE name = 'chat_items' AND sql LIKE "
                  "'%chat_item_id INTEGER PRIMARY KEY AUTOINCREMENT%'"),
              ElementsAre("count(*)", "1"));
  write(
      "DELETE FROM chat_items WHERE chat_item_id = 9;"
      "INSERT INTO chat_items (user_id, contact_id, item_sent, item_ts, item_content, item_text, item_status)"
      " VALUES (1, 1, 1, '2024-01-01 00:00:00', '{}', 'c', 'snd_sent');");
  EXPECT_THAT(sql("SELECT chat_item_id FROM chat_items ORDER BY chat_item_id"), ElementsAre("chat_item_id", "7", "10"));

  // Undone, the counter goes and the key is a plain row id again.
  down(indexOf("20241023_chat_item_autoincrement_id"));
  EXPECT_THAT(sql("SELECT count(*) FROM sqlite_sequence WHERE name = 'chat_items'"), ElementsAre("count(*)", "0"));
  EXPECT_THAT(sql("SELECT count(*) FROM sqlite_master WHERE name = 'chat_items' AND sql LIKE '%AUTOINCREMENT%'"),
              ElementsAre("count(*)", "0"));
}

TEST_F(ChatMigrations3Test, UndoingServerOperatorsRemovesOnlyTheSecondOperatorsRelays) {
  openThrough("20241027_server_operators");
  write(std::string(kUser) +
        "INSERT INTO protocol_servers (host, port, key_hash, user_id) VALUES"
        " ('qmp1.partner.quillnet.example,abc.onion', '', x'01', 1),"
        " ('qmp2.partner.quillnet.example,def.onion', '5223', x'02', 1),"
        " ('qmp1.quillnet.example,xyz.onion', '', x'03', 1),"
        " ('qmp9.partner.quillnet.example', '', x'04', 1),"
        " ('relay.example.org,partner.quillnet.example.onion', '', x'05', 1);");
  down(indexOf("20241027_server_operators"));
  EXPECT_THAT(sql("SELECT hex(key_hash) FROM protocol_servers ORDER BY key_hash"),
              ElementsAre("hex(key_hash)", "03", "04", "05"));
  EXPECT_THAT(sql("SELECT count(*) FROM sqlite_master WHERE name IN ('server_operators', 'usage_conditions',"
                  " 'operator_usage_conditions')"),
              ElementsAre("count(*)", "0"));
}

TEST_F(ChatMigrations3Test, StoredGroupMessagesGoIntoTheHistoryAndReportsDoNot) {
  openBefore("20250122_chat_items_include_in_history");
  struct Case {
    std::string chat;  // the chat column set
    std::string itemContentTag;
    std::string msgContentTag;  // "NULL" for items stored before content tags
    std::string included;
  };
  const Case cases[] = {
      {"group_id", "'rcvMsgContent'", "'text'", "1"},
      {"group_id", "'sndMsgContent'", "'image'", "1"},
      {"group_id", "'rcvMsgContent'", "NULL", "1"},
      {"group_id", "'rcvMsgContent'", "'report'", "0"},
      {"group_id", "'sndMsgContent'", "'report'", "0"},
      {"group_id", "'rcvGroupEvent'", "NULL", "0"},
      {"group_id", "NULL", "'text'", "0"},
      {"contact_id", "'rcvMsgContent'", "'text'", "0"},
  };
  std::string rows = std::string(kUser) + group(5, "team");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    rows += "INSERT INTO chat_items (chat_item_id, user_id, " + c.chat +
            ", item_sent, item_ts, item_content, item_text, item_status, item_content_tag, msg_content_tag)"
            " VALUES (" +
            std::to_string(i + 1) + ", 1, " + (c.chat == "group_id" ? "5" : "1") +
            ", 0, '2024-01-01 00:00:00', '{}', '', 'rcv_read', " + c.itemContentTag + ", " + c.msgContentTag + ");";
  }
  write(rows);
  openThrough("20250122_chat_items_include_in_history");
  std::vector<std::string> want{"include_in_history"};
  for (const Case& c : cases) want.push_back(c.included);
  EXPECT_THAT(sql("SELECT include_in_history FROM chat_items ORDER BY chat_item_id"), ElementsAreArray(want));
}

TEST_F(ChatMigrations3Test, UnusedContactsGoWithWhatOnlyTheyUsed) {
  openBefore("20250129_delete_unused_contacts");
  write(std::string(kUser) +
        // 2: never used, with a connection that carries an incognito profile (20) and a group member row.
        contact(2, "bob", 0) +
        "INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, user_id, incognito, created_at,"
        " updated_at) VALUES (20, 'masked', '', 1, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');" +
        connection(2, "contact_id", "ready", "2024-01-01 00:00:00") +
        "UPDATE connections SET custom_user_profile_id = 20 WHERE connection_id = 2;" + group(9, "team") +
        "INSERT INTO display_names (user_id, local_display_name, ldn_base, ldn_suffix, created_at, updated_at)"
        " VALUES (1, 'bob_1', 'bob', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
        "INSERT INTO group_members (group_member_id, group_id, member_id, member_role, member_category,"
        " member_status, user_id, local_display_name, contact_profile_id, contact_id, created_at, updated_at)"
        " VALUES (30, 9, x'30', 'member', 'member', 'connected', 1, 'bob_1', 2, 2, '2024-01-01 00:00:00',"
        " '2024-01-01 00:00:00');" +
        // 3: used; 4: never used, its name also used by a group (below); 6: never used, named by a request.
        contact(3, "carol", 1) + contact(4, "dave", 0) + contact(6, "erin", 0) +
        "INSERT INTO display_names (user_id, local_display_name, ldn_base, ldn_suffix, created_at, updated_at)"
        " VALUES (1, 'erin_1', 'erin', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
        "INSERT INTO user_contact_links (user_contact_link_id, conn_req_contact, user_id, local_display_name,"
        " updated_at) VALUES (1, x'aa', 1, 'erin_1', '2024-01-01 00:00:00');"
        "INSERT INTO contact_requests (contact_request_id, user_contact_link_id, agent_invitation_id,"
        " contact_profile_id, local_display_name, user_id, updated_at, contact_id)"
        " VALUES (1, 1, x'bb', NULL, 'erin_1', 1, '2024-01-01 00:00:00', 6);");
  // The group takes dave's name as its own.
  write(
      "UPDATE groups SET local_display_name = 'dave' WHERE group_id = 9;"
      "DELETE FROM display_names WHERE local_display_name = 'team';");
  openThrough("20250129_delete_unused_contacts");
  EXPECT_THAT(sql("SELECT contact_id FROM contacts ORDER BY contact_id"), ElementsAre("contact_id", "1", "3", "6"));
  EXPECT_THAT(sql("SELECT count(*) FROM connections"), ElementsAre("count(*)", "0"));
  // The member stays, without its contact; its profile (bob's) is still used by it.
  EXPECT_THAT(sql("SELECT group_member_id, contact_id, contact_profile_id FROM group_members"),
              ElementsAre("group_member_id|contact_id|contact_profile_id", "30||2"));
  EXPECT_THAT(sql("SELECT contact_profile_id FROM contact_profiles ORDER BY contact_profile_id"),
              ElementsAre("contact_profile_id", "1", "2", "3", "6"));
  // bob's and dave's names: bob's went, dave's is the group's.
  EXPECT_THAT(sql("SELECT local_display_name FROM display_names ORDER BY local_display_name"),
              ElementsAre("local_display_name", "alice", "bob_1", "carol", "dave", "erin", "erin_1"));
  EXPECT_THAT(sql("SELECT name FROM sqlite_temp_master"), IsEmpty());

  // Undoing it changes nothing.
  const std::vector<std::string> contacts = sql("SELECT * FROM contacts ORDER BY contact_id");
  down(indexOf("20250129_delete_unused_contacts"));
  EXPECT_THAT(sql("SELECT * FROM contacts ORDER BY contact_id"), ElementsAreArray(contacts));
}

TEST_F(ChatMigrations3Test, ContactRequestOutlivesItsAddressAndUndoingRestoresTheDefinition) {
  openBefore("20250702_contact_requests_remove_cascade_delete");
  const std::vector<std::string> definition = sql("SELECT sql FROM sqlite_master WHERE name = 'contact_requests'");
  write(std::string(kUser) +
        "INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)"
        " VALUES (1, 'bob', 'bob', '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
        "INSERT INTO user_contact_links (user_contact_link_id, conn_req_contact, user_id, local_display_name,"
        " updated_at) VALUES (1, x'aa', 1, '', '2024-01-01 00:00:00');"
        "INSERT INTO contact_requests (contact_request_id, user_contact_link_id, agent_invitation_id,"
        " local_display_name, user_id, updated_at) VALUES (1, 1, x'bb', 'bob', 1, '2024-01-01 00:00:00');");
  openThrough("20250702_contact_requests_remove_cascade_delete");
  write("DELETE FROM user_contact_links WHERE user_contact_link_id = 1;");
  EXPECT_THAT(sql("SELECT contact_request_id, user_contact_link_id FROM contact_requests"),
              ElementsAre("contact_request_id|user_contact_link_id", "1|"));
  EXPECT_THAT(sql("SELECT \"notnull\" FROM pragma_table_info('contact_requests') WHERE name = 'user_contact_link_id'"),
              ElementsAre("notnull", "0"));
  // The display-name reference keeps its own actions.
  EXPECT_THAT(sql("SELECT \"table\", on_update, on_delete FROM pragma_foreign_key_list('contact_requests')"
                  " ORDER BY \"table\""),
              ::testing::Contains("display_names|CASCADE|CASCADE"));

  write("DELETE FROM contact_requests;");
  down(indexOf("20250702_contact_requests_remove_cascade_delete"));
  EXPECT_THAT(sql("SELECT sql FROM sqlite_master WHERE name = 'contact_requests'"), ElementsAreArray(definition));
}

TEST_F(ChatMigrations3Test, GroupsCountTheirCurrentMembers) {
  openBefore("20250919_group_summary");
  write(std::string(kUser) + group(5, "one") + group(6, "two") + group(7, "three") +
        member(51, 5, "m51", 1, "user", "creator") + member(52, 5, "m52", 1, "member", "connected") +
        member(53, 5, "m53", 1, "member", "invited") + member(54, 5, "m54", 1, "member", "left") +
        member(55, 5, "m55", 1, "member", "no-such-status") + member(61, 6, "m61", 1, "user", "removed"));
  openThrough("20250919_group_summary");
  EXPECT_THAT(sql("SELECT group_id, summary_current_members_count FROM groups ORDER BY group_id"),
              ElementsAre("group_id|summary_current_members_count", "5|2", "6|0", "7|0"));

  // The triggers keep the count from then on.
  struct Step {
    std::string change;
    std::string counts;  // of groups 5, 6, 7
  };
  const Step steps[] = {
      {member(71, 7, "m71", 1, "member", "connected"), "2|0|1"},
      {member(72, 7, "m72", 1, "member", "invited"), "2|0|1"},
      {"UPDATE group_members SET member_status = 'connected' WHERE group_member_id = 72;", "2|0|2"},
      {"UPDATE group_members SET member_status = 'complete' WHERE group_member_id = 72;", "2|0|2"},
      {"UPDATE group_members SET member_status = 'left' WHERE group_member_id = 72;", "2|0|1"},
      {"UPDATE group_members SET group_id = 6 WHERE group_member_id = 52;", "2|0|1"},
      {"UPDATE group_members SET show_messages = 0 WHERE group_member_id = 51;", "2|0|1"},
      {"DELETE FROM group_members WHERE group_member_id = 53;", "2|0|1"},
      {"DELETE FROM group_members WHERE group_member_id = 71;", "2|0|0"},
      {"DELETE FROM groups WHERE group_id = 5;", "0|0"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    write(step.change);
    const std::vector<std::string> counts =
        sql("SELECT group_concat(summary_current_members_count, '|') FROM "
            "(SELECT summary_current_members_count FROM groups ORDER BY group_id)");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1], step.counts);
  }
}

TEST_F(ChatMigrations3Test, OnlyOneConnectionPerContactAndMemberRemains) {
  openBefore("20250922_remove_unused_connections");
  write(std::string(kUser) + contact(2, "bob", 1) + contact(3, "carol", 1) + contact(4, "dave", 1) + group(9, "team") +
        member(30, 9, "m30", 1, "member", "connected") + member(31, 9, "m31", 1, "member", "connected") +
        // bob: a "ready" connection and a newer "accepted" one; the ready one stays.
        "INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, contact_id, user_id,"
        " created_at, updated_at) VALUES"
        " (10, x'10', 'ready', 'contact', 2, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),"
        " (11, x'11', 'accepted', 'contact', 2, 1, '2024-02-01 00:00:00', '2024-02-01 00:00:00'),"
        // carol: no ready connection, the latest stays; "snd-ready" counts as ready for dave.
        " (12, x'12', 'joined', 'contact', 3, 1, '2024-03-01 00:00:00', '2024-03-01 00:00:00'),"
        " (13, x'13', 'requested', 'contact', 3, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),"
        " (14, x'14', 'deleted', 'contact', 4, 1, '2024-05-01 00:00:00', '2024-05-01 00:00:00'),"
        " (15, x'15', 'snd-ready', 'contact', 4, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),"
        // member 30: the highest id stays, whatever its status; member 31 has one connection.
        " (20, x'20', 'ready', 'member', NULL, 1, '2024-09-01 00:00:00', '2024-09-01 00:00:00'),"
        " (21, x'21', 'new', 'member', NULL, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),"
        " (22, x'22', 'ready', 'member', NULL, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
        "UPDATE connections SET group_member_id = 30 WHERE connection_id IN (20, 21);"
        "UPDATE connections SET group_member_id = 31 WHERE connection_id = 22;"
        // A file connection goes whatever else it has.
        "INSERT INTO files (file_id, file_name, file_size, chunk_size, user_id, updated_at)"
        " VALUES (1, 'f', 1, 1, 1, '2024-01-01 00:00:00');"
        "INSERT INTO rcv_files (file_id, file_status, created_at, updated_at)"
        " VALUES (1, 'new', '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
        "INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, rcv_file_id, user_id,"
        " created_at, updated_at) VALUES (40, x'40', 'ready', 'rcv_file', 1, 1, '2024-01-01 00:00:00',"
        " '2024-01-01 00:00:00');");
  openThrough("20250922_remove_unused_connections");
  EXPECT_THAT(sql("SELECT connection_id FROM connections ORDER BY connection_id"),
              ElementsAre("connection_id", "10", "12", "15", "21", "22"));
  EXPECT_THAT(sql("SELECT name, \"unique\" FROM pragma_index_list('connections') WHERE name IN "
                  "('idx_connections_contact_id', 'idx_connections_group_member_id') ORDER BY name"),
              ElementsAre("name|unique", "idx_connections_contact_id|1", "idx_connections_group_member_id|1"));
  EXPECT_THAT(sql("SELECT count(*) FROM sqlite_master WHERE name = 'snd_file_chunks'"), ElementsAre("count(*)", "0"));
  EXPECT_THAT(sql("SELECT count(*) FROM pragma_table_info('contacts') WHERE name = 'via_group'"),
              ElementsAre("count(*)", "0"));
}

TEST_F(ChatMigrations3Test, ChatTagsGoWithTheirUserOnceTheReferenceCascades) {
  openBefore("20251017_chat_tags_cascade");
  write(std::string(kUser) +
        "INSERT INTO chat_tags (chat_tag_id, user_id, chat_tag_text, tag_order) VALUES (1, 1, 'work', 1);"
        "INSERT INTO chat_tags_chats (contact_id, chat_tag_id) VALUES (1, 1);");
  // Before, the tag keeps its user from being deleted.
  EXPECT_ANY_THROW(write("DELETE FROM users;"));
  openThrough("20251017_chat_tags_cascade");
  write("DELETE FROM users;");
  EXPECT_THAT(sql("SELECT count(*) FROM chat_tags"), ElementsAre("count(*)", "0"));
  EXPECT_THAT(sql("SELECT count(*) FROM chat_tags_chats"), ElementsAre("count(*)", "0"));
}

TEST_F(ChatMigrations3Test, StrictTablesConvertOldBlobValuesAndUndoingRestoresEveryDefinition) {
  const std::size_t strict = indexOf("20251230_strict_tables");
  open(firstMigrations(strict));
  const std::vector<std::string> definitions = sql("SELECT name, sql FROM sqlite_master ORDER BY name");
  write(std::string(kUser) + group(5, "team") + member(51, 5, "m51", 1, "user", "connected") +
        "UPDATE group_members SET member_role = CAST('admin' AS BLOB), member_restriction = CAST('blocked' AS BLOB);"
        "INSERT INTO user_contact_links (user_contact_link_id, conn_req_contact, user_id, local_display_name,"
        " updated_at, group_id, group_link_member_role)"
        " VALUES (1, x'aa', 1, 'link', '2024-01-01 00:00:00', 5, CAST('member' AS BLOB));"
        "INSERT INTO app_settings (app_settings) VALUES (CAST('{\"a\":1}' AS BLOB));");
  up(strict);
  EXPECT_THAT(sql("SELECT typeof(member_role), member_role, typeof(member_restriction), member_restriction"
                  " FROM group_members"),
              ElementsAre(::testing::_, "text|admin|text|blocked"));
  EXPECT_THAT(sql("SELECT typeof(group_link_member_role), group_link_member_role FROM user_contact_links"),
              ElementsAre(::testing::_, "text|member"));
  EXPECT_THAT(sql("SELECT typeof(app_settings), app_settings FROM app_settings"),
              ElementsAre(::testing::_, "text|{\"a\":1}"));
  // Every table is STRICT, the two untyped or mistyped columns are TEXT, and the data fits.
  EXPECT_THAT(sql("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND \"strict\" = 0"
                  " AND name != 'sqlite_sequence' AND name NOT LIKE 'sqlite_%'"),
              IsEmpty());
  EXPECT_THAT(sql("SELECT m.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table'"
                  " AND m.name IN ('calls', 'connections') AND p.name IN ('call_state', 'local_alias')"
                  " ORDER BY m.name"),
              ElementsAre("name|type", "calls|TEXT", "connections|TEXT"));
  EXPECT_THAT(sql("PRAGMA integrity_check"), ElementsAre("integrity_check", "ok"));
  EXPECT_ANY_THROW(write("INSERT INTO app_settings (app_settings) VALUES (x'00')"));

  down(strict);
  EXPECT_THAT(sql("SELECT name, sql FROM sqlite_master ORDER BY name"), ElementsAreArray(definitions));
  EXPECT_THAT(sql("SELECT typeof(member_role), typeof(member_restriction) FROM group_members"),
              ElementsAre(::testing::_, "blob|blob"));
  EXPECT_THAT(sql("SELECT typeof(group_link_member_role) FROM user_contact_links"), ElementsAre(::testing::_, "blob"));
  EXPECT_THAT(sql("SELECT typeof(app_settings) FROM app_settings"), ElementsAre(::testing::_, "blob"));
}

TEST_F(ChatMigrations3Test, ContentTagsAreNormalisedAndLinksFound) {
  // Blob tags written by older programs are still there when the tables turn STRICT.
  openBefore("20251230_strict_tables");
  struct Case {
    std::string tag;  // SQL value
    std::string text;
    std::string wantTag;
    std::string wantLink;
  };
  const Case cases[] = {
      {"'text'", "hello", "text", "0"},
      {"'liveText'", "typing", "text", "0"},
      {"CAST('liveText' AS BLOB)", "typing", "text", "0"},
      {"CAST('image' AS BLOB)", "", "image", "0"},
      {"'link'", "no address here", "link", "1"},
      {"'text'", "see https://example.org", "text", "1"},
      {"'text'", "HTTPS://EXAMPLE.ORG", "text", "1"},
      {"'text'", "http://example.org", "text", "0"},
      {"NULL", "https://example.org", "", "1"},
  };
  std::string rows(kUser);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    rows +=
        "INSERT INTO chat_items (chat_item_id, user_id, contact_id, item_sent, item_ts, item_content, item_text,"
        " item_status, msg_content_tag) VALUES (" +
        std::to_string(i + 1) + ", 1, 1, 1, '2024-01-01 00:00:00', '{}', '" + cases[i].text + "', 'snd_sent', " +
        cases[i].tag + ");";
  }
  write(rows);
  open(migrations());
  std::vector<std::string> want{"typeof(msg_content_tag)|msg_content_tag|has_link"};
  for (const Case& c : cases)
    want.push_back((c.wantTag.empty() ? "null" : "text") + ("|" + c.wantTag) + "|" + c.wantLink);
  EXPECT_THAT(sql("SELECT typeof(msg_content_tag), msg_content_tag, has_link FROM chat_items ORDER BY chat_item_id"),
              ElementsAreArray(want));
  EXPECT_THAT(sql("PRAGMA integrity_check"), ElementsAre("integrity_check", "ok"));
}

}  // namespace
}  // namespace Quillnet::Chat::Store::SQLite
