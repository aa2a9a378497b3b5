// The chat database's migrations from hidden profiles to custom data: every
// one goes down and up again to the same schema, and those that rewrite rows
// or rebuild tables do so on databases written before them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Quillnet/Chat/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/Testing/MigrationFixture.h"

namespace Quillnet::Chat::Store::SQLite::Migrations {
namespace {

namespace Agent = Messaging::Agent::Store::SQLite;
namespace Testing = Messaging::Agent::Store::Testing;
using Testing::firstDifference;
using Agent::Migrations::DownMigration;
using Agent::Migrations::MigrationConfirmation;
using Agent::Migrations::MTRDown;
using ::testing::ElementsAre;

// The range of this file: positions 53 to 100 of the list, counted from 1.
constexpr std::size_t kFirst = 52;
constexpr std::size_t kEnd = 100;

// A user with its display name, profile and own contact row; the user's
// references are deferred, so it goes first.
std::string userRows(int user, std::string_view name, int active) {
  const std::string u = std::to_string(user);
  const std::string c = std::to_string(user * 100);
  const std::string n = "'" + std::string(name) + "'";
  return "INSERT INTO users (user_id, contact_id, local_display_name, active_user, created_at, updated_at,"
         " agent_user_id) VALUES (" + u + ", " + c + ", " + n + ", " + std::to_string(active) +
         ", '2024-01-01 00:00:00', '2024-01-01 00:00:00', 1);"
         "INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at) VALUES (" +
         u + ", " + n + ", " + n + ", '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
         "INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, user_id, created_at,"
         " updated_at) VALUES (" + c + ", " + n + ", '', " + u + ", '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
         "INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, is_user, created_at,"
         " updated_at) VALUES (" + c + ", " + c + ", " + u + ", " + n +
         ", 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');";
}

// A contact of user 1 with its display name and profile, all with id `id`.
std::string contactRows(int id, std::string_view name, std::string_view chatTs = "NULL") {
  const std::string i = std::to_string(id);
  const std::string n = "'" + std::string(name) + "'";
  return "INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at) VALUES (1, " +
         n + ", " + n + ", '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
         "INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, user_id, created_at,"
         " updated_at) VALUES (" + i + ", " + n + ", '', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');"
         "INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, created_at,"
         " updated_at, chat_ts) VALUES (" + i + ", " + i + ", 1, " + n + ", '2024-01-01 00:00:00',"
         " '2024-02-01 00:00:00', " + std::string(chatTs) + ");";
}

// Group 1 of user 1 ("team") with member 1 (bob's profile, contact 2) and
// member 2 (carol's profile, contact 3); both contacts must exist.
constexpr std::string_view kGroup = R"sql(
INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)
  VALUES (1, 'team', 'team', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO group_profiles (group_profile_id, display_name, full_name, user_id, created_at, updated_at)
  VALUES (1, 'team', '', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO groups (group_id, user_id, local_display_name, group_profile_id, created_at, updated_at)
  VALUES (1, 1, 'team', 1, '2024-01-01 00:00:00', '2024-03-01 00:00:00');
INSERT INTO group_members (group_member_id, group_id, member_id, member_role, member_category, member_status,
    user_id, local_display_name, contact_profile_id, contact_id, created_at, updated_at)
  VALUES (1, 1, x'01', 'member', 'invitee', 'connected', 1, 'bob', 2, 2,
          '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
         (2, 1, x'02', 'member', 'invitee', 'connected', 1, 'carol', 3, 3,
          '2024-01-01 00:00:00', '2024-01-01 00:00:00');
)sql";

class ChatMigrationsTest : public Testing::MigrationFixture {
 protected:
  ChatMigrationsTest()
      : MigrationFixture({migrations(), "chat_migrations_2", "x_chat.db", {}, MigrationConfirmation::MCYesUpDown}) {}
};

// The tables that a down script rebuilds in the older shape, by migration.
std::set<std::string> rebuiltBy(std::string_view name) {
  if (name == "20230504_recreate_msg_delivery_events_cleanup_messages") return {"msg_delivery_events"};
  if (name == "20230914_member_probes") return {"sent_probes", "sent_probe_hashes", "received_probes"};
  if (name == "20231215_recreate_msg_deliveries") return {"msg_deliveries", "msg_delivery_events"};
  return {};
}

TEST_F(ChatMigrationsTest, EveryDownScriptUndoesItsMigrationAndTheMigrationRunsAgain) {
  open(firstMigrations(kFirst));
  std::vector<std::string> before = schema();
  for (std::size_t i = kFirst; i < kEnd; ++i) {
    const Migration& m = migrations()[i];
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(m.down.has_value());
    // A down script that rebuilds tables writes their older shape anew:
    // for those, the same columns, keys and indexes must come back.
    const std::set<std::string> rebuilt = rebuiltBy(m.name);
    const std::vector<std::string> beforeShape = schema(rebuilt);
    up(i);
    const std::vector<std::string> after = schema();
    EXPECT_NE(firstDifference(after, before), "") << "the migration changed nothing";
    down(i);
    EXPECT_EQ(firstDifference(schema(rebuilt), beforeShape), "");
    EXPECT_THAT(sql("SELECT count(*) FROM migrations WHERE name = '" + m.name + "'"), ElementsAre("count(*)", "0"));
    up(i);
    EXPECT_EQ(firstDifference(schema(), after), "");
    before = after;
  }
}

TEST_F(ChatMigrationsTest, UndoingTheWholeRangeGivesTheSchemaBeforeIt) {
  open(firstMigrations(kFirst));
  std::set<std::string> rebuilt;
  for (std::size_t i = kFirst; i < kEnd; ++i) {
    for (const std::string& t : rebuiltBy(migrations()[i].name)) rebuilt.insert(t);
  }
  const std::vector<std::string> first = schema(rebuilt);
  open(firstMigrations(kEnd));
  std::vector<DownMigration> downs;
  for (std::size_t i = kFirst; i < kEnd; ++i) downs.push_back(DownMigration{migrations()[i].name, *migrations()[i].down});
  Agent::Migrations::run(*store_, std::nullopt, false, MTRDown{downs}, migrations());
  EXPECT_EQ(firstDifference(schema(rebuilt), first), "");
  EXPECT_THAT(sql("SELECT count(*) FROM migrations"), ElementsAre("count(*)", std::to_string(kFirst)));
}

TEST_F(ChatMigrationsTest, FilesAndServersKeepTheirRowsWithTheNewColumnsFilled) {
  open(firstMigrations(indexOf("20230321_agent_file_deleted")));
  write(userRows(1, "alice", 1) + R"sql(
INSERT INTO files (file_id, file_name, file_size, chunk_size, user_id, created_at, updated_at)
  VALUES (1, 'a.jpg', 10, 5, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO rcv_files (file_id, file_status, created_at, updated_at)
  VALUES (1, 'new', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO qmp_servers (qmp_server_id, host, port, key_hash, user_id) VALUES (1, 'relay.example', '5223', x'aa', 1);
)sql");
  upTo(indexOf("20230402_protocol_servers") + 1);
  EXPECT_THAT(sql("SELECT agent_snd_file_deleted, typeof(agent_snd_file_deleted), protocol FROM files"),
              ElementsAre("agent_snd_file_deleted|typeof(agent_snd_file_deleted)|protocol", "0|integer|qmp"));
  EXPECT_THAT(sql("SELECT agent_rcv_file_deleted, typeof(agent_rcv_file_deleted) FROM rcv_files"),
              ElementsAre("agent_rcv_file_deleted|typeof(agent_rcv_file_deleted)", "0|integer"));
  // The flags carry a CHECK instead of NOT NULL, and it is in force again.
  EXPECT_ANY_THROW(write("UPDATE files SET agent_snd_file_deleted = NULL"));
  EXPECT_ANY_THROW(write("UPDATE rcv_files SET agent_rcv_file_deleted = NULL"));
  EXPECT_THAT(sql("SELECT qmp_server_id, host, protocol FROM protocol_servers"),
              ElementsAre("qmp_server_id|host|protocol", "1|relay.example|qmp"));
  EXPECT_THAT(sql("SELECT name FROM sqlite_master WHERE tbl_name = 'protocol_servers' AND type = 'index'"),
              ::testing::Contains("idx_qmp_servers_user_id"));

  // Undone, the servers are relay servers again under the old name.
  down(indexOf("20230402_protocol_servers"));
  EXPECT_THAT(sql("SELECT qmp_server_id, host FROM qmp_servers"), ElementsAre("qmp_server_id|host", "1|relay.example"));
}

TEST_F(ChatMigrationsTest, DeliveryEventsStartOverAndMessagesOlderThanThirtyDaysGo) {
  const std::size_t cleanup = indexOf("20230504_recreate_msg_delivery_events_cleanup_messages");
  open(firstMigrations(cleanup));
  write(userRows(1, "alice", 1) + contactRows(2, "bob") + R"sql(
INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, contact_id, user_id, created_at,
    updated_at)
  VALUES (1, x'c1', 'ready', 'contact', 2, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO messages (message_id, msg_sent, chat_msg_event, msg_body, connection_id, created_at, updated_at)
  VALUES (1, 1, 'x.msg.new', x'00', 1, datetime('now', '-31 days'), datetime('now', '-31 days')),
         (2, 1, 'x.msg.new', x'00', 1, datetime('now', '-29 days'), datetime('now', '-29 days'));
INSERT INTO msg_deliveries (msg_delivery_id, message_id, connection_id, agent_msg_id, created_at, updated_at)
  VALUES (1, 1, 1, 10, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
         (2, 2, 1, 11, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO msg_delivery_events (msg_delivery_id, delivery_status, created_at, updated_at)
  VALUES (2, 'snd_sent', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO chat_items (chat_item_id, user_id, contact_id, created_by_msg_id, item_sent, item_ts, item_content,
    item_text, item_status)
  VALUES (1, 1, 2, 1, 1, '2024-01-01 00:00:00', '{}', 'old', 'snd_sent'),
         (2, 1, 2, 2, 1, '2024-01-01 00:00:00', '{}', 'new', 'snd_sent');
INSERT INTO chat_item_messages (chat_item_id, message_id, created_at, updated_at)
  VALUES (1, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'), (2, 2, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
)sql");
  // One event per status and delivery so far.
  EXPECT_ANY_THROW(write("INSERT INTO msg_delivery_events (msg_delivery_id, delivery_status, updated_at)"
                         " VALUES (2, 'snd_sent', '2024-01-01 00:00:00')"));

  up(cleanup);
  EXPECT_THAT(sql("SELECT message_id FROM messages"), ElementsAre("message_id", "2"));
  EXPECT_THAT(sql("SELECT msg_delivery_id FROM msg_deliveries"), ElementsAre("msg_delivery_id", "2"));
  EXPECT_THAT(sql("SELECT message_id FROM chat_item_messages"), ElementsAre("message_id", "2"));
  // The items stay; the one made by the deleted message no longer names it.
  EXPECT_THAT(sql("SELECT chat_item_id, created_by_msg_id FROM chat_items ORDER BY chat_item_id"),
              ElementsAre("chat_item_id|created_by_msg_id", "1|", "2|2"));
  EXPECT_THAT(sql("SELECT count(*) FROM msg_delivery_events"), ElementsAre("count(*)", "0"));
  write(
      "INSERT INTO msg_delivery_events (msg_delivery_id, delivery_status, updated_at)"
      " VALUES (2, 'snd_sent', '2024-01-01 00:00:00'), (2, 'snd_sent', '2024-01-01 00:00:00')");

  // Undone: the table is empty with its rule again; the messages stay deleted.
  down(cleanup);
  EXPECT_THAT(sql("SELECT count(*) FROM msg_delivery_events"), ElementsAre("count(*)", "0"));
  EXPECT_ANY_THROW(write("INSERT INTO msg_delivery_events (msg_delivery_id, delivery_status, updated_at)"
                         " VALUES (2, 'snd_sent', '2024-01-01 00:00:00'), (2, 'snd_sent', '2024-01-01 00:00:00')"));
  EXPECT_THAT(sql("SELECT message_id FROM messages"), ElementsAre("message_id", "2"));
}

TEST_F(ChatMigrationsTest, UsersWhoSendReceiptsToContactsSendThemInSmallGroups) {
  const std::size_t statuses = indexOf("20230721_group_snd_item_statuses");
  open(firstMigrations(statuses));
  write(userRows(1, "alice", 1) + userRows(2, "dan", 0) +
        "UPDATE users SET send_rcpts_contacts = 1 WHERE user_id = 1;");
  up(statuses);
  EXPECT_THAT(sql("SELECT user_id, send_rcpts_contacts, send_rcpts_small_groups FROM users ORDER BY user_id"),
              ElementsAre("user_id|send_rcpts_contacts|send_rcpts_small_groups", "1|1|1", "2|0|0"));
  down(statuses);
  EXPECT_THAT(sql("SELECT user_id, send_rcpts_small_groups FROM users ORDER BY user_id"),
              ElementsAre("user_id|send_rcpts_small_groups", "1|1", "2|0"));
}

TEST_F(ChatMigrationsTest, ProbeTablesKeepTheirRowsAndTakeMemberProbes) {
  const std::size_t probes = indexOf("20230914_member_probes");
  open(firstMigrations(probes));
  write(userRows(1, "alice", 1) + contactRows(2, "bob") + contactRows(3, "carol") + std::string(kGroup) + R"sql(
INSERT INTO sent_probes (sent_probe_id, contact_id, probe, user_id, created_at, updated_at)
  VALUES (1, 2, x'a1', 1, '2024-01-01 00:00:00', '2024-01-02 00:00:00');
INSERT INTO sent_probe_hashes (sent_probe_hash_id, sent_probe_id, contact_id, user_id, created_at, updated_at)
  VALUES (1, 1, 3, 1, '2024-01-01 00:00:00', '2024-01-02 00:00:00');
INSERT INTO received_probes (received_probe_id, contact_id, probe, probe_hash, user_id, created_at, updated_at)
  VALUES (1, 2, x'b1', x'c1', 1, '2024-01-01 00:00:00', '2024-01-02 00:00:00');
)sql");
  up(probes);
  EXPECT_THAT(sql("SELECT sent_probe_id, contact_id, group_member_id, hex(probe), user_id, created_at, updated_at"
                  " FROM sent_probes"),
              ElementsAre(::testing::_, "1|2||A1|1|2024-01-01 00:00:00|2024-01-02 00:00:00"));
  EXPECT_THAT(sql("SELECT sent_probe_hash_id, sent_probe_id, contact_id, group_member_id, user_id, updated_at"
                  " FROM sent_probe_hashes"),
              ElementsAre(::testing::_, "1|1|3||1|2024-01-02 00:00:00"));
  EXPECT_THAT(sql("SELECT received_probe_id, contact_id, group_member_id, hex(probe), hex(probe_hash), user_id"
                  " FROM received_probes"),
              ElementsAre(::testing::_, "1|2||B1|C1|1"));
  // The hashes name the rebuilt probes table under its final name.
  EXPECT_THAT(sql("SELECT \"table\", on_delete FROM pragma_foreign_key_list('sent_probe_hashes')"
                  " WHERE \"from\" = 'sent_probe_id'"),
              ElementsAre("table|on_delete", "sent_probes|CASCADE"));
  EXPECT_THAT(sql("SELECT name FROM sqlite_master WHERE name LIKE 'new%'"), ::testing::IsEmpty());

  // Probes of members: no contact, a member instead.
  write(R"sql(
INSERT INTO sent_probes (sent_probe_id, group_member_id, probe, user_id, created_at, updated_at)
  VALUES (2, 1, x'a2', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO sent_probe_hashes (sent_probe_hash_id, sent_probe_id, contact_id, group_member_id, user_id, created_at,
    updated_at)
  VALUES (2, 2, 3, NULL, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
         (3, 1, NULL, 2, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO received_probes (received_probe_id, group_member_id, probe_hash, user_id, created_at, updated_at)
  VALUES (2, 1, x'c2', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
)sql");
  // Deleting a member deletes its probes, and the hashes of those probes.
  write("DELETE FROM group_members WHERE group_member_id = 2");
  EXPECT_THAT(sql("SELECT sent_probe_hash_id FROM sent_probe_hashes ORDER BY 1"),
              ElementsAre("sent_probe_hash_id", "1", "2"));

  // Undone: only what has a contact stays, a hash only with its probe.
  down(probes);
  EXPECT_THAT(sql("SELECT sent_probe_id, contact_id FROM sent_probes"), ElementsAre(::testing::_, "1|2"));
  EXPECT_THAT(sql("SELECT sent_probe_hash_id, sent_probe_id, contact_id FROM sent_probe_hashes"),
              ElementsAre(::testing::_, "1|1|3"));
  EXPECT_THAT(sql("SELECT received_probe_id, contact_id FROM received_probes"), ElementsAre(::testing::_, "1|2"));
  EXPECT_THAT(sql("SELECT name FROM sqlite_master WHERE name LIKE 'old%'"), ::testing::IsEmpty());
}

TEST_F(ChatMigrationsTest, FinishedConnectionsDropTheirInvitations) {
  const std::size_t initiated = indexOf("20231002_conn_initiated");
  open(firstMigrations(initiated));
  write(userRows(1, "alice", 1) + R"sql(
INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, user_id, conn_req_inv, created_at,
    updated_at)
  VALUES (1, x'c1', 'ready', 'contact', 1, x'aa', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
         (2, x'c2', 'deleted', 'contact', 1, x'bb', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
         (3, x'c3', 'joined', 'contact', 1, x'cc', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
         (4, x'c4', 'new', 'contact', 1, x'dd', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
)sql");
  up(initiated);
  EXPECT_THAT(sql("SELECT connection_id, hex(conn_req_inv), contact_conn_initiated FROM connections ORDER BY 1"),
              ElementsAre(::testing::_, "1||0", "2||0", "3|CC|0", "4|DD|0"));
}

TEST_F(ChatMigrationsTest, MembersTakeThePeerVersionsOfTheirConnections) {
  const std::size_t forward = indexOf("20231113_group_forward");
  open(firstMigrations(forward));
  write(userRows(1, "alice", 1) + contactRows(2, "bob") + contactRows(3, "carol") + std::string(kGroup) + R"sql(
INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, group_member_id, user_id,
    peer_chat_min_version, peer_chat_max_version, created_at, updated_at)
  VALUES (1, x'c1', 'ready', 'member', 1, 1, 2, 5, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO group_member_intros (group_member_intro_id, re_group_member_id, to_group_member_id, intro_status,
    created_at, updated_at)
  VALUES (1, 1, 2, 'con', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
)sql");
  up(forward);
  EXPECT_THAT(sql("SELECT group_member_id, peer_chat_min_version, peer_chat_max_version, invited_by_group_member_id"
                  " FROM group_members ORDER BY 1"),
              ElementsAre(::testing::_, "1|2|5|", "2|1|1|"));
  EXPECT_THAT(sql("SELECT intro_chat_protocol_version FROM group_member_intros"), ElementsAre(::testing::_, "3"));
}

TEST_F(ChatMigrationsTest, ChatListPaginationFillsUsedContactsAndChatTimes) {
  const std::size_t pagination = indexOf("20231207_chat_list_pagination");
  open(firstMigrations(pagination));
  write(userRows(1, "alice", 1) + contactRows(2, "bob") + contactRows(3, "carol", "'2024-05-05 00:00:00'") +
        contactRows(4, "dave") + contactRows(5, "erin") + std::string(kGroup) + R"sql(
INSERT INTO connections (connection_id, agent_conn_id, conn_level, via_group_link, conn_status, conn_type,
    contact_id, user_id, created_at, updated_at)
  VALUES (1, x'c1', 0, 0, 'ready', 'contact', 2, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
         (2, x'c2', 1, 0, 'ready', 'contact', 3, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
         (3, x'c3', 0, 1, 'ready', 'contact', 4, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)
  VALUES (1, 'club', 'club', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO groups (group_id, user_id, local_display_name, created_at, updated_at, chat_ts)
  VALUES (2, 1, 'club', '2024-01-01 00:00:00', '2024-03-02 00:00:00', '2024-06-06 00:00:00');
)sql");
  up(pagination);
  // Only the contact connected directly (level 0, not through a group link)
  // became used; the user's own contact has no connection.
  EXPECT_THAT(sql("SELECT contact_id, contact_used, chat_ts FROM contacts ORDER BY 1"),
              ElementsAre(::testing::_, "2|1|2024-02-01 00:00:00", "3|0|2024-05-05 00:00:00",
                          "4|0|2024-02-01 00:00:00", "5|0|2024-02-01 00:00:00", "100|0|2024-01-01 00:00:00"));
  EXPECT_THAT(sql("SELECT group_id, chat_ts FROM groups ORDER BY 1"),
              ElementsAre(::testing::_, "1|2024-03-01 00:00:00", "2|2024-06-06 00:00:00"));
}

TEST_F(ChatMigrationsTest, DeliveriesAreRebuiltAndTheOldShapeKeepsTheEarliestDuplicate) {
  const std::size_t rebuild = indexOf("20231215_recreate_msg_deliveries");
  const std::size_t dropAck = indexOf("20240313_drop_agent_ack_cmd_id");
  open(firstMigrations(rebuild));
  write(userRows(1, "alice", 1) + contactRows(2, "bob") + R"sql(
CREATE VIEW direct_messages AS SELECT * FROM messages;
CREATE VIEW all_messages_plain AS SELECT * FROM msg_deliveries;
INSERT INTO connections (connection_id, agent_conn_id, conn_status, conn_type, contact_id, user_id, created_at,
    updated_at)
  VALUES (1, x'c1', 'ready', 'contact', 2, 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00');
INSERT INTO messages (message_id, msg_sent, chat_msg_event, msg_body, connection_id, created_at, updated_at)
  VALUES (1, 1, 'x.msg.new', x'00', 1, datetime('now'), datetime('now'));
INSERT INTO msg_deliveries (msg_delivery_id, message_id, connection_id, agent_msg_id, agent_msg_meta, chat_ts,
    created_at, updated_at, agent_ack_cmd_id)
  VALUES (1, 1, 1, 5, '{"a":1}', '2024-01-01 00:00:00', '2024-01-02 00:00:00', '2024-01-03 00:00:00', 7),
         (2, 1, 1, NULL, NULL, '2024-01-01 00:00:00', '2024-01-02 00:00:00', '2024-01-02 00:00:00', NULL),
         (3, 1, 1, NULL, NULL, '2024-01-01 00:00:00', '2024-01-02 00:00:00', '2024-01-02 00:00:00', NULL),
         (4, 1, 1, 6, NULL, '2024-01-01 00:00:00', '2024-01-02 00:00:00', '2024-01-02 00:00:00', NULL);
INSERT INTO msg_delivery_events (msg_delivery_id, delivery_status, created_at, updated_at)
  VALUES (1, 'snd_sent', '2024-01-01 00:00:00', '2024-01-01 00:00:00');
)sql");
  up(rebuild);
  EXPECT_THAT(sql("SELECT name FROM sqlite_master WHERE type = 'view' OR name LIKE 'new%'"
                  " OR name = 'msg_delivery_events'"),
              ::testing::IsEmpty());
  EXPECT_THAT(sql("SELECT msg_delivery_id, message_id, connection_id, agent_msg_id, agent_msg_meta, chat_ts,"
                  " created_at, updated_at, delivery_status, agent_ack_cmd_id FROM msg_deliveries ORDER BY 1"),
              ElementsAre(::testing::_,
                          "1|1|1|5|{\"a\":1}|2024-01-01 00:00:00|2024-01-02 00:00:00|2024-01-03 00:00:00||7",
                          "2|1|1|||2024-01-01 00:00:00|2024-01-02 00:00:00|2024-01-02 00:00:00||",
                          "3|1|1|||2024-01-01 00:00:00|2024-01-02 00:00:00|2024-01-02 00:00:00||",
                          "4|1|1|6||2024-01-01 00:00:00|2024-01-02 00:00:00|2024-01-02 00:00:00||"));
  // One agent message can now carry several messages: 5 is earlier than 1,
  // 6 as early as 4 but with a higher id.
  write(R"sql(
INSERT INTO msg_deliveries (msg_delivery_id, message_id, connection_id, agent_msg_id, chat_ts, created_at, updated_at,
    delivery_status)
  VALUES (5, 1, 1, 5, '2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 'snd_rcvd'),
         (6, 1, 1, 6, '2024-01-01 00:00:00', '2024-01-02 00:00:00', '2024-01-02 00:00:00', 'snd_rcvd');
)sql");

  upTo(dropAck + 1);
  EXPECT_THAT(sql("SELECT count(*) FROM pragma_table_info('msg_deliveries') WHERE name = 'agent_ack_cmd_id'"),
              ElementsAre("count(*)", "0"));
  // Undone, the column is back without its values.
  down(dropAck);
  EXPECT_THAT(sql("SELECT count(*) FROM msg_deliveries WHERE agent_ack_cmd_id IS NOT NULL"),
              ElementsAre("count(*)", "0"));

  for (std::size_t i = dropAck; i-- > rebuild;) down(i);
  // Of deliveries with one (connection, agent message id) the earliest stays;
  // pending deliveries (no agent message id yet) all stay.
  EXPECT_THAT(sql("SELECT msg_delivery_id, agent_msg_id, agent_msg_meta FROM msg_deliveries ORDER BY 1"),
              ElementsAre(::testing::_, "2||", "3||", "4|6|", "5|5|"));
  EXPECT_ANY_THROW(write("INSERT INTO msg_deliveries (message_id, connection_id, agent_msg_id, created_at,"
                         " updated_at) VALUES (1, 1, 6, '2024-01-01 00:00:00', '2024-01-01 00:00:00')"));
  EXPECT_THAT(sql("SELECT count(*) FROM msg_delivery_events"), ElementsAre("count(*)", "0"));
  write("INSERT INTO msg_delivery_events (msg_delivery_id, delivery_status, updated_at)"
        " VALUES (4, 'snd_sent', '2024-01-01 00:00:00')");
}

TEST_F(ChatMigrationsTest, EveryUserGetsANoteFolder) {
  const std::size_t notes = indexOf("20240102_note_folders");
  open(firstMigrations(notes));
  // Without users there are no folders, and no counter of their ids either.
  up(notes);
  EXPECT_THAT(sql("SELECT count(*) FROM sqlite_sequence WHERE name = 'note_folders'"), ElementsAre("count(*)", "0"));
  down(notes);

  write(userRows(1, "alice", 1) + userRows(2, "dan", 0));
  up(notes);
  EXPECT_THAT(sql("SELECT note_folder_id, user_id, favorite, unread_chat, chat_ts IS NOT NULL FROM note_folders"
                  " ORDER BY 1"),
              ElementsAre(::testing::_, "1|1|0|0|1", "2|2|0|0|1"));
  EXPECT_THAT(sql("SELECT seq FROM sqlite_sequence WHERE name = 'note_folders'"), ElementsAre("seq", "2"));
  // A folder's items go with it.
  write(R"sql(
INSERT INTO chat_items (chat_item_id, user_id, note_folder_id, item_sent, item_ts, item_content, item_text,
    item_status)
  VALUES (1, 1, 1, 1, '2024-01-01 00:00:00', '{}', 'note', 'snd_sent');
DELETE FROM note_folders WHERE note_folder_id = 1;
)sql");
  EXPECT_THAT(sql("SELECT count(*) FROM chat_items"), ElementsAre("count(*)", "0"));
}

TEST_F(ChatMigrationsTest, UsersOwnContactAndNameCannotBeDeletedWhileTheUserExists) {
  const std::size_t restrict = indexOf("20240226_users_restrict");
  open(firstMigrations(restrict));
  write(userRows(1, "alice", 1) + userRows(2, "dan", 0));
  up(restrict);
  EXPECT_THAT(sql("SELECT (length(sql) - length(replace(sql, 'ON DELETE RESTRICT', ''))) / 18,"
                  " instr(sql, 'ON DELETE CASCADE') FROM sqlite_master WHERE type = 'table' AND name = 'users'"),
              ElementsAre(::testing::_, "2|0"));
  EXPECT_ANY_THROW(write("DELETE FROM contacts WHERE contact_id = 100"));
  EXPECT_ANY_THROW(write("DELETE FROM display_names WHERE user_id = 1 AND local_display_name = 'alice'"));
  EXPECT_THAT(sql("SELECT count(*) FROM users"), ElementsAre("count(*)", "2"));

  // Undone, deleting the contact row takes the user with it again.
  down(restrict);
  write("DELETE FROM contacts WHERE contact_id = 200");
  EXPECT_THAT(sql("SELECT user_id FROM users"), ElementsAre("user_id", "1"));
}

}  // namespace
}  // namespace Quillnet::Chat::Store::SQLite::Migrations
