// The agent database's migrations: each one that can be undone goes down and
// up again to the same schema, and the migrations that rewrite data do so on
// databases that were created by older programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quillnet/Messaging/Agent/Protocol.h"
#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/App.h"
#include "Quillnet/Messaging/Agent/Store/Testing/MigrationFixture.h"

namespace Quillnet::Messaging::Agent::Store::SQLite {
namespace {

using namespace Migrations;
using namespace Testing;
using enum MigrationConfirmation;
using App::appMigrations;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class AgentMigrationsTest : public MigrationFixture {
 protected:
  AgentMigrationsTest()
      : MigrationFixture({appMigrations(), "agent_app_migrations", "x_agent.db", {}, MCYesUpDown}) {}
};

TEST_F(AgentMigrationsTest, EveryDownScriptUndoesItsMigrationAndTheMigrationRunsAgain) {
  open({});
  std::vector<std::string> before = schema();
  std::size_t undone = 0;
  for (std::size_t i = 0; i < appMigrations().size(); ++i) {
    const Migration& m = appMigrations()[i];
    SCOPED_TRACE(m.name);
    up(i);
    const std::vector<std::string> after = schema();
    if (m.down) {
      down(i);
      const std::vector<std::string> undoneSchema = schema();
      // Undoing the short links re-adds snd_secure as the last column of
      // both queue tables, after last_broker_ts where it stood before.
      if (m.name != "m20250322_short_links") {
        EXPECT_EQ(firstDifference(undoneSchema, before), "");
      }
      EXPECT_THAT(sql("SELECT count(*) FROM migrations WHERE name = '" + m.name + "'"), ElementsAre("count(*)", "0"));
      up(i);
      EXPECT_EQ(firstDifference(schema(), after), "");
      ++undone;
    }
    before = after;
  }
  EXPECT_EQ(undone, 30u);
}

TEST_F(AgentMigrationsTest, UndoingEveryDownScriptGivesTheSchemaOfTheFirstThirteen) {
  open(firstMigrations(13));
  const std::vector<std::string> first = schema();
  open(appMigrations());
  std::vector<DownMigration> downs;
  for (std::size_t i = 13; i < appMigrations().size(); ++i) downs.push_back(*toDownMigration(appMigrations()[i]));
  run(*store_, std::nullopt, false, MTRDown{downs}, appMigrations());
  EXPECT_EQ(firstDifference(schema(), first), "");
  EXPECT_THAT(sql("SELECT count(*) FROM migrations"), ElementsAre("count(*)", "13"));
}

TEST_F(AgentMigrationsTest, OlderDatabaseKeepsItsRowsThroughEveryDataChange) {
  // A database written before notifications modes and onion hosts.
  open(firstMigrations(indexOf("m20220625_v2_ntf_mode") + 1));
  const std::string qmp1(Protocol::extraQMPServerHosts[0].host);
  const std::string qmp1Onion(Protocol::extraQMPServerHosts[0].onion);
  write("INSERT INTO servers (host, port, key_hash) VALUES ('" + qmp1 +
        "', '5223', x'01'), ('other.example', '5223', x'02');"
        "INSERT INTO connections (conn_id, conn_mode) VALUES (x'c1', 'INV'), (x'c2', 'CON');"
        "INSERT INTO rcv_queues (host, port, rcv_id, conn_id, rcv_private_key, rcv_dh_secret, e2e_priv_key, snd_id, "
        "status)"
        " VALUES ('" +
        qmp1 +
        "', '5223', x'a1', x'c1', x'', x'', x'', x'b1', 'active'),"
        "        ('other.example', '5223', x'a2', x'c2', x'', x'', x'', x'b2', 'active');"
        "INSERT INTO snd_queues (host, port, snd_id, conn_id, snd_private_key, e2e_dh_secret, status)"
        " VALUES ('" +
        qmp1 +
        "', '5223', x'aa', x'c1', x'', x'', 'confirmed');"
        "INSERT INTO ntf_servers (ntf_host, ntf_port, ntf_key_hash) VALUES ('ntf1.quillnet.example', '443', x'03');"
        "INSERT INTO ntf_tokens (provider, device_token, ntf_host, ntf_port, tkn_pub_key, tkn_priv_key,"
        " tkn_pub_dh_key, tkn_priv_dh_key, tkn_status, ntf_mode)"
        " VALUES ('apns', x'd0', 'ntf1.quillnet.example', '443', x'', x'', x'', x'', 'active', x'494e5354414e54');"
        "INSERT INTO ntf_subscriptions (conn_id, ntf_host, ntf_port, ntf_sub_status, ntf_sub_action)"
        " VALUES (x'c1', 'ntf1.quillnet.example', '443', 'new', x'637265617465');"
        // Sent messages four and two days old; the messages rows come first, their parts after.
        "INSERT INTO messages (conn_id, internal_id, internal_ts, internal_snd_id, msg_type)"
        " VALUES (x'c1', 1, datetime('now', '-4 days'), 1, x'4d'), (x'c1', 2, datetime('now', '-2 days'), 2, x'4d'),"
        "        (x'c1', 3, datetime('now', '-5 days'), NULL, x'4d');"
        "INSERT INTO snd_messages (conn_id, internal_snd_id, internal_id, internal_hash)"
        " VALUES (x'c1', 1, 1, x''), (x'c1', 2, 2, x'');");

  open(appMigrations());
  const std::string hosts = qmp1 + "," + qmp1Onion;
  // The runner gave the preset relay its onion host; the queues follow it.
  EXPECT_THAT(sql("SELECT host FROM servers ORDER BY host"), ElementsAre("host", "other.example", hosts));
  EXPECT_THAT(
      sql("SELECT host, rcv_queue_id, rcv_primary, delete_errors, queue_mode FROM rcv_queues ORDER BY rcv_id"),
      ElementsAre("host|rcv_queue_id|rcv_primary|delete_errors|queue_mode", hosts + "|1|1|0|", "other.example|1|1|0|"));
  EXPECT_THAT(sql("SELECT host, snd_queue_id, snd_primary FROM snd_queues"),
              ElementsAre("host|snd_queue_id|snd_primary", hosts + "|1|1"));
  // The notification server answers on its onion host too; the token and
  // the subscription follow, and their modes and actions became text.
  const std::string ntfHosts = "ntf1.quillnet.example,xmn3o52kumof7fvce4b4ujg2yxrztv2jcjbsfdczoqhi7vnb4fpx44hy.onion";
  EXPECT_THAT(sql("SELECT ntf_host FROM ntf_servers"), ElementsAre("ntf_host", ntfHosts));
  EXPECT_THAT(sql("SELECT ntf_host, typeof(device_token), ntf_mode, typeof(ntf_mode) FROM ntf_tokens"),
              ElementsAre("ntf_host|typeof(device_token)|ntf_mode|typeof(ntf_mode)", ntfHosts + "|blob|INSTANT|text"));
  EXPECT_THAT(sql("SELECT ntf_sub_action, typeof(ntf_sub_action) FROM ntf_subscriptions"),
              ElementsAre("ntf_sub_action|typeof(ntf_sub_action)", "create|text"));
  // The existing connection went to user 1, made by the listed script.
  EXPECT_THAT(sql("SELECT hex(conn_id), deleted, user_id FROM connections ORDER BY conn_id"),
              ElementsAre("hex(conn_id)|deleted|user_id", "C1|0|1", "C2|0|1"));
  EXPECT_THAT(sql("SELECT user_id, deleted FROM users"), ElementsAre("user_id|deleted", "1|0"));
  EXPECT_THAT(sql("SELECT name, seq FROM sqlite_sequence WHERE name = 'users'"), ElementsAre("name|seq", "users|1"));
  // Only the sent message older than three days went, with its part.
  EXPECT_THAT(sql("SELECT internal_id FROM messages ORDER BY internal_id"), ElementsAre("internal_id", "2", "3"));
  EXPECT_THAT(sql("SELECT internal_id FROM snd_messages"), ElementsAre("internal_id", "2"));
  EXPECT_THAT(sql("SELECT count(*) FROM servers_stats"), ElementsAre("count(*)", "1"));
}

TEST_F(AgentMigrationsTest, NewDatabaseHasNoUserAndOldOneHasTheFirst) {
  open(appMigrations());
  EXPECT_THAT(sql("SELECT count(*) FROM users"), ElementsAre("count(*)", "0"));
  EXPECT_THAT(sql("SELECT count(*) FROM sqlite_sequence WHERE name = 'users'"), ElementsAre("count(*)", "0"));
  // The file's migrations table records the listed script's migration
  // without a down script, either way.
  EXPECT_THAT(sql("SELECT down IS NULL FROM migrations WHERE name = 'm20230110_users'"),
              ElementsAre("down IS NULL", "1"));
}

TEST_F(AgentMigrationsTest, SenderSecuredQueuesBecomeQueueModeMAndBack) {
  const std::size_t shortLinks = indexOf("m20250322_short_links");
  open(firstMigrations(shortLinks));
  write(
      "INSERT INTO users (user_id) VALUES (1);"
      "INSERT INTO servers (host, port, key_hash) VALUES ('h', 'p', x'');"
      "INSERT INTO connections (conn_id, conn_mode, user_id) VALUES (x'c1', 'INV', 1);"
      "INSERT INTO rcv_queues (host, port, rcv_id, conn_id, rcv_private_key, rcv_dh_secret, e2e_priv_key, snd_id,"
      " status, rcv_queue_id, rcv_primary, snd_secure)"
      " VALUES ('h', 'p', x'01', x'c1', x'', x'', x'', x'01', 'new', 1, 1, 1),"
      "        ('h', 'p', x'02', x'c1', x'', x'', x'', x'02', 'new', 2, 0, 0);"
      "INSERT INTO snd_queues (host, port, snd_id, conn_id, snd_private_key, e2e_dh_secret, status,"
      " snd_queue_id, snd_primary, snd_secure) VALUES ('h', 'p', x'03', x'c1', x'', x'', 'new', 1, 1, 1);");
  open(appMigrations());
  EXPECT_THAT(sql("SELECT rcv_queue_id, queue_mode FROM rcv_queues ORDER BY rcv_queue_id"),
              ElementsAre("rcv_queue_id|queue_mode", "1|M", "2|"));
  EXPECT_THAT(sql("SELECT queue_mode FROM snd_queues"), ElementsAre("queue_mode", "M"));

  write("UPDATE rcv_queues SET queue_mode = 'C' WHERE rcv_queue_id = 2");
  for (std::size_t i = appMigrations().size(); i-- > shortLinks;) down(i);
  EXPECT_THAT(sql("SELECT rcv_queue_id, snd_secure FROM rcv_queues ORDER BY rcv_queue_id"),
              ElementsAre("rcv_queue_id|snd_secure", "1|1", "2|0"));
  EXPECT_THAT(sql("SELECT snd_secure FROM snd_queues"), ElementsAre("snd_secure", "1"));
}

TEST_F(AgentMigrationsTest, StoredDefinitionEditsFindTheirTextsAndAreUndoneExactly) {
  const std::size_t strict = indexOf("m20251230_strict_tables");
  open(firstMigrations(strict));
  const auto definitions = [&] {
    return sql("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name");
  };
  const std::vector<std::string> before = definitions();
  EXPECT_THAT(sql("SELECT sql LIKE '%sender_key BLOB,%' FROM sqlite_master WHERE name = 'conn_confirmations'"),
              ElementsAre(::testing::_, "1"));
  EXPECT_THAT(sql("SELECT sql LIKE '%contact_conn_id BLOB REFERENCES connections ON DELETE SET NULL%' "
                  "FROM sqlite_master WHERE name = 'conn_invitations'"),
              ElementsAre(::testing::_, "1"));
  up(strict);
  EXPECT_THAT(sql("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' AND NOT "
                  "(sql LIKE '%) WITHOUT ROWID, STRICT' OR (sql LIKE '%) STRICT' AND sql NOT LIKE '%WITHOUT ROWID%'))"),
              ::testing::IsEmpty());
  EXPECT_THAT(sql("SELECT sql LIKE '%device_token BLOB NOT NULL%' FROM sqlite_master WHERE name = 'ntf_tokens'"),
              ElementsAre(::testing::_, "1"));
  down(strict);
  EXPECT_THAT(definitions(), ElementsAreArray(before));
}

}  // namespace
}  // namespace Quillnet::Messaging::Agent::Store::SQLite
