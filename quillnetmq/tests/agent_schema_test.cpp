// The schema of a new agent database, compared with the expected tables,
// columns, keys and indexes, and the behaviour of its constraints: cascades,
// refused deletes, deferred message references, unique indexes and STRICT
// typing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/App.h"

namespace Quillnet::Messaging::Agent::Store::SQLite {
namespace {

namespace fs = std::filesystem;
using namespace Migrations;

// ---- the expected schema ------------------------------------------------------------

struct ExpectedColumn {
  std::string name;
  std::string type;
  bool notNull;                     // as pragma table_info reports it
  std::optional<std::string> dflt;  // the default's text, as pragma table_info reports it
  int pk;                           // position in the primary key, 0 when not part of it
};

struct ExpectedForeignKey {
  std::vector<std::string> from;
  std::string table;
  std::vector<std::string> to;  // empty: the referenced table's primary key, unnamed
  std::string onDelete;
  std::string onUpdate;
  bool deferred = false;  // DEFERRABLE INITIALLY DEFERRED
};

struct ExpectedIndex {
  std::string name;
  bool unique;
  std::vector<std::string> columns;
};

struct ExpectedTable {
  std::string name;
  bool withoutRowid;
  bool autoincrement;
  std::vector<ExpectedColumn> columns;
  std::vector<std::string> checks;                // CHECK constraints, as written
  std::vector<ExpectedForeignKey> foreignKeys;
  std::vector<std::vector<std::string>> uniques;  // UNIQUE constraints (column or table)
  std::vector<ExpectedIndex> indexes;                 // explicitly created indexes
};

// Columns in stored order. A primary-key column of a WITHOUT ROWID table is
// NOT NULL whether declared so or not; an INTEGER PRIMARY KEY of a rowid table
// is not marked NOT NULL.
const std::vector<ExpectedTable>& expectedTables() {
  static const std::vector<ExpectedTable> tables = {
    {"servers", true, false,
     {{"host", "TEXT", true, {}, 1},
      {"port", "TEXT", true, {}, 2},
      {"key_hash", "BLOB", true, {}, 0}},
     {},
     {},
     {},
     {}},
    {"users", false, true,
     {{"user_id", "INTEGER", false, {}, 1},
      {"deleted", "INTEGER", false, "0", 0}},
     {"CHECK (deleted NOT NULL)"},
     {},
     {},
     {}},
    {"connections", true, false,
     {{"conn_id", "BLOB", true, {}, 1},
      {"conn_mode", "TEXT", true, {}, 0},
      {"last_internal_msg_id", "INTEGER", true, "0", 0},
      {"last_internal_rcv_msg_id", "INTEGER", true, "0", 0},
      {"last_internal_snd_msg_id", "INTEGER", true, "0", 0},
      {"last_external_snd_msg_id", "INTEGER", true, "0", 0},
      {"last_rcv_msg_hash", "BLOB", true, "x''", 0},
      {"last_snd_msg_hash", "BLOB", true, "x''", 0},
      {"qmp_agent_version", "INTEGER", true, "1", 0},
      {"duplex_handshake", "INTEGER", false, "0", 0},
      {"enable_ntfs", "INTEGER", false, {}, 0},
      {"deleted", "INTEGER", false, "0", 0},
      {"user_id", "INTEGER", false, {}, 0},
      {"ratchet_sync_state", "TEXT", true, "'ok'", 0},
      {"deleted_at_wait_delivery", "TEXT", false, {}, 0},
      {"pq_support", "INTEGER", true, "0", 0}},
     {"CHECK (deleted NOT NULL)", "CHECK (user_id NOT NULL)"},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_connections_user", false, {"user_id"}}}},
    {"rcv_queues", true, false,
     {{"host", "TEXT", true, {}, 1},
      {"port", "TEXT", true, {}, 2},
      {"rcv_id", "BLOB", true, {}, 3},
      {"conn_id", "BLOB", true, {}, 0},
      {"rcv_private_key", "BLOB", true, {}, 0},
      {"rcv_dh_secret", "BLOB", true, {}, 0},
      {"e2e_priv_key", "BLOB", true, {}, 0},
      {"e2e_dh_secret", "BLOB", false, {}, 0},
      {"snd_id", "BLOB", true, {}, 0},
      {"snd_key", "BLOB", false, {}, 0},
      {"status", "TEXT", true, {}, 0},
      {"qmp_server_version", "INTEGER", true, "1", 0},
      {"qmp_client_version", "INTEGER", false, {}, 0},
      {"ntf_public_key", "BLOB", false, {}, 0},
      {"ntf_private_key", "BLOB", false, {}, 0},
      {"ntf_id", "BLOB", false, {}, 0},
      {"rcv_ntf_dh_secret", "BLOB", false, {}, 0},
      {"rcv_queue_id", "INTEGER", false, {}, 0},
      {"rcv_primary", "INTEGER", false, {}, 0},
      {"replace_rcv_queue_id", "INTEGER", false, {}, 0},
      {"delete_errors", "INTEGER", false, "0", 0},
      {"server_key_hash", "BLOB", false, {}, 0},
      {"switch_status", "TEXT", false, {}, 0},
      {"deleted", "INTEGER", true, "0", 0},
      {"last_broker_ts", "TEXT", false, {}, 0},
      {"link_id", "BLOB", false, {}, 0},
      {"link_key", "BLOB", false, {}, 0},
      {"link_priv_sig_key", "BLOB", false, {}, 0},
      {"link_enc_fixed_data", "BLOB", false, {}, 0},
      {"queue_mode", "TEXT", false, {}, 0},
      {"to_subscribe", "INTEGER", true, "0", 0},
      {"client_notice_id", "INTEGER", false, {}, 0}},
     {"CHECK (rcv_queue_id NOT NULL)", "CHECK (rcv_primary NOT NULL)", "CHECK (delete_errors NOT NULL)"},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"client_notice_id"}, "client_notices", {}, "SET NULL", "RESTRICT"},
      {{"host", "port"}, "servers", {}, "RESTRICT", "CASCADE"}},
     {{"host", "port", "snd_id"}},
     {{"idx_rcv_queues_ntf", true, {"host", "port", "ntf_id"}},
      {"idx_rcv_queue_id", true, {"conn_id", "rcv_queue_id"}},
      {"idx_rcv_queues_link_id", true, {"host", "port", "link_id"}},
      {"idx_rcv_queues_to_subscribe", false, {"to_subscribe"}},
      {"idx_rcv_queues_client_notice_id", false, {"client_notice_id"}}}},
    {"snd_queues", true, false,
     {{"host", "TEXT", true, {}, 1},
      {"port", "TEXT", true, {}, 2},
      {"snd_id", "BLOB", true, {}, 3},
      {"conn_id", "BLOB", true, {}, 0},
      {"snd_private_key", "BLOB", true, {}, 0},
      {"e2e_dh_secret", "BLOB", true, {}, 0},
      {"status", "TEXT", true, {}, 0},
      {"qmp_server_version", "INTEGER", true, "1", 0},
      {"qmp_client_version", "INTEGER", true, "1", 0},
      {"snd_public_key", "BLOB", false, {}, 0},
      {"e2e_pub_key", "BLOB", false, {}, 0},
      {"snd_queue_id", "INTEGER", false, {}, 0},
      {"snd_primary", "INTEGER", false, {}, 0},
      {"replace_snd_queue_id", "INTEGER", false, {}, 0},
      {"server_key_hash", "BLOB", false, {}, 0},
      {"switch_status", "TEXT", false, {}, 0},
      {"queue_mode", "TEXT", false, {}, 0}},
     {"CHECK (snd_queue_id NOT NULL)", "CHECK (snd_primary NOT NULL)"},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"host", "port"}, "servers", {}, "RESTRICT", "CASCADE"}},
     {},
     {{"idx_snd_queue_id", true, {"conn_id", "snd_queue_id"}},
      {"idx_snd_queues_host_port", false, {"host", "port"}}}},
    {"conn_confirmations", true, false,
     {{"confirmation_id", "BLOB", true, {}, 1},
      {"conn_id", "BLOB", true, {}, 0},
      {"e2e_snd_pub_key", "BLOB", true, {}, 0},
      {"sender_key", "BLOB", false, {}, 0},
      {"ratchet_state", "BLOB", true, {}, 0},
      {"sender_conn_info", "BLOB", true, {}, 0},
      {"accepted", "INTEGER", true, {}, 0},
      {"own_conn_info", "BLOB", false, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"qmp_reply_queues", "BLOB", false, {}, 0},
      {"qmp_client_version", "INTEGER", false, {}, 0}},
     {},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_conn_confirmations_conn_id", false, {"conn_id"}}}},
    {"conn_invitations", true, false,
     {{"invitation_id", "BLOB", true, {}, 1},
      {"contact_conn_id", "BLOB", false, {}, 0},
      {"cr_invitation", "BLOB", true, {}, 0},
      {"recipient_conn_info", "BLOB", true, {}, 0},
      {"accepted", "INTEGER", true, "0", 0},
      {"own_conn_info", "BLOB", false, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {{{"contact_conn_id"}, "connections", {}, "SET NULL", "NO ACTION"}},
     {},
     {{"idx_conn_invitations_contact_conn_id", false, {"contact_conn_id"}}}},
    {"commands", false, false,
     {{"command_id", "INTEGER", false, {}, 1},
      {"conn_id", "BLOB", true, {}, 0},
      {"host", "TEXT", false, {}, 0},
      {"port", "TEXT", false, {}, 0},
      {"corr_id", "BLOB", true, {}, 0},
      {"command_tag", "BLOB", true, {}, 0},
      {"command", "BLOB", true, {}, 0},
      {"agent_version", "INTEGER", true, "1", 0},
      {"server_key_hash", "BLOB", false, {}, 0},
      {"created_at", "TEXT", true, "'1970-01-01 00:00:00'", 0},
      {"failed", "INTEGER", false, "0", 0}},
     {},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"host", "port"}, "servers", {}, "RESTRICT", "CASCADE"}},
     {},
     {{"idx_commands_conn_id", false, {"conn_id"}},
      {"idx_commands_host_port", false, {"host", "port"}},
      {"idx_commands_server_commands", false, {"host", "port", "created_at", "command_id"}}}},
    {"inv_short_links", false, true,
     {{"inv_short_link_id", "INTEGER", false, {}, 1},
      {"host", "TEXT", true, {}, 0},
      {"port", "TEXT", true, {}, 0},
      {"server_key_hash", "BLOB", false, {}, 0},
      {"link_id", "BLOB", true, {}, 0},
      {"link_key", "BLOB", true, {}, 0},
      {"snd_private_key", "BLOB", true, {}, 0},
      {"snd_id", "BLOB", false, {}, 0}},
     {},
     {{{"host", "port"}, "servers", {}, "RESTRICT", "CASCADE"}},
     {},
     {{"idx_inv_short_links_link_id", true, {"host", "port", "link_id"}}}},
    {"client_notices", false, true,
     {{"client_notice_id", "INTEGER", false, {}, 1},
      {"protocol", "TEXT", true, {}, 0},
      {"host", "TEXT", true, {}, 0},
      {"port", "TEXT", true, {}, 0},
      {"entity_id", "BLOB", true, {}, 0},
      {"server_key_hash", "BLOB", false, {}, 0},
      {"notice_ttl", "INTEGER", false, {}, 0},
      {"created_at", "INTEGER", true, {}, 0},
      {"updated_at", "INTEGER", true, {}, 0}},
     {},
     {},
     {},
     {{"idx_client_notices_entity", true, {"protocol", "host", "port", "entity_id"}}}},
    {"migrations", false, false,
     {{"name", "TEXT", true, {}, 1},
      {"ts", "TEXT", true, {}, 0},
      {"down", "TEXT", false, {}, 0}},
     {},
     {},
     {},
     {}},
    {"messages", true, false,
     {{"conn_id", "BLOB", true, {}, 1},
      {"internal_id", "INTEGER", true, {}, 2},
      {"internal_ts", "TEXT", true, {}, 0},
      {"internal_rcv_id", "INTEGER", false, {}, 0},
      {"internal_snd_id", "INTEGER", false, {}, 0},
      {"msg_type", "BLOB", true, {}, 0},
      {"msg_body", "BLOB", true, "x''", 0},
      {"msg_flags", "TEXT", false, {}, 0},
      {"pq_encryption", "INTEGER", true, "0", 0}},
     {},
     {{{"conn_id"}, "connections", {"conn_id"}, "CASCADE", "NO ACTION"},
      {{"conn_id", "internal_rcv_id"}, "rcv_messages", {}, "CASCADE", "NO ACTION", true},
      {{"conn_id", "internal_snd_id"}, "snd_messages", {}, "CASCADE", "NO ACTION", true}},
     {},
     {{"idx_messages_conn_id", false, {"conn_id"}},
      {"idx_messages_conn_id_internal_rcv_id", false, {"conn_id", "internal_rcv_id"}},
      {"idx_messages_conn_id_internal_snd_id", false, {"conn_id", "internal_snd_id"}},
      {"idx_messages_internal_ts", false, {"internal_ts"}},
      {"idx_messages_snd_expired", false, {"conn_id", "internal_snd_id", "internal_ts"}}}},
    {"rcv_messages", true, false,
     {{"conn_id", "BLOB", true, {}, 1},
      {"internal_rcv_id", "INTEGER", true, {}, 2},
      {"internal_id", "INTEGER", true, {}, 0},
      {"external_snd_id", "INTEGER", true, {}, 0},
      {"broker_id", "BLOB", true, {}, 0},
      {"broker_ts", "TEXT", true, {}, 0},
      {"internal_hash", "BLOB", true, {}, 0},
      {"external_prev_snd_hash", "BLOB", true, {}, 0},
      {"integrity", "BLOB", true, {}, 0},
      {"user_ack", "INTEGER", false, "0", 0},
      {"rcv_queue_id", "INTEGER", false, {}, 0}},
     {"CHECK (rcv_queue_id NOT NULL)"},
     {{{"conn_id", "internal_id"}, "messages", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_rcv_messages_conn_id_internal_id", false, {"conn_id", "internal_id"}}}},
    {"snd_messages", true, false,
     {{"conn_id", "BLOB", true, {}, 1},
      {"internal_snd_id", "INTEGER", true, {}, 2},
      {"internal_id", "INTEGER", true, {}, 0},
      {"internal_hash", "BLOB", true, {}, 0},
      {"previous_msg_hash", "BLOB", true, "x''", 0},
      {"retry_int_slow", "INTEGER", false, {}, 0},
      {"retry_int_fast", "INTEGER", false, {}, 0},
      {"rcpt_internal_id", "INTEGER", false, {}, 0},
      {"rcpt_status", "TEXT", false, {}, 0},
      {"msg_encrypt_key", "BLOB", false, {}, 0},
      {"padded_msg_len", "INTEGER", false, {}, 0},
      {"snd_message_body_id", "INTEGER", false, {}, 0}},
     {},
     {{{"snd_message_body_id"}, "snd_message_bodies", {}, "SET NULL", "NO ACTION"},
      {{"conn_id", "internal_id"}, "messages", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_snd_messages_conn_id_internal_id", false, {"conn_id", "internal_id"}},
      {"idx_snd_messages_rcpt_internal_id", false, {"conn_id", "rcpt_internal_id"}},
      {"idx_snd_messages_snd_message_body_id", false, {"snd_message_body_id"}}}},
    {"snd_message_bodies", false, false,
     {{"snd_message_body_id", "INTEGER", false, {}, 1},
      {"agent_msg", "BLOB", true, "x''", 0}},
     {},
     {},
     {},
     {}},
    {"snd_message_deliveries", false, true,
     {{"snd_message_delivery_id", "INTEGER", false, {}, 1},
      {"conn_id", "BLOB", true, {}, 0},
      {"snd_queue_id", "INTEGER", true, {}, 0},
      {"internal_id", "INTEGER", true, {}, 0},
      {"failed", "INTEGER", false, "0", 0}},
     {},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"conn_id", "internal_id"}, "messages", {}, "CASCADE", "NO ACTION", true}},
     {},
     {{"idx_snd_message_deliveries", false, {"conn_id", "snd_queue_id"}},
      {"idx_snd_message_deliveries_conn_id_internal_id", false, {"conn_id", "internal_id"}},
      {"idx_snd_message_deliveries_expired", false, {"conn_id", "snd_queue_id", "failed", "internal_id"}}}},
    {"ratchets", true, false,
     {{"conn_id", "BLOB", true, {}, 1},
      {"x3dh_priv_key_1", "BLOB", false, {}, 0},
      {"x3dh_priv_key_2", "BLOB", false, {}, 0},
      {"ratchet_state", "BLOB", false, {}, 0},
      {"e2e_version", "INTEGER", true, "1", 0},
      {"x3dh_pub_key_1", "BLOB", false, {}, 0},
      {"x3dh_pub_key_2", "BLOB", false, {}, 0},
      {"pq_priv_kem", "BLOB", false, {}, 0},
      {"pq_pub_kem", "BLOB", false, {}, 0}},
     {},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_ratchets_conn_id", false, {"conn_id"}}}},
    {"skipped_messages", false, false,
     {{"skipped_message_id", "INTEGER", false, {}, 1},
      {"conn_id", "BLOB", true, {}, 0},
      {"header_key", "BLOB", true, {}, 0},
      {"msg_n", "INTEGER", true, {}, 0},
      {"msg_key", "BLOB", true, {}, 0}},
     {},
     {{{"conn_id"}, "ratchets", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_skipped_messages_conn_id", false, {"conn_id"}}}},
    {"encrypted_rcv_message_hashes", false, false,
     {{"encrypted_rcv_message_hash_id", "INTEGER", false, {}, 1},
      {"conn_id", "BLOB", true, {}, 0},
      {"hash", "BLOB", true, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_encrypted_rcv_message_hashes_hash", false, {"conn_id", "hash"}},
      {"idx_encrypted_rcv_message_hashes_created_at", false, {"created_at"}}}},
    {"processed_ratchet_key_hashes", false, false,
     {{"processed_ratchet_key_hash_id", "INTEGER", false, {}, 1},
      {"conn_id", "BLOB", true, {}, 0},
      {"hash", "BLOB", true, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_processed_ratchet_key_hashes_hash", false, {"conn_id", "hash"}},
      {"idx_processed_ratchet_key_hashes_created_at", false, {"created_at"}}}},
    {"ntf_servers", true, false,
     {{"ntf_host", "TEXT", true, {}, 1},
      {"ntf_port", "TEXT", true, {}, 2},
      {"ntf_key_hash", "BLOB", true, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {},
     {},
     {}},
    {"ntf_tokens", true, false,
     {{"provider", "TEXT", true, {}, 1},
      {"device_token", "BLOB", true, {}, 2},
      {"ntf_host", "TEXT", true, {}, 3},
      {"ntf_port", "TEXT", true, {}, 4},
      {"tkn_id", "BLOB", false, {}, 0},
      {"tkn_pub_key", "BLOB", true, {}, 0},
      {"tkn_priv_key", "BLOB", true, {}, 0},
      {"tkn_pub_dh_key", "BLOB", true, {}, 0},
      {"tkn_priv_dh_key", "BLOB", true, {}, 0},
      {"tkn_dh_secret", "BLOB", false, {}, 0},
      {"tkn_status", "TEXT", true, {}, 0},
      {"tkn_action", "BLOB", false, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0},
      {"ntf_mode", "TEXT", false, {}, 0}},
     {},
     {{{"ntf_host", "ntf_port"}, "ntf_servers", {}, "RESTRICT", "CASCADE"}},
     {},
     {{"idx_ntf_tokens_ntf_host_ntf_port", false, {"ntf_host", "ntf_port"}}}},
    {"ntf_tokens_to_delete", false, false,
     {{"ntf_token_to_delete_id", "INTEGER", false, {}, 1},
      {"ntf_host", "TEXT", true, {}, 0},
      {"ntf_port", "TEXT", true, {}, 0},
      {"ntf_key_hash", "BLOB", true, {}, 0},
      {"tkn_id", "BLOB", true, {}, 0},
      {"tkn_priv_key", "BLOB", true, {}, 0},
      {"del_failed", "INTEGER", false, "0", 0},
      {"created_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {},
     {},
     {}},
    {"ntf_subscriptions", true, false,
     {{"conn_id", "BLOB", true, {}, 1},
      {"qmp_host", "TEXT", false, {}, 0},
      {"qmp_port", "TEXT", false, {}, 0},
      {"qmp_ntf_id", "BLOB", false, {}, 0},
      {"ntf_host", "TEXT", true, {}, 0},
      {"ntf_port", "TEXT", true, {}, 0},
      {"ntf_sub_id", "BLOB", false, {}, 0},
      {"ntf_sub_status", "TEXT", true, {}, 0},
      {"ntf_sub_action", "TEXT", false, {}, 0},
      {"ntf_sub_qmp_action", "TEXT", false, {}, 0},
      {"ntf_sub_action_ts", "TEXT", false, {}, 0},
      {"updated_by_supervisor", "INTEGER", true, "0", 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0},
      {"qmp_server_key_hash", "BLOB", false, {}, 0},
      {"ntf_failed", "INTEGER", false, "0", 0},
      {"qmp_failed", "INTEGER", false, "0", 0}},
     {},
     {{{"qmp_host", "qmp_port"}, "servers", {"host", "port"}, "SET NULL", "CASCADE"},
      {{"ntf_host", "ntf_port"}, "ntf_servers", {}, "RESTRICT", "CASCADE"}},
     {},
     {{"idx_ntf_subscriptions_qmp_host_qmp_port", false, {"qmp_host", "qmp_port"}},
      {"idx_ntf_subscriptions_ntf_host_ntf_port", false, {"ntf_host", "ntf_port"}}}},
    {"qftp_servers", false, false,
     {{"qftp_server_id", "INTEGER", false, {}, 1},
      {"qftp_host", "TEXT", true, {}, 0},
      {"qftp_port", "TEXT", true, {}, 0},
      {"qftp_key_hash", "BLOB", true, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {},
     {{"qftp_host", "qftp_port", "qftp_key_hash"}},
     {}},
    {"rcv_files", false, false,
     {{"rcv_file_id", "INTEGER", false, {}, 1},
      {"rcv_file_entity_id", "BLOB", true, {}, 0},
      {"user_id", "INTEGER", true, {}, 0},
      {"size", "INTEGER", true, {}, 0},
      {"digest", "BLOB", true, {}, 0},
      {"key", "BLOB", true, {}, 0},
      {"nonce", "BLOB", true, {}, 0},
      {"chunk_size", "INTEGER", true, {}, 0},
      {"prefix_path", "TEXT", true, {}, 0},
      {"tmp_path", "TEXT", false, {}, 0},
      {"save_path", "TEXT", true, {}, 0},
      {"status", "TEXT", true, {}, 0},
      {"deleted", "INTEGER", true, "0", 0},
      {"error", "TEXT", false, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0},
      {"save_file_key", "BLOB", false, {}, 0},
      {"save_file_nonce", "BLOB", false, {}, 0},
      {"failed", "INTEGER", false, "0", 0},
      {"redirect_id", "INTEGER", false, {}, 0},
      {"redirect_entity_id", "BLOB", false, {}, 0},
      {"redirect_size", "INTEGER", false, {}, 0},
      {"redirect_digest", "BLOB", false, {}, 0},
      {"approved_relays", "INTEGER", true, "0", 0}},
     {},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"redirect_id"}, "rcv_files", {}, "SET NULL", "NO ACTION"}},
     {{"rcv_file_entity_id"}},
     {{"idx_rcv_files_user_id", false, {"user_id"}},
      {"idx_rcv_files_status_created_at", false, {"status", "created_at"}},
      {"idx_rcv_files_redirect_id", false, {"redirect_id"}}}},
    {"rcv_file_chunks", false, false,
     {{"rcv_file_chunk_id", "INTEGER", false, {}, 1},
      {"rcv_file_id", "INTEGER", true, {}, 0},
      {"chunk_no", "INTEGER", true, {}, 0},
      {"chunk_size", "INTEGER", true, {}, 0},
      {"digest", "BLOB", true, {}, 0},
      {"tmp_path", "TEXT", false, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {{{"rcv_file_id"}, "rcv_files", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_rcv_file_chunks_rcv_file_id", false, {"rcv_file_id"}}}},
    {"rcv_file_chunk_replicas", false, false,
     {{"rcv_file_chunk_replica_id", "INTEGER", false, {}, 1},
      {"rcv_file_chunk_id", "INTEGER", true, {}, 0},
      {"replica_number", "INTEGER", true, {}, 0},
      {"qftp_server_id", "INTEGER", true, {}, 0},
      {"replica_id", "BLOB", true, {}, 0},
      {"replica_key", "BLOB", true, {}, 0},
      {"received", "INTEGER", true, "0", 0},
      {"delay", "INTEGER", false, {}, 0},
      {"retries", "INTEGER", true, "0", 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {{{"rcv_file_chunk_id"}, "rcv_file_chunks", {}, "CASCADE", "NO ACTION"},
      {{"qftp_server_id"}, "qftp_servers", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_rcv_file_chunk_replicas_qftp_server_id", false, {"qftp_server_id"}},
      {"idx_rcv_file_chunk_replicas_rcv_file_chunk_id", false, {"rcv_file_chunk_id"}},
      {"idx_rcv_file_chunk_replicas_pending", false, {"received", "replica_number"}}}},
    {"snd_files", false, false,
     {{"snd_file_id", "INTEGER", false, {}, 1},
      {"snd_file_entity_id", "BLOB", true, {}, 0},
      {"user_id", "INTEGER", true, {}, 0},
      {"num_recipients", "INTEGER", true, {}, 0},
      {"digest", "BLOB", false, {}, 0},
      {"key", "BLOB", true, {}, 0},
      {"nonce", "BLOB", true, {}, 0},
      {"path", "TEXT", true, {}, 0},
      {"prefix_path", "TEXT", false, {}, 0},
      {"status", "TEXT", true, {}, 0},
      {"deleted", "INTEGER", true, "0", 0},
      {"error", "TEXT", false, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0},
      {"src_file_key", "BLOB", false, {}, 0},
      {"src_file_nonce", "BLOB", false, {}, 0},
      {"failed", "INTEGER", false, "0", 0},
      {"redirect_size", "INTEGER", false, {}, 0},
      {"redirect_digest", "BLOB", false, {}, 0}},
     {},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_snd_files_user_id", false, {"user_id"}},
      {"idx_snd_files_snd_file_entity_id", false, {"snd_file_entity_id"}},
      {"idx_snd_files_status_created_at", false, {"status", "created_at"}}}},
    {"snd_file_chunks", false, false,
     {{"snd_file_chunk_id", "INTEGER", false, {}, 1},
      {"snd_file_id", "INTEGER", true, {}, 0},
      {"chunk_no", "INTEGER", true, {}, 0},
      {"chunk_offset", "INTEGER", true, {}, 0},
      {"chunk_size", "INTEGER", true, {}, 0},
      {"digest", "BLOB", true, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {{{"snd_file_id"}, "snd_files", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_snd_file_chunks_snd_file_id", false, {"snd_file_id"}}}},
    {"snd_file_chunk_replicas", false, false,
     {{"snd_file_chunk_replica_id", "INTEGER", false, {}, 1},
      {"snd_file_chunk_id", "INTEGER", true, {}, 0},
      {"replica_number", "INTEGER", true, {}, 0},
      {"qftp_server_id", "INTEGER", true, {}, 0},
      {"replica_id", "BLOB", true, {}, 0},
      {"replica_key", "BLOB", true, {}, 0},
      {"replica_status", "TEXT", true, {}, 0},
      {"delay", "INTEGER", false, {}, 0},
      {"retries", "INTEGER", true, "0", 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {{{"snd_file_chunk_id"}, "snd_file_chunks", {}, "CASCADE", "NO ACTION"},
      {{"qftp_server_id"}, "qftp_servers", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_snd_file_chunk_replicas_qftp_server_id", false, {"qftp_server_id"}},
      {"idx_snd_file_chunk_replicas_snd_file_chunk_id", false, {"snd_file_chunk_id"}},
      {"idx_snd_file_chunk_replicas_pending", false, {"replica_status", "replica_number"}}}},
    {"snd_file_chunk_replica_recipients", false, false,
     {{"snd_file_chunk_replica_recipient_id", "INTEGER", false, {}, 1},
      {"snd_file_chunk_replica_id", "INTEGER", true, {}, 0},
      {"rcv_replica_id", "BLOB", true, {}, 0},
      {"rcv_replica_key", "BLOB", true, {}, 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {{{"snd_file_chunk_replica_id"}, "snd_file_chunk_replicas", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_snd_file_chunk_replica_recipients_snd_file_chunk_replica_id", false, {"snd_file_chunk_replica_id"}}}},
    {"deleted_snd_chunk_replicas", false, false,
     {{"deleted_snd_chunk_replica_id", "INTEGER", false, {}, 1},
      {"user_id", "INTEGER", true, {}, 0},
      {"qftp_server_id", "INTEGER", true, {}, 0},
      {"replica_id", "BLOB", true, {}, 0},
      {"replica_key", "BLOB", true, {}, 0},
      {"chunk_digest", "BLOB", true, {}, 0},
      {"delay", "INTEGER", false, {}, 0},
      {"retries", "INTEGER", true, "0", 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0},
      {"failed", "INTEGER", false, "0", 0}},
     {},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"qftp_server_id"}, "qftp_servers", {}, "CASCADE", "NO ACTION"}},
     {},
     {{"idx_deleted_snd_chunk_replicas_qftp_server_id", false, {"qftp_server_id"}},
      {"idx_deleted_snd_chunk_replicas_user_id", false, {"user_id"}},
      {"idx_deleted_snd_chunk_replicas_pending", false, {"created_at"}}}},
    {"servers_stats", false, false,
     {{"servers_stats_id", "INTEGER", false, {}, 1},
      {"servers_stats", "TEXT", false, {}, 0},
      {"started_at", "TEXT", true, "datetime('now')", 0},
      {"created_at", "TEXT", true, "datetime('now')", 0},
      {"updated_at", "TEXT", true, "datetime('now')", 0}},
     {},
     {},
     {},
     {}},
  };
  return tables;
}

// The migration list of the agent database, oldest first; the first 13 have
// no down script.
const std::vector<std::string> kMigrationNames = {
    "20220101_initial",
    "20220301_snd_queue_keys",
    "20220322_notifications",
    "20220607_v2",
    "m20220625_v2_ntf_mode",
    "m20220811_onion_hosts",
    "m20220817_connection_ntfs",
    "m20220905_commands",
    "m20220915_connection_queues",
    "m20230110_users",
    "m20230117_fkey_indexes",
    "m20230120_delete_errors",
    "m20230217_server_key_hash",
    "m20230223_files",
    "m20230320_retry_state",
    "m20230401_snd_files",
    "m20230510_files_pending_replicas_indexes",
    "m20230516_encrypted_rcv_message_hashes",
    "m20230531_switch_status",
    "m20230615_ratchet_sync",
    "m20230701_delivery_receipts",
    "m20230720_delete_expired_messages",
    "m20230722_indexes",
    "m20230814_indexes",
    "m20230829_crypto_files",
    "m20231222_command_created_at",
    "m20231225_failed_work_items",
    "m20240121_message_delivery_indexes",
    "m20240124_file_redirect",
    "m20240223_connections_wait_delivery",
    "m20240225_ratchet_kem",
    "m20240417_rcv_files_approved_relays",
    "m20240624_snd_secure",
    "m20240702_servers_stats",
    "m20240930_ntf_tokens_to_delete",
    "m20241007_rcv_queues_last_broker_ts",
    "m20241224_ratchet_e2e_snd_params",
    "m20250203_msg_bodies",
    "m20250322_short_links",
    "m20250702_conn_invitations_remove_cascade_delete",
    "m20251009_queue_to_subscribe",
    "m20251010_client_notices",
    "m20251230_strict_tables",
};
constexpr std::size_t kWithoutDown = 13;

// ---- reading the database -----------------------------------------------------------

std::string join(const std::vector<std::string>& items, std::string_view sep = ", ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

std::optional<std::string> optText(const DB::SQLData& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}
std::string text(const DB::SQLData& v) { return optText(v).value_or(std::string(DB::sqlTypeName(v))); }
std::int64_t number(const DB::SQLData& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
  ADD_FAILURE() << "expected an INTEGER, found " << DB::sqlTypeName(v);
  return -1;
}

// The SQL text with comments removed, upper-cased, whitespace collapsed and
// no space next to parentheses and commas, so that constraints can be found
// however the definition is laid out.
std::string normalized(std::string_view sql) {
  std::string out;
  bool space = false;
  auto put = [&](char c) {
    if (c == ' ') {
      space = true;
      return;
    }
    const bool tight = c == '(' || c == ')' || c == ',';
    if (space && !tight && !out.empty() && out.back() != '(' && out.back() != ',') out += ' ';
    space = false;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  };
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') {  // a string literal, kept as it is
      const std::size_t end = sql.find('\'', i + 1);
      const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      for (std::size_t j = i; j < stop; ++j) put(sql[j]);
      i = stop - 1;
    } else if (sql.substr(i, 2) == "--") {
      i = std::min(sql.find('\n', i), sql.size());
      put(' ');
    } else if (sql.substr(i, 2) == "/*") {
      i = std::min(sql.find("*/", i + 2) + 1, sql.size());
      put(' ');
    } else {
      put(std::isspace(static_cast<unsigned char>(c)) ? ' ' : c);
    }
  }
  return out;
}

std::size_t occurrences(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string describe(const ExpectedForeignKey& fk) {
  std::string s = "(" + join(fk.from) + ") -> " + fk.table;
  if (!fk.to.empty()) s += " (" + join(fk.to) + ")";
  return s + " ON DELETE " + fk.onDelete + " ON UPDATE " + fk.onUpdate;
}

// A new agent database in a temporary directory, opened with the program's
// migration list.
class AgentSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::path(::testing::TempDir()) / "agent_schema_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    startedAt_ = utcNow();
    std::istringstream in;
    std::ostringstream out;
    Console console{in, out, [](int status) { throw std::runtime_error("exit " + std::to_string(status)); }};
    const DBOpts opts{(dir_ / "x_agent.db").string(), {}, kit::Secret(std::string_view()), true, false,
                      DB::TQSlow{0}};
    const MigrationConfig config{MigrationConfirmation::MCYesUp, std::nullopt};
    auto opened = createDBStore(opts, App::appMigrations(), config, console);
    ASSERT_TRUE(opened.ok()) << migrationErrorJSON(opened.error());
    store_ = *opened;
    finishedAt_ = utcNow();
    EXPECT_EQ(out.str(), "");
  }
  void TearDown() override {
    if (store_) closeDBStore(*store_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::vector<DB::Row> rows(std::string_view sql, const DB::Params& params = {}) {
    return Common::withConnectionPriority(*store_, false, [&](DB::Connection& db) {
      return DB::query(db, sql, params, [](const DB::Row& r) { return r; });
    });
  }
  std::int64_t count(std::string_view sql, const DB::Params& params = {}) {
    const auto r = rows(sql, params);
    if (r.size() != 1 || r[0].size() != 1) {
      ADD_FAILURE() << "not one value: " << sql;
      return -1;
    }
    return number(r[0][0]);
  }
  // Runs a script in one transaction; committed when it all succeeds.
  void exec(std::string_view script) {
    Common::runStoreTransaction(*store_, false, [&](DB::Connection& db) { execSQL(db, script); });
  }
  // Runs a script in one transaction and gives SQLite's extended result code
  // of its failure (the transaction is rolled back), or SQLITE_OK when it
  // committed.
  int failure(std::string_view script) {
    try {
      exec(script);
      return SQLITE_OK;
    } catch (const DB::SQLError& e) {
      return e.error().extended_code();
    }
  }
  // SQLite's message for a script that fails, empty when it committed.
  // Deletes refused by ON DELETE RESTRICT and by a plain reference differ in
  // their extended codes but share the message.
  std::string failureMessage(std::string_view script) {
    try {
      exec(script);
      return "";
    } catch (const DB::SQLError& e) {
      return e.message();
    }
  }

  // Every difference between the database and the expected tables.
  std::vector<std::string> schemaDifferences();

  fs::path dir_;
  std::shared_ptr<DBStore> store_;
  std::string startedAt_, finishedAt_;  // UTC times, to the second, around the open
};

std::vector<std::string> AgentSchemaTest::schemaDifferences() {
  std::vector<std::string> diffs;
  std::map<std::string, std::string> sqlOf;
  for (const auto& r : rows("SELECT name, sql FROM sqlite_master WHERE type = 'table'")) sqlOf[text(r[0])] = text(r[1]);
  std::set<std::string> expectedNames = {"sqlite_sequence"};

  for (const ExpectedTable& t : expectedTables()) {
    expectedNames.insert(t.name);
    const std::string where = "table `" + t.name + "`: ";
    if (!sqlOf.count(t.name)) {
      diffs.push_back(where + "missing");
      continue;
    }
    const std::string sql = normalized(sqlOf[t.name]);

    const auto flags = rows("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?", {t.name});
    if (flags.size() == 1 && (number(flags[0][0]) != 0) != t.withoutRowid)
      diffs.push_back(where + (t.withoutRowid ? "should be WITHOUT ROWID" : "should not be WITHOUT ROWID"));
    if ((sql.find("AUTOINCREMENT") != std::string::npos) != t.autoincrement)
      diffs.push_back(where + (t.autoincrement ? "AUTOINCREMENT missing" : "unexpected AUTOINCREMENT"));

    // Columns: order first, then each column's attributes.
    std::vector<std::string> names, expectedColumns;
    std::map<std::string, ExpectedColumn> found;
    for (const auto& r : rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
                              {t.name})) {
      ExpectedColumn c{text(r[0]), text(r[1]), number(r[2]) != 0, optText(r[3]), static_cast<int>(number(r[4]))};
      names.push_back(c.name);
      found.emplace(c.name, c);
    }
    for (const ExpectedColumn& c : t.columns) expectedColumns.push_back(c.name);
    if (names != expectedColumns)
      diffs.push_back(where + "columns (" + join(names) + "), expected (" + join(expectedColumns) + ")");
    for (const ExpectedColumn& want : t.columns) {
      auto it = found.find(want.name);
      if (it == found.end()) continue;
      const ExpectedColumn& got = it->second;
      const std::string col = where + "column `" + want.name + "`: ";
      if (got.type != want.type) diffs.push_back(col + "type " + got.type + ", expected " + want.type);
      if (got.notNull != want.notNull)
        diffs.push_back(col + (want.notNull ? "should be NOT NULL" : "should not be NOT NULL"));
      if (got.dflt != want.dflt)
        diffs.push_back(col + "default " + got.dflt.value_or("none") + ", expected " + want.dflt.value_or("none"));
      if (got.pk != want.pk)
        diffs.push_back(col + "primary key position " + std::to_string(got.pk) + ", expected " +
                        std::to_string(want.pk));
    }

    // CHECK constraints: each one present, and no others.
    for (const std::string& check : t.checks)
      if (sql.find(normalized(check)) == std::string::npos) diffs.push_back(where + "missing " + check);
    if (occurrences(sql, "CHECK(") != t.checks.size())
      diffs.push_back(where + std::to_string(occurrences(sql, "CHECK(")) + " CHECK constraints, expected " +
                      std::to_string(t.checks.size()));

    // Foreign keys, as sets (SQLite numbers them in reverse order of declaration).
    std::map<std::int64_t, ExpectedForeignKey> byId;
    for (const auto& r : rows("SELECT id, \"table\", \"from\", \"to\", on_delete, on_update "
                              "FROM pragma_foreign_key_list(?) ORDER BY id, seq",
                              {t.name})) {
      ExpectedForeignKey& fk = byId[number(r[0])];
      fk.table = text(r[1]);
      fk.from.push_back(text(r[2]));
      if (auto to = optText(r[3])) fk.to.push_back(*to);
      fk.onDelete = text(r[4]);
      fk.onUpdate = text(r[5]);
    }
    std::multiset<std::string> gotFks, wantFks;
    for (const auto& [id, fk] : byId) gotFks.insert(describe(fk));
    std::size_t deferred = 0;
    for (const ExpectedForeignKey& fk : t.foreignKeys) {
      wantFks.insert(describe(fk));
      deferred += fk.deferred ? 1 : 0;
    }
    for (const std::string& fk : wantFks)
      if (!gotFks.count(fk)) diffs.push_back(where + "missing foreign key " + fk);
    for (const std::string& fk : gotFks)
      if (!wantFks.count(fk)) diffs.push_back(where + "unexpected foreign key " + fk);
    if (occurrences(sql, "DEFERRABLE INITIALLY DEFERRED") != deferred)
      diffs.push_back(where + std::to_string(occurrences(sql, "DEFERRABLE INITIALLY DEFERRED")) +
                      " deferred foreign keys, expected " + std::to_string(deferred));

    // Indexes: explicit ones by name, UNIQUE constraints by their columns.
    std::map<std::string, ExpectedIndex> explicitIndexes;
    std::multiset<std::string> gotUniques, wantUniques;
    for (const auto& r : rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)", {t.name})) {
      ExpectedIndex index{text(r[0]), number(r[1]) != 0, {}};
      for (const auto& c : rows("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {index.name}))
        index.columns.push_back(optText(c[0]).value_or("<expression>"));
      if (number(r[3]) != 0) diffs.push_back(where + "index `" + index.name + "` is partial");
      const std::string origin = text(r[2]);
      if (origin == "c") explicitIndexes.emplace(index.name, index);
      if (origin == "u") gotUniques.insert(join(index.columns));
    }
    for (const auto& u : t.uniques) wantUniques.insert(join(u));
    for (const std::string& u : wantUniques)
      if (!gotUniques.count(u)) diffs.push_back(where + "missing UNIQUE (" + u + ")");
    for (const std::string& u : gotUniques)
      if (!wantUniques.count(u)) diffs.push_back(where + "unexpected UNIQUE (" + u + ")");
    for (const ExpectedIndex& want : t.indexes) {
      auto it = explicitIndexes.find(want.name);
      if (it == explicitIndexes.end()) {
        diffs.push_back(where + "missing index `" + want.name + "`");
        continue;
      }
      if (it->second.unique != want.unique)
        diffs.push_back(where + "index `" + want.name + (want.unique ? "` should be UNIQUE" : "` should not be UNIQUE"));
      if (it->second.columns != want.columns)
        diffs.push_back(where + "index `" + want.name + "` on (" + join(it->second.columns) + "), expected (" +
                        join(want.columns) + ")");
      explicitIndexes.erase(it);
    }
    for (const auto& [name, index] : explicitIndexes) diffs.push_back(where + "unexpected index `" + name + "`");
  }
  for (const auto& [name, sql] : sqlOf)
    if (!expectedNames.count(name)) diffs.push_back("unexpected table `" + name + "`");
  return diffs;
}

// ---- the new database ---------------------------------------------------------------

TEST_F(AgentSchemaTest, NewDatabaseHasExactlyTheExpectedTablesAndIndexes) {
  const std::vector<std::string> diffs = schemaDifferences();
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << join(diffs, "\n");

  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 35);  // 33 + migrations + sequence
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%'"),
            54);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'sqlite_autoindex_%'"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
}

TEST_F(AgentSchemaTest, EveryTableIsStrictAndItsDefinitionSaysSo) {
  const auto tables = rows("SELECT m.name, m.sql, l.wr, l.strict FROM sqlite_master m "
                           "JOIN pragma_table_list l ON l.schema = 'main' AND l.name = m.name "
                           "WHERE m.type = 'table' AND m.name <> 'sqlite_sequence'");
  EXPECT_EQ(tables.size(), 34u);
  for (const auto& r : tables) {
    const std::string name = text(r[0]), sql = text(r[1]);
    SCOPED_TRACE(name);
    EXPECT_EQ(number(r[3]), 1);
    std::string lower = sql;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (number(r[2]) != 0) {
      EXPECT_THAT(sql, ::testing::EndsWith(", STRICT"));
      EXPECT_THAT(lower, ::testing::EndsWith(") without rowid, strict"));
    } else {
      EXPECT_THAT(sql, ::testing::EndsWith(") STRICT"));
    }
  }
}

TEST_F(AgentSchemaTest, MigrationsTableRecordsEveryMigrationWithTheProgramsDownScripts) {
  const std::vector<Migration>& app = App::appMigrations();
  ASSERT_EQ(app.size(), kMigrationNames.size());
  for (std::size_t i = 0; i < app.size(); ++i) {
    SCOPED_TRACE(kMigrationNames[i]);
    EXPECT_EQ(app[i].name, kMigrationNames[i]);
    EXPECT_FALSE(app[i].up.empty());
    EXPECT_EQ(app[i].down.has_value(), i >= kWithoutDown);
    if (app[i].down) {
      EXPECT_FALSE(app[i].down->empty());
    }
  }

  const auto stored = rows("SELECT name, ts, down FROM migrations ORDER BY rowid");
  ASSERT_EQ(stored.size(), kMigrationNames.size());
  const std::regex tsForm(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d+)?)");
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(kMigrationNames[i]);
    EXPECT_EQ(text(stored[i][0]), kMigrationNames[i]);  // inserted oldest first
    const std::string ts = text(stored[i][1]);
    EXPECT_TRUE(std::regex_match(ts, tsForm)) << ts;
    EXPECT_GE(ts.substr(0, 19), startedAt_);
    EXPECT_LE(ts.substr(0, 19), finishedAt_);
    if (i < kWithoutDown) {
      EXPECT_TRUE(std::holds_alternative<DB::SQLNull>(stored[i][2]));
    } else {
      EXPECT_EQ(optText(stored[i][2]), app[i].down);
    }
  }
  std::vector<Migration> readBack;
  for (const Migration& m : app) readBack.push_back(Migration{m.name, "", m.down});
  EXPECT_EQ(Common::withConnectionPriority(*store_, false,
                                           [](DB::Connection& db) { return getCurrentMigrations(std::nullopt, db); }),
            readBack);
}

TEST_F(AgentSchemaTest, NewDatabaseHoldsOnlyTheStatisticsRow) {
  for (const auto& r : rows("SELECT name FROM sqlite_master WHERE type = 'table' "
                            "AND name NOT IN ('migrations', 'servers_stats')")) {
    const std::string table = text(r[0]);
    EXPECT_EQ(count("SELECT count(*) FROM \"" + table + "\""), 0) << table;
  }
  const auto stats = rows("SELECT servers_stats_id, servers_stats, started_at, created_at, updated_at "
                          "FROM servers_stats");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(number(stats[0][0]), 1);
  EXPECT_TRUE(std::holds_alternative<DB::SQLNull>(stats[0][1]));
  for (int i = 2; i < 5; ++i) {
    const std::string ts = text(stats[0][i]);
    EXPECT_TRUE(std::regex_match(ts, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << ts;
    EXPECT_GE(ts, startedAt_);
    EXPECT_LE(ts, finishedAt_);
  }
  // No first user: the new-database variant of the users migration ran.
  EXPECT_EQ(count("SELECT count(*) FROM users"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_sequence WHERE name = 'users'"), 0);
}

// ---- behaviour of the tables --------------------------------------------------------

// One relay server, one notification server and a short link on the relay.
constexpr std::string_view kServers = R"(
INSERT INTO users (user_id) VALUES (1);
INSERT INTO servers (host, port, key_hash) VALUES ('relay.example', '5223', x'aa');
INSERT INTO ntf_servers (ntf_host, ntf_port, ntf_key_hash) VALUES ('ntf.example', '443', x'bb');
INSERT INTO inv_short_links (host, port, link_id, link_key, snd_private_key)
  VALUES ('relay.example', '5223', x'01', x'02', x'03');
)";

// A connection of user 1 with a row in every table that hangs off it: @c is
// its id as a blob literal, @n a number that keeps its rows apart.
constexpr std::string_view kConnection = R"(
INSERT INTO connections (conn_id, conn_mode, user_id) VALUES (@c, 'INV', 1);
INSERT INTO rcv_queues (host, port, rcv_id, conn_id, rcv_private_key, rcv_dh_secret, e2e_priv_key, snd_id, status,
                        rcv_queue_id, rcv_primary)
  VALUES ('relay.example', '5223', @c, @c, x'01', x'02', x'03', @c, 'active', 1, 1);
INSERT INTO snd_queues (host, port, snd_id, conn_id, snd_private_key, e2e_dh_secret, status, snd_queue_id, snd_primary)
  VALUES ('relay.example', '5223', @c, @c, x'01', x'02', 'active', 1, 1);
INSERT INTO conn_confirmations (confirmation_id, conn_id, e2e_snd_pub_key, sender_key, ratchet_state,
                                sender_conn_info, accepted)
  VALUES (@c, @c, x'01', x'02', x'03', x'04', 0);
INSERT INTO conn_invitations (invitation_id, contact_conn_id, cr_invitation, recipient_conn_info)
  VALUES (@c, @c, x'01', x'02');
INSERT INTO commands (conn_id, host, port, corr_id, command_tag, command)
  VALUES (@c, 'relay.example', '5223', x'01', x'02', x'03');
INSERT INTO messages (conn_id, internal_id, internal_ts, internal_rcv_id, msg_type)
  VALUES (@c, 1, datetime('now'), 1, x'01');
INSERT INTO rcv_messages (conn_id, internal_rcv_id, internal_id, external_snd_id, broker_id, broker_ts,
                          internal_hash, external_prev_snd_hash, integrity, rcv_queue_id)
  VALUES (@c, 1, 1, 1, x'01', datetime('now'), x'02', x'03', x'04', 1);
INSERT INTO snd_message_bodies (snd_message_body_id, agent_msg) VALUES (@n, x'0a');
INSERT INTO messages (conn_id, internal_id, internal_ts, internal_snd_id, msg_type)
  VALUES (@c, 2, datetime('now'), 1, x'01');
INSERT INTO snd_messages (conn_id, internal_snd_id, internal_id, internal_hash, snd_message_body_id)
  VALUES (@c, 1, 2, x'01', @n);
INSERT INTO snd_message_deliveries (conn_id, snd_queue_id, internal_id) VALUES (@c, 1, 2);
INSERT INTO ratchets (conn_id) VALUES (@c);
INSERT INTO skipped_messages (conn_id, header_key, msg_n, msg_key) VALUES (@c, x'01', 1, x'02');
INSERT INTO encrypted_rcv_message_hashes (conn_id, hash) VALUES (@c, x'01');
INSERT INTO processed_ratchet_key_hashes (conn_id, hash) VALUES (@c, x'01');
INSERT INTO ntf_subscriptions (conn_id, qmp_host, qmp_port, ntf_host, ntf_port, ntf_sub_status)
  VALUES (@c, 'relay.example', '5223', 'ntf.example', '443', 'new');
)";

constexpr std::string_view kForeignKeyFailed = "FOREIGN KEY constraint failed";

std::string substitute(std::string_view templ, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out(templ);
  for (const auto& [key, value] : values)
    for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
      out.replace(at, key.size(), value);
  return out;
}

std::string connection(std::string_view id, int n) {
  return substitute(kConnection, {{"@c", "x'" + std::string(id) + "'"}, {"@n", std::to_string(n)}});
}

class AgentTablesTest : public AgentSchemaTest {
 protected:
  void SetUp() override {
    AgentSchemaTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_THROW(exec(std::string(kServers) + connection("c1", 1) + connection("c2", 2)));
  }
};

TEST_F(AgentTablesTest, ServerAddressChangesCascadeAndReferencedServersStay) {
  ASSERT_NO_THROW(exec("UPDATE servers SET host = 'relay.example,relay.onion' WHERE host = 'relay.example'"));
  for (const std::string column : {"rcv_queues.host", "snd_queues.host", "commands.host", "inv_short_links.host",
                                    "ntf_subscriptions.qmp_host"}) {
    SCOPED_TRACE(column);
    const std::string table = column.substr(0, column.find('.')), col = column.substr(column.find('.') + 1);
    EXPECT_EQ(count("SELECT count(*) FROM " + table + " WHERE " + col + " = 'relay.example,relay.onion'"),
              table == "inv_short_links" ? 1 : 2);
    EXPECT_EQ(count("SELECT count(*) FROM " + table + " WHERE " + col + " = 'relay.example'"), 0);
  }

  // A server that one queue, command or short link names cannot be deleted;
  // one that only a notification subscription names can, and the
  // subscription loses its server.
  const std::string server = "INSERT INTO servers (host, port, key_hash) VALUES ('solo.example', '1', x'01');\n";
  const std::string drop = "\nDELETE FROM servers WHERE host = 'solo.example';";
  const std::vector<std::pair<std::string, std::string>> referencedBy = {
      {"receiving queue",
       "INSERT INTO rcv_queues (host, port, rcv_id, conn_id, rcv_private_key, rcv_dh_secret, e2e_priv_key, snd_id, "
       "status, rcv_queue_id, rcv_primary) VALUES ('solo.example', '1', x'09', x'c1', x'01', x'02', x'03', x'09', "
       "'active', 9, 0);"},
      {"sending queue",
       "INSERT INTO snd_queues (host, port, snd_id, conn_id, snd_private_key, e2e_dh_secret, status, snd_queue_id, "
       "snd_primary) VALUES ('solo.example', '1', x'09', x'c1', x'01', x'02', 'active', 9, 0);"},
      {"command",
       "INSERT INTO commands (conn_id, host, port, corr_id, command_tag, command) "
       "VALUES (x'c1', 'solo.example', '1', x'01', x'02', x'03');"},
      {"short link",
       "INSERT INTO inv_short_links (host, port, link_id, link_key, snd_private_key) "
       "VALUES ('solo.example', '1', x'09', x'02', x'03');"},
  };
  for (const auto& [label, insert] : referencedBy) {
    SCOPED_TRACE(label);
    EXPECT_EQ(failureMessage(server + insert + drop), kForeignKeyFailed);
  }
  EXPECT_EQ(count("SELECT count(*) FROM servers WHERE host = 'solo.example'"), 0);  // all rolled back

  EXPECT_EQ(failureMessage("DELETE FROM servers"), kForeignKeyFailed);
  ASSERT_NO_THROW(exec("DELETE FROM inv_short_links; DELETE FROM commands; DELETE FROM snd_queues;"
                       "DELETE FROM rcv_queues; DELETE FROM servers;"));
  EXPECT_EQ(count("SELECT count(*) FROM ntf_subscriptions WHERE qmp_host IS NULL AND qmp_port IS NULL"), 2);
  EXPECT_EQ(failureMessage("DELETE FROM ntf_servers"), kForeignKeyFailed);
}

TEST_F(AgentTablesTest, DeletingAConnectionDeletesWhatHangsOffIt) {
  struct Rows {
    std::string table;
    std::int64_t perConnection;
  };
  const std::vector<Rows> owned = {
      {"rcv_queues", 1}, {"snd_queues", 1}, {"conn_confirmations", 1}, {"commands", 1},
      {"messages", 2}, {"rcv_messages", 1}, {"snd_messages", 1}, {"snd_message_deliveries", 1},
      {"ratchets", 1}, {"skipped_messages", 1}, {"encrypted_rcv_message_hashes", 1},
      {"processed_ratchet_key_hashes", 1},
  };
  auto rowsOf = [&](const std::string& table, const char* conn) {
    return count("SELECT count(*) FROM " + table + " WHERE conn_id = " + conn);
  };
  for (const Rows& r : owned) ASSERT_EQ(rowsOf(r.table, "x'c1'"), r.perConnection) << r.table;

  ASSERT_NO_THROW(exec("DELETE FROM connections WHERE conn_id = x'c1'"));
  for (const Rows& r : owned) {
    SCOPED_TRACE(r.table);
    EXPECT_EQ(rowsOf(r.table, "x'c1'"), 0);
    EXPECT_EQ(rowsOf(r.table, "x'c2'"), r.perConnection);
  }
  // The invitation received through the deleted address stays, without it;
  // the notification subscription stays as it was.
  EXPECT_EQ(count("SELECT count(*) FROM conn_invitations WHERE invitation_id = x'c1' AND contact_conn_id IS NULL"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM conn_invitations WHERE contact_conn_id = x'c2'"), 1);
  EXPECT_EQ(rowsOf("ntf_subscriptions", "x'c1'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM snd_message_bodies"), 2);
}

TEST_F(AgentTablesTest, MessagePartsAndTheirMessagesReferenceEachOther) {
  const std::string rcvMessage =
      "INSERT INTO messages (conn_id, internal_id, internal_ts, internal_rcv_id, msg_type) "
      "VALUES (x'c1', @id, datetime('now'), @id, x'01');\n";
  const std::string rcvPart =
      "INSERT INTO rcv_messages (conn_id, internal_rcv_id, internal_id, external_snd_id, broker_id, broker_ts, "
      "internal_hash, external_prev_snd_hash, integrity, rcv_queue_id) "
      "VALUES (x'c1', @id, @id, @id, x'01', datetime('now'), x'02', x'03', x'04', 1);\n";
  const std::string sndMessage =
      "INSERT INTO messages (conn_id, internal_id, internal_ts, internal_snd_id, msg_type) "
      "VALUES (x'c1', @id, datetime('now'), @id, x'01');\n";
  const std::string sndPart =
      "INSERT INTO snd_messages (conn_id, internal_snd_id, internal_id, internal_hash) VALUES (x'c1', @id, @id, x'01');\n";
  const std::string delivery =
      "INSERT INTO snd_message_deliveries (conn_id, snd_queue_id, internal_id) VALUES (x'c1', 1, @id);\n";
  struct Case {
    std::string label;
    std::string script;
    int result;
  };
  const std::vector<Case> cases = {
      {"message, then its received part", rcvMessage + rcvPart, SQLITE_OK},
      {"message naming a received part that never comes", rcvMessage, SQLITE_CONSTRAINT_FOREIGNKEY},
      {"received part before its message", rcvPart + rcvMessage, SQLITE_CONSTRAINT_FOREIGNKEY},
      {"message naming a sent part that never comes", sndMessage, SQLITE_CONSTRAINT_FOREIGNKEY},
      {"delivery before its message and sent part", delivery + sndMessage + sndPart, SQLITE_OK},
      {"delivery of a message that never comes", delivery, SQLITE_CONSTRAINT_FOREIGNKEY},
  };
  int id = 10;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    const std::string n = std::to_string(++id);
    EXPECT_EQ(failure(substitute(tc.script, {{"@id", n}})), tc.result);
    // A failed transaction leaves nothing behind.
    EXPECT_EQ(count("SELECT count(*) FROM messages WHERE conn_id = x'c1' AND internal_id = " + n),
              tc.result == SQLITE_OK ? 1 : 0);
  }

  // Deleting a body leaves the sent message without one.
  ASSERT_NO_THROW(exec("DELETE FROM snd_message_bodies WHERE snd_message_body_id = 1"));
  EXPECT_EQ(count("SELECT count(*) FROM snd_messages WHERE conn_id = x'c1' AND snd_message_body_id IS NULL"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM snd_messages WHERE conn_id = x'c2' AND snd_message_body_id = 2"), 1);

  // Deleting a sent part deletes its message and the message's deliveries;
  // deleting a message deletes its received part.
  ASSERT_NO_THROW(exec("DELETE FROM snd_messages WHERE conn_id = x'c1' AND internal_snd_id = 1;"
                       "DELETE FROM messages WHERE conn_id = x'c1' AND internal_id = 1;"));
  EXPECT_EQ(count("SELECT count(*) FROM messages WHERE conn_id = x'c1' AND internal_id IN (1, 2)"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM snd_message_deliveries WHERE conn_id = x'c1' AND internal_id = 2"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM rcv_messages WHERE conn_id = x'c1' AND internal_rcv_id = 1"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM snd_message_deliveries WHERE conn_id = x'c1'"), 1);  // the one added above
  EXPECT_EQ(count("SELECT count(*) FROM messages WHERE conn_id = x'c2'"), 2);
}

TEST_F(AgentTablesTest, ConstraintsRefuseWhatTheColumnsMayNotHold) {
  const std::string rcvQueue =
      "INSERT INTO rcv_queues (host, port, rcv_id, conn_id, rcv_private_key, rcv_dh_secret, e2e_priv_key, snd_id, "
      "status, rcv_queue_id, rcv_primary) VALUES ('relay.example', '5223', @id, x'c1', x'01', x'02', x'03', @id, "
      "'new', @q, 0);";
  const std::string rcvFile =
      "INSERT INTO rcv_files (rcv_file_entity_id, user_id, size, digest, key, nonce, chunk_size, prefix_path, "
      "save_path, status) VALUES (x'e1', 1, 10, x'01', x'02', x'03', 10, '/p', '/s', 'received');";
  const std::string sndFile =
      "INSERT INTO snd_files (snd_file_entity_id, user_id, num_recipients, key, nonce, path, status) "
      "VALUES (x'e1', 1, 1, x'01', x'02', '/f', 'new');";
  struct Case {
    std::string label;
    std::string script;
    int result;
  };
  const std::vector<Case> cases = {
      {"second queue with the connection's queue id",
       substitute(rcvQueue, {{"@id", "x'f1'"}, {"@q", "1"}}), SQLITE_CONSTRAINT_UNIQUE},
      {"second queue with a new queue id", substitute(rcvQueue, {{"@id", "x'f2'"}, {"@q", "2"}}), SQLITE_OK},
      {"text in an INTEGER column",
       "INSERT INTO connections (conn_id, conn_mode, user_id, last_internal_msg_id) VALUES (x'c9', 'INV', 1, 'many')",
       SQLITE_CONSTRAINT_DATATYPE},
      {"text in a BLOB column",
       "INSERT INTO ntf_tokens (provider, device_token, ntf_host, ntf_port, tkn_pub_key, tkn_priv_key, "
       "tkn_pub_dh_key, tkn_priv_dh_key, tkn_status) "
       "VALUES ('apns', 'abcdef', 'ntf.example', '443', x'01', x'02', x'03', x'04', 'new')",
       SQLITE_CONSTRAINT_DATATYPE},
      {"token with a BLOB device token",
       "INSERT INTO ntf_tokens (provider, device_token, ntf_host, ntf_port, tkn_pub_key, tkn_priv_key, "
       "tkn_pub_dh_key, tkn_priv_dh_key, tkn_status) "
       "VALUES ('apns', x'abcdef', 'ntf.example', '443', x'01', x'02', x'03', x'04', 'new')",
       SQLITE_OK},
      {"connection without a user", "INSERT INTO connections (conn_id, conn_mode) VALUES (x'c9', 'INV')",
       SQLITE_CONSTRAINT_CHECK},
      {"connection of a missing user", "INSERT INTO connections (conn_id, conn_mode, user_id) VALUES (x'c9', 'INV', 7)",
       SQLITE_CONSTRAINT_FOREIGNKEY},
      {"confirmation without a sender key",
       "INSERT INTO conn_confirmations (confirmation_id, conn_id, e2e_snd_pub_key, ratchet_state, sender_conn_info, "
       "accepted) VALUES (x'09', x'c1', x'01', x'02', x'03', 0)",
       SQLITE_OK},
      {"invitation without an address connection",
       "INSERT INTO conn_invitations (invitation_id, cr_invitation, recipient_conn_info) VALUES (x'09', x'01', x'02')",
       SQLITE_OK},
      {"two received files with one entity id", rcvFile + rcvFile, SQLITE_CONSTRAINT_UNIQUE},
      {"two sent files with one entity id", sndFile + sndFile, SQLITE_OK},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    EXPECT_EQ(failure(tc.script), tc.result);
  }
  EXPECT_EQ(count("SELECT count(*) FROM rcv_queues WHERE conn_id = x'c1'"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM snd_files WHERE snd_file_entity_id = x'e1'"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM rcv_files"), 0);
}

// A user with a received and a sent file, each with a chunk and a replica on
// a file server of its own, a replica recipient, a replica waiting for
// deletion and a connection: @u is the user id and every other id.
constexpr std::string_view kUserFiles = R"(
INSERT OR IGNORE INTO users (user_id) VALUES (@u);
INSERT INTO connections (conn_id, conn_mode, user_id) VALUES (x'd@u', 'INV', @u);
INSERT INTO qftp_servers (qftp_server_id, qftp_host, qftp_port, qftp_key_hash) VALUES (@u, 'files@u.example', '443', x'01');
INSERT INTO rcv_files (rcv_file_id, rcv_file_entity_id, user_id, size, digest, key, nonce, chunk_size, prefix_path,
                       save_path, status)
  VALUES (@u, x'e@u', @u, 100, x'01', x'02', x'03', 100, '/p', '/s', 'received');
INSERT INTO rcv_file_chunks (rcv_file_chunk_id, rcv_file_id, chunk_no, chunk_size, digest) VALUES (@u, @u, 1, 100, x'01');
INSERT INTO rcv_file_chunk_replicas (rcv_file_chunk_replica_id, rcv_file_chunk_id, replica_number, qftp_server_id,
                                     replica_id, replica_key)
  VALUES (@u, @u, 1, @u, x'01', x'02');
INSERT INTO snd_files (snd_file_id, snd_file_entity_id, user_id, num_recipients, key, nonce, path, status)
  VALUES (@u, x'e@u', @u, 1, x'01', x'02', '/f', 'new');
INSERT INTO snd_file_chunks (snd_file_chunk_id, snd_file_id, chunk_no, chunk_offset, chunk_size, digest)
  VALUES (@u, @u, 1, 0, 100, x'01');
INSERT INTO snd_file_chunk_replicas (snd_file_chunk_replica_id, snd_file_chunk_id, replica_number, qftp_server_id,
                                     replica_id, replica_key, replica_status)
  VALUES (@u, @u, 1, @u, x'01', x'02', 'created');
INSERT INTO snd_file_chunk_replica_recipients (snd_file_chunk_replica_recipient_id, snd_file_chunk_replica_id,
                                               rcv_replica_id, rcv_replica_key)
  VALUES (@u, @u, x'01', x'02');
INSERT INTO deleted_snd_chunk_replicas (deleted_snd_chunk_replica_id, user_id, qftp_server_id, replica_id,
                                        replica_key, chunk_digest)
  VALUES (@u, @u, @u, x'01', x'02', x'03');
)";

TEST_F(AgentTablesTest, DeletingAUserOrAFileServerDeletesTheirFileRows) {
  for (int u : {1, 2}) ASSERT_NO_THROW(exec(substitute(kUserFiles, {{"@u", std::to_string(u)}})));
  struct Rows {
    std::string table, id;
    bool onServer;  // a replica row, deleted with its file server
  };
  const std::vector<Rows> owned = {
      {"connections", "conn_id = x'd@u'", false},
      {"rcv_files", "rcv_file_id = @u", false},
      {"rcv_file_chunks", "rcv_file_chunk_id = @u", false},
      {"rcv_file_chunk_replicas", "rcv_file_chunk_replica_id = @u", true},
      {"snd_files", "snd_file_id = @u", false},
      {"snd_file_chunks", "snd_file_chunk_id = @u", false},
      {"snd_file_chunk_replicas", "snd_file_chunk_replica_id = @u", true},
      {"snd_file_chunk_replica_recipients", "snd_file_chunk_replica_recipient_id = @u", true},
      {"deleted_snd_chunk_replicas", "deleted_snd_chunk_replica_id = @u", true},
  };
  auto rowsOf = [&](const Rows& r, int u) {
    return count(substitute("SELECT count(*) FROM " + r.table + " WHERE " + r.id, {{"@u", std::to_string(u)}}));
  };
  for (const Rows& r : owned) ASSERT_EQ(rowsOf(r, 2), 1) << r.table;

  ASSERT_NO_THROW(exec("DELETE FROM users WHERE user_id = 2"));
  for (const Rows& r : owned) {
    SCOPED_TRACE(r.table);
    EXPECT_EQ(rowsOf(r, 2), 0);
    EXPECT_EQ(rowsOf(r, 1), 1);
  }

  ASSERT_NO_THROW(exec("DELETE FROM qftp_servers WHERE qftp_server_id = 1"));
  for (const Rows& r : owned) {
    SCOPED_TRACE(r.table);
    EXPECT_EQ(rowsOf(r, 1), r.onServer ? 0 : 1);
  }
}

}  // namespace
}  // namespace Quillnet::Messaging::Agent::Store::SQLite
