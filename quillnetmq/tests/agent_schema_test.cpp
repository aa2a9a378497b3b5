// The schema of a new agent database, compared with the expected tables,
// columns, keys and indexes, and the behaviour of its constraints: cascades,
// refused deletes, deferred message references, unique indexes and STRICT
// typing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/App.h"
#include "Quillnet/Messaging/Agent/Store/Testing/MigrationFixture.h"
#include "Quillnet/Messaging/Agent/Store/Testing/Schema.h"

namespace Quillnet::Messaging::Agent::Store::SQLite {
namespace {

using namespace Migrations;
using namespace Testing;

// ---- the expected schema ------------------------------------------------------------

// Columns in stored order. A primary-key column of a WITHOUT ROWID table is
// NOT NULL whether declared so or not; an INTEGER PRIMARY KEY of a rowid table
// is not marked NOT NULL.
const std::vector<ExpectedTable>& expectedTables() {
  static const std::vector<ExpectedTable> tables = {
    {"servers", true, false,
     {{"host", "TEXT", kNotNull, {}, 1},
      {"port", "TEXT", kNotNull, {}, 2},
      {"key_hash", "BLOB", kNotNull, {}, 0}},
     {},
     {},
     0,
     {}},
    {"users", false, true,
     {{"user_id", "INTEGER", kNullable, {}, 1},
      {"deleted", "INTEGER", kCheckNotNull, "0", 0}},
     {},
     {},
     0,
     {}},
    {"connections", true, false,
     {{"conn_id", "BLOB", kNotNull, {}, 1},
      {"conn_mode", "TEXT", kNotNull, {}, 0},
      {"last_internal_msg_id", "INTEGER", kNotNull, "0", 0},
      {"last_internal_rcv_msg_id", "INTEGER", kNotNull, "0", 0},
      {"last_internal_snd_msg_id", "INTEGER", kNotNull, "0", 0},
      {"last_external_snd_msg_id", "INTEGER", kNotNull, "0", 0},
      {"last_rcv_msg_hash", "BLOB", kNotNull, "x''", 0},
      {"last_snd_msg_hash", "BLOB", kNotNull, "x''", 0},
      {"qmp_agent_version", "INTEGER", kNotNull, "1", 0},
      {"duplex_handshake", "INTEGER", kNullable, "0", 0},
      {"enable_ntfs", "INTEGER", kNullable, {}, 0},
      {"deleted", "INTEGER", kCheckNotNull, "0", 0},
      {"user_id", "INTEGER", kCheckNotNull, {}, 0},
      {"ratchet_sync_state", "TEXT", kNotNull, "'ok'", 0},
      {"deleted_at_wait_delivery", "TEXT", kNullable, {}, 0},
      {"pq_support", "INTEGER", kNotNull, "0", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_connections_user", false, {"user_id"}}}},
    {"rcv_queues", true, false,
     {{"host", "TEXT", kNotNull, {}, 1},
      {"port", "TEXT", kNotNull, {}, 2},
      {"rcv_id", "BLOB", kNotNull, {}, 3},
      {"conn_id", "BLOB", kNotNull, {}, 0},
      {"rcv_private_key", "BLOB", kNotNull, {}, 0},
      {"rcv_dh_secret", "BLOB", kNotNull, {}, 0},
      {"e2e_priv_key", "BLOB", kNotNull, {}, 0},
      {"e2e_dh_secret", "BLOB", kNullable, {}, 0},
      {"snd_id", "BLOB", kNotNull, {}, 0},
      {"snd_key", "BLOB", kNullable, {}, 0},
      {"status", "TEXT", kNotNull, {}, 0},
      {"qmp_server_version", "INTEGER", kNotNull, "1", 0},
      {"qmp_client_version", "INTEGER", kNullable, {}, 0},
      {"ntf_public_key", "BLOB", kNullable, {}, 0},
      {"ntf_private_key", "BLOB", kNullable, {}, 0},
      {"ntf_id", "BLOB", kNullable, {}, 0},
      {"rcv_ntf_dh_secret", "BLOB", kNullable, {}, 0},
      {"rcv_queue_id", "INTEGER", kCheckNotNull, {}, 0},
      {"rcv_primary", "INTEGER", kCheckNotNull, {}, 0},
      {"replace_rcv_queue_id", "INTEGER", kNullable, {}, 0},
      {"delete_errors", "INTEGER", kCheckNotNull, "0", 0},
      {"server_key_hash", "BLOB", kNullable, {}, 0},
      {"switch_status", "TEXT", kNullable, {}, 0},
      {"deleted", "INTEGER", kNotNull, "0", 0},
      {"last_broker_ts", "TEXT", kNullable, {}, 0},
      {"link_id", "BLOB", kNullable, {}, 0},
      {"link_key", "BLOB", kNullable, {}, 0},
      {"link_priv_sig_key", "BLOB", kNullable, {}, 0},
      {"link_enc_fixed_data", "BLOB", kNullable, {}, 0},
      {"queue_mode", "TEXT", kNullable, {}, 0},
      {"to_subscribe", "INTEGER", kNotNull, "0", 0},
      {"client_notice_id", "INTEGER", kNullable, {}, 0}},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"client_notice_id"}, "client_notices", {}, "SET NULL", "RESTRICT"},
      {{"host", "port"}, "servers", {}, "RESTRICT", "CASCADE"}},
     {{"host", "port", "snd_id"}},
     0,
     {{"idx_rcv_queues_ntf", true, {"host", "port", "ntf_id"}},
      {"idx_rcv_queue_id", true, {"conn_id", "rcv_queue_id"}},
      {"idx_rcv_queues_link_id", true, {"host", "port", "link_id"}},
      {"idx_rcv_queues_to_subscribe", false, {"to_subscribe"}},
      {"idx_rcv_queues_client_notice_id", false, {"client_notice_id"}}}},
    {"snd_queues", true, false,
     {{"host", "TEXT", kNotNull, {}, 1},
      {"port", "TEXT", kNotNull, {}, 2},
      {"snd_id", "BLOB", kNotNull, {}, 3},
      {"conn_id", "BLOB", kNotNull, {}, 0},
      {"snd_private_key", "BLOB", kNotNull, {}, 0},
      {"e2e_dh_secret", "BLOB", kNotNull, {}, 0},
      {"status", "TEXT", kNotNull, {}, 0},
      {"qmp_server_version", "INTEGER", kNotNull, "1", 0},
      {"qmp_client_version", "INTEGER", kNotNull, "1", 0},
      {"snd_public_key", "BLOB", kNullable, {}, 0},
      {"e2e_pub_key", "BLOB", kNullable, {}, 0},
      {"snd_queue_id", "INTEGER", kCheckNotNull, {}, 0},
      {"snd_primary", "INTEGER", kCheckNotNull, {}, 0},
      {"replace_snd_queue_id", "INTEGER", kNullable, {}, 0},
      {"server_key_hash", "BLOB", kNullable, {}, 0},
      {"switch_status", "TEXT", kNullable, {}, 0},
      {"queue_mode", "TEXT", kNullable, {}, 0}},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"host", "port"}, "servers", {}, "RESTRICT", "CASCADE"}},
     {},
     0,
     {{"idx_snd_queue_id", true, {"conn_id", "snd_queue_id"}},
      {"idx_snd_queues_host_port", false, {"host", "port"}}}},
    {"conn_confirmations", true, false,
     {{"confirmation_id", "BLOB", kNotNull, {}, 1},
      {"conn_id", "BLOB", kNotNull, {}, 0},
      {"e2e_snd_pub_key", "BLOB", kNotNull, {}, 0},
      {"sender_key", "BLOB", kNullable, {}, 0},
      {"ratchet_state", "BLOB", kNotNull, {}, 0},
      {"sender_conn_info", "BLOB", kNotNull, {}, 0},
      {"accepted", "INTEGER", kNotNull, {}, 0},
      {"own_conn_info", "BLOB", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"qmp_reply_queues", "BLOB", kNullable, {}, 0},
      {"qmp_client_version", "INTEGER", kNullable, {}, 0}},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_conn_confirmations_conn_id", false, {"conn_id"}}}},
    {"conn_invitations", true, false,
     {{"invitation_id", "BLOB", kNotNull, {}, 1},
      {"contact_conn_id", "BLOB", kNullable, {}, 0},
      {"cr_invitation", "BLOB", kNotNull, {}, 0},
      {"recipient_conn_info", "BLOB", kNotNull, {}, 0},
      {"accepted", "INTEGER", kNotNull, "0", 0},
      {"own_conn_info", "BLOB", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"contact_conn_id"}, "connections", {}, "SET NULL", "NO ACTION"}},
     {},
     0,
     {{"idx_conn_invitations_contact_conn_id", false, {"contact_conn_id"}}}},
    {"commands", false, false,
     {{"command_id", "INTEGER", kNullable, {}, 1},
      {"conn_id", "BLOB", kNotNull, {}, 0},
      {"host", "TEXT", kNullable, {}, 0},
      {"port", "TEXT", kNullable, {}, 0},
      {"corr_id", "BLOB", kNotNull, {}, 0},
      {"command_tag", "BLOB", kNotNull, {}, 0},
      {"command", "BLOB", kNotNull, {}, 0},
      {"agent_version", "INTEGER", kNotNull, "1", 0},
      {"server_key_hash", "BLOB", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "'1970-01-01 00:00:00'", 0},
      {"failed", "INTEGER", kNullable, "0", 0}},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"host", "port"}, "servers", {}, "RESTRICT", "CASCADE"}},
     {},
     0,
     {{"idx_commands_conn_id", false, {"conn_id"}},
      {"idx_commands_host_port", false, {"host", "port"}},
      {"idx_commands_server_commands", false, {"host", "port", "created_at", "command_id"}}}},
    {"inv_short_links", false, true,
     {{"inv_short_link_id", "INTEGER", kNullable, {}, 1},
      {"host", "TEXT", kNotNull, {}, 0},
      {"port", "TEXT", kNotNull, {}, 0},
      {"server_key_hash", "BLOB", kNullable, {}, 0},
      {"link_id", "BLOB", kNotNull, {}, 0},
      {"link_key", "BLOB", kNotNull, {}, 0},
      {"snd_private_key", "BLOB", kNotNull, {}, 0},
      {"snd_id", "BLOB", kNullable, {}, 0}},
     {{{"host", "port"}, "servers", {}, "RESTRICT", "CASCADE"}},
     {},
     0,
     {{"idx_inv_short_links_link_id", true, {"host", "port", "link_id"}}}},
    {"client_notices", false, true,
     {{"client_notice_id", "INTEGER", kNullable, {}, 1},
      {"protocol", "TEXT", kNotNull, {}, 0},
      {"host", "TEXT", kNotNull, {}, 0},
      {"port", "TEXT", kNotNull, {}, 0},
      {"entity_id", "BLOB", kNotNull, {}, 0},
      {"server_key_hash", "BLOB", kNullable, {}, 0},
      {"notice_ttl", "INTEGER", kNullable, {}, 0},
      {"created_at", "INTEGER", kNotNull, {}, 0},
      {"updated_at", "INTEGER", kNotNull, {}, 0}},
     {},
     {},
     0,
     {{"idx_client_notices_entity", true, {"protocol", "host", "port", "entity_id"}}}},
    {"migrations", false, false,
     {{"name", "TEXT", kNotNull, {}, 1},
      {"ts", "TEXT", kNotNull, {}, 0},
      {"down", "TEXT", kNullable, {}, 0}},
     {},
     {},
     0,
     {}},
    {"messages", true, false,
     {{"conn_id", "BLOB", kNotNull, {}, 1},
      {"internal_id", "INTEGER", kNotNull, {}, 2},
      {"internal_ts", "TEXT", kNotNull, {}, 0},
      {"internal_rcv_id", "INTEGER", kNullable, {}, 0},
      {"internal_snd_id", "INTEGER", kNullable, {}, 0},
      {"msg_type", "BLOB", kNotNull, {}, 0},
      {"msg_body", "BLOB", kNotNull, "x''", 0},
      {"msg_flags", "TEXT", kNullable, {}, 0},
      {"pq_encryption", "INTEGER", kNotNull, "0", 0}},
     {{{"conn_id"}, "connections", {"conn_id"}, "CASCADE", "NO ACTION"},
      {{"conn_id", "internal_rcv_id"}, "rcv_messages", {}, "CASCADE", "NO ACTION", true},
      {{"conn_id", "internal_snd_id"}, "snd_messages", {}, "CASCADE", "NO ACTION", true}},
     {},
     0,
     {{"idx_messages_conn_id", false, {"conn_id"}},
      {"idx_messages_conn_id_internal_rcv_id", false, {"conn_id", "internal_rcv_id"}},
      {"idx_messages_conn_id_internal_snd_id", false, {"conn_id", "internal_snd_id"}},
      {"idx_messages_internal_ts", false, {"internal_ts"}},
      {"idx_messages_snd_expired", false, {"conn_id", "internal_snd_id", "internal_ts"}}}},
    {"rcv_messages", true, false,
     {{"conn_id", "BLOB", kNotNull, {}, 1},
      {"internal_rcv_id", "INTEGER", kNotNull, {}, 2},
      {"internal_id", "INTEGER", kNotNull, {}, 0},
      {"external_snd_id", "INTEGER", kNotNull, {}, 0},
      {"broker_id", "BLOB", kNotNull, {}, 0},
      {"broker_ts", "TEXT", kNotNull, {}, 0},
      {"internal_hash", "BLOB", kNotNull, {}, 0},
      {"external_prev_snd_hash", "BLOB", kNotNull, {}, 0},
      {"integrity", "BLOB", kNotNull, {}, 0},
      {"user_ack", "INTEGER", kNullable, "0", 0},
      {"rcv_queue_id", "INTEGER", kCheckNotNull, {}, 0}},
     {{{"conn_id", "internal_id"}, "messages", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_rcv_messages_conn_id_internal_id", false, {"conn_id", "internal_id"}}}},
    {"snd_messages", true, false,
     {{"conn_id", "BLOB", kNotNull, {}, 1},
      {"internal_snd_id", "INTEGER", kNotNull, {}, 2},
      {"internal_id", "INTEGER", kNotNull, {}, 0},
      {"internal_hash", "BLOB", kNotNull, {}, 0},
      {"previous_msg_hash", "BLOB", kNotNull, "x''", 0},
      {"retry_int_slow", "INTEGER", kNullable, {}, 0},
      {"retry_int_fast", "INTEGER", kNullable, {}, 0},
      {"rcpt_internal_id", "INTEGER", kNullable, {}, 0},
      {"rcpt_status", "TEXT", kNullable, {}, 0},
      {"msg_encrypt_key", "BLOB", kNullable, {}, 0},
      {"padded_msg_len", "INTEGER", kNullable, {}, 0},
      {"snd_message_body_id", "INTEGER", kNullable, {}, 0}},
     {{{"snd_message_body_id"}, "snd_message_bodies", {}, "SET NULL", "NO ACTION"},
      {{"conn_id", "internal_id"}, "messages", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_snd_messages_conn_id_internal_id", false, {"conn_id", "internal_id"}},
      {"idx_snd_messages_rcpt_internal_id", false, {"conn_id", "rcpt_internal_id"}},
      {"idx_snd_messages_snd_message_body_id", false, {"snd_message_body_id"}}}},
    {"snd_message_bodies", false, false,
     {{"snd_message_body_id", "INTEGER", kNullable, {}, 1},
      {"agent_msg", "BLOB", kNotNull, "x''", 0}},
     {},
     {},
     0,
     {}},
    {"snd_message_deliveries", false, true,
     {{"snd_message_delivery_id", "INTEGER", kNullable, {}, 1},
      {"conn_id", "BLOB", kNotNull, {}, 0},
      {"snd_queue_id", "INTEGER", kNotNull, {}, 0},
      {"internal_id", "INTEGER", kNotNull, {}, 0},
      {"failed", "INTEGER", kNullable, "0", 0}},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"conn_id", "internal_id"}, "messages", {}, "CASCADE", "NO ACTION", true}},
     {},
     0,
     {{"idx_snd_message_deliveries", false, {"conn_id", "snd_queue_id"}},
      {"idx_snd_message_deliveries_conn_id_internal_id", false, {"conn_id", "internal_id"}},
      {"idx_snd_message_deliveries_expired", false, {"conn_id", "snd_queue_id", "failed", "internal_id"}}}},
    {"ratchets", true, false,
     {{"conn_id", "BLOB", kNotNull, {}, 1},
      {"x3dh_priv_key_1", "BLOB", kNullable, {}, 0},
      {"x3dh_priv_key_2", "BLOB", kNullable, {}, 0},
      {"ratchet_state", "BLOB", kNullable, {}, 0},
      {"e2e_version", "INTEGER", kNotNull, "1", 0},
      {"x3dh_pub_key_1", "BLOB", kNullable, {}, 0},
      {"x3dh_pub_key_2", "BLOB", kNullable, {}, 0},
      {"pq_priv_kem", "BLOB", kNullable, {}, 0},
      {"pq_pub_kem", "BLOB", kNullable, {}, 0}},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_ratchets_conn_id", false, {"conn_id"}}}},
    {"skipped_messages", false, false,
     {{"skipped_message_id", "INTEGER", kNullable, {}, 1},
      {"conn_id", "BLOB", kNotNull, {}, 0},
      {"header_key", "BLOB", kNotNull, {}, 0},
      {"msg_n", "INTEGER", kNotNull, {}, 0},
      {"msg_key", "BLOB", kNotNull, {}, 0}},
     {{{"conn_id"}, "ratchets", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_skipped_messages_conn_id", false, {"conn_id"}}}},
    {"encrypted_rcv_message_hashes", false, false,
     {{"encrypted_rcv_message_hash_id", "INTEGER", kNullable, {}, 1},
      {"conn_id", "BLOB", kNotNull, {}, 0},
      {"hash", "BLOB", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_encrypted_rcv_message_hashes_hash", false, {"conn_id", "hash"}},
      {"idx_encrypted_rcv_message_hashes_created_at", false, {"created_at"}}}},
    {"processed_ratchet_key_hashes", false, false,
     {{"processed_ratchet_key_hash_id", "INTEGER", kNullable, {}, 1},
      {"conn_id", "BLOB", kNotNull, {}, 0},
      {"hash", "BLOB", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"conn_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_processed_ratchet_key_hashes_hash", false, {"conn_id", "hash"}},
      {"idx_processed_ratchet_key_hashes_created_at", false, {"created_at"}}}},
    {"ntf_servers", true, false,
     {{"ntf_host", "TEXT", kNotNull, {}, 1},
      {"ntf_port", "TEXT", kNotNull, {}, 2},
      {"ntf_key_hash", "BLOB", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {},
     {},
     0,
     {}},
    {"ntf_tokens", true, false,
     {{"provider", "TEXT", kNotNull, {}, 1},
      {"device_token", "BLOB", kNotNull, {}, 2},
      {"ntf_host", "TEXT", kNotNull, {}, 3},
      {"ntf_port", "TEXT", kNotNull, {}, 4},
      {"tkn_id", "BLOB", kNullable, {}, 0},
      {"tkn_pub_key", "BLOB", kNotNull, {}, 0},
      {"tkn_priv_key", "BLOB", kNotNull, {}, 0},
      {"tkn_pub_dh_key", "BLOB", kNotNull, {}, 0},
      {"tkn_priv_dh_key", "BLOB", kNotNull, {}, 0},
      {"tkn_dh_secret", "BLOB", kNullable, {}, 0},
      {"tkn_status", "TEXT", kNotNull, {}, 0},
      {"tkn_action", "BLOB", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"ntf_mode", "TEXT", kNullable, {}, 0}},
     {{{"ntf_host", "ntf_port"}, "ntf_servers", {}, "RESTRICT", "CASCADE"}},
     {},
     0,
     {{"idx_ntf_tokens_ntf_host_ntf_port", false, {"ntf_host", "ntf_port"}}}},
    {"ntf_tokens_to_delete", false, false,
     {{"ntf_token_to_delete_id", "INTEGER", kNullable, {}, 1},
      {"ntf_host", "TEXT", kNotNull, {}, 0},
      {"ntf_port", "TEXT", kNotNull, {}, 0},
      {"ntf_key_hash", "BLOB", kNotNull, {}, 0},
      {"tkn_id", "BLOB", kNotNull, {}, 0},
      {"tkn_priv_key", "BLOB", kNotNull, {}, 0},
      {"del_failed", "INTEGER", kNullable, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {},
     {},
     0,
     {}},
    {"ntf_subscriptions", true, false,
     {{"conn_id", "BLOB", kNotNull, {}, 1},
      {"qmp_host", "TEXT", kNullable, {}, 0},
      {"qmp_port", "TEXT", kNullable, {}, 0},
      {"qmp_ntf_id", "BLOB", kNullable, {}, 0},
      {"ntf_host", "TEXT", kNotNull, {}, 0},
      {"ntf_port", "TEXT", kNotNull, {}, 0},
      {"ntf_sub_id", "BLOB", kNullable, {}, 0},
      {"ntf_sub_status", "TEXT", kNotNull, {}, 0},
      {"ntf_sub_action", "TEXT", kNullable, {}, 0},
      {"ntf_sub_qmp_action", "TEXT", kNullable, {}, 0},
      {"ntf_sub_action_ts", "TEXT", kNullable, {}, 0},
      {"updated_by_supervisor", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"qmp_server_key_hash", "BLOB", kNullable, {}, 0},
      {"ntf_failed", "INTEGER", kNullable, "0", 0},
      {"qmp_failed", "INTEGER", kNullable, "0", 0}},
     {{{"qmp_host", "qmp_port"}, "servers", {"host", "port"}, "SET NULL", "CASCADE"},
      {{"ntf_host", "ntf_port"}, "ntf_servers", {}, "RESTRICT", "CASCADE"}},
     {},
     0,
     {{"idx_ntf_subscriptions_qmp_host_qmp_port", false, {"qmp_host", "qmp_port"}},
      {"idx_ntf_subscriptions_ntf_host_ntf_port", false, {"ntf_host", "ntf_port"}}}},
    {"qftp_servers", false, false,
     {{"qftp_server_id", "INTEGER", kNullable, {}, 1},
      {"qftp_host", "TEXT", kNotNull, {}, 0},
      {"qftp_port", "TEXT", kNotNull, {}, 0},
      {"qftp_key_hash", "BLOB", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {},
     {{"qftp_host", "qftp_port", "qftp_key_hash"}},
     0,
     {}},
    {"rcv_files", false, false,
     {{"rcv_file_id", "INTEGER", kNullable, {}, 1},
      {"rcv_file_entity_id", "BLOB", kNotNull, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"size", "INTEGER", kNotNull, {}, 0},
      {"digest", "BLOB", kNotNull, {}, 0},
      {"key", "BLOB", kNotNull, {}, 0},
      {"nonce", "BLOB", kNotNull, {}, 0},
      {"chunk_size", "INTEGER", kNotNull, {}, 0},
      {"prefix_path", "TEXT", kNotNull, {}, 0},
      {"tmp_path", "TEXT", kNullable, {}, 0},
      {"save_path", "TEXT", kNotNull, {}, 0},
      {"status", "TEXT", kNotNull, {}, 0},
      {"deleted", "INTEGER", kNotNull, "0", 0},
      {"error", "TEXT", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"save_file_key", "BLOB", kNullable, {}, 0},
      {"save_file_nonce", "BLOB", kNullable, {}, 0},
      {"failed", "INTEGER", kNullable, "0", 0},
      {"redirect_id", "INTEGER", kNullable, {}, 0},
      {"redirect_entity_id", "BLOB", kNullable, {}, 0},
      {"redirect_size", "INTEGER", kNullable, {}, 0},
      {"redirect_digest", "BLOB", kNullable, {}, 0},
      {"approved_relays", "INTEGER", kNotNull, "0", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"redirect_id"}, "rcv_files", {}, "SET NULL", "NO ACTION"}},
     {{"rcv_file_entity_id"}},
     0,
     {{"idx_rcv_files_user_id", false, {"user_id"}},
      {"idx_rcv_files_status_created_at", false, {"status", "created_at"}},
      {"idx_rcv_files_redirect_id", false, {"redirect_id"}}}},
    {"rcv_file_chunks", false, false,
     {{"rcv_file_chunk_id", "INTEGER", kNullable, {}, 1},
      {"rcv_file_id", "INTEGER", kNotNull, {}, 0},
      {"chunk_no", "INTEGER", kNotNull, {}, 0},
      {"chunk_size", "INTEGER", kNotNull, {}, 0},
      {"digest", "BLOB", kNotNull, {}, 0},
      {"tmp_path", "TEXT", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"rcv_file_id"}, "rcv_files", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_rcv_file_chunks_rcv_file_id", false, {"rcv_file_id"}}}},
    {"rcv_file_chunk_replicas", false, false,
     {{"rcv_file_chunk_replica_id", "INTEGER", kNullable, {}, 1},
      {"rcv_file_chunk_id", "INTEGER", kNotNull, {}, 0},
      {"replica_number", "INTEGER", kNotNull, {}, 0},
      {"qftp_server_id", "INTEGER", kNotNull, {}, 0},
      {"replica_id", "BLOB", kNotNull, {}, 0},
      {"replica_key", "BLOB", kNotNull, {}, 0},
      {"received", "INTEGER", kNotNull, "0", 0},
      {"delay", "INTEGER", kNullable, {}, 0},
      {"retries", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"rcv_file_chunk_id"}, "rcv_file_chunks", {}, "CASCADE", "NO ACTION"},
      {{"qftp_server_id"}, "qftp_servers", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_rcv_file_chunk_replicas_qftp_server_id", false, {"qftp_server_id"}},
      {"idx_rcv_file_chunk_replicas_rcv_file_chunk_id", false, {"rcv_file_chunk_id"}},
      {"idx_rcv_file_chunk_replicas_pending", false, {"received", "replica_number"}}}},
    {"snd_files", false, false,
     {{"snd_file_id", "INTEGER", kNullable, {}, 1},
      {"snd_file_entity_id", "BLOB", kNotNull, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"num_recipients", "INTEGER", kNotNull, {}, 0},
      {"digest", "BLOB", kNullable, {}, 0},
      {"key", "BLOB", kNotNull, {}, 0},
      {"nonce", "BLOB", kNotNull, {}, 0},
      {"path", "TEXT", kNotNull, {}, 0},
      {"prefix_path", "TEXT", kNullable, {}, 0},
      {"status", "TEXT", kNotNull, {}, 0},
      {"deleted", "INTEGER", kNotNull, "0", 0},
      {"error", "TEXT", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"src_file_key", "BLOB", kNullable, {}, 0},
      {"src_file_nonce", "BLOB", kNullable, {}, 0},
      {"failed", "INTEGER", kNullable, "0", 0},
      {"redirect_size", "INTEGER", kNullable, {}, 0},
      {"redirect_digest", "BLOB", kNullable, {}, 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_snd_files_user_id", false, {"user_id"}},
      {"idx_snd_files_snd_file_entity_id", false, {"snd_file_entity_id"}},
      {"idx_snd_files_status_created_at", false, {"status", "created_at"}}}},
    {"snd_file_chunks", false, false,
     {{"snd_file_chunk_id", "INTEGER", kNullable, {}, 1},
      {"snd_file_id", "INTEGER", kNotNull, {}, 0},
      {"chunk_no", "INTEGER", kNotNull, {}, 0},
      {"chunk_offset", "INTEGER", kNotNull, {}, 0},
      {"chunk_size", "INTEGER", kNotNull, {}, 0},
      {"digest", "BLOB", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"snd_file_id"}, "snd_files", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_snd_file_chunks_snd_file_id", false, {"snd_file_id"}}}},
    {"snd_file_chunk_replicas", false, false,
     {{"snd_file_chunk_replica_id", "INTEGER", kNullable, {}, 1},
      {"snd_file_chunk_id", "INTEGER", kNotNull, {}, 0},
      {"replica_number", "INTEGER", kNotNull, {}, 0},
      {"qftp_server_id", "INTEGER", kNotNull, {}, 0},
      {"replica_id", "BLOB", kNotNull, {}, 0},
      {"replica_key", "BLOB", kNotNull, {}, 0},
      {"replica_status", "TEXT", kNotNull, {}, 0},
      {"delay", "INTEGER", kNullable, {}, 0},
      {"retries", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"snd_file_chunk_id"}, "snd_file_chunks", {}, "CASCADE", "NO ACTION"},
      {{"qftp_server_id"}, "qftp_servers", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_snd_file_chunk_replicas_qftp_server_id", false, {"qftp_server_id"}},
      {"idx_snd_file_chunk_replicas_snd_file_chunk_id", false, {"snd_file_chunk_id"}},
      {"idx_snd_file_chunk_replicas_pending", false, {"replica_status", "replica_number"}}}},
    {"snd_file_chunk_replica_recipients", false, false,
     {{"snd_file_chunk_replica_recipient_id", "INTEGER", kNullable, {}, 1},
      {"snd_file_chunk_replica_id", "INTEGER", kNotNull, {}, 0},
      {"rcv_replica_id", "BLOB", kNotNull, {}, 0},
      {"rcv_replica_key", "BLOB", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"snd_file_chunk_replica_id"}, "snd_file_chunk_replicas", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_snd_file_chunk_replica_recipients_snd_file_chunk_replica_id", false, {"snd_file_chunk_replica_id"}}}},
    {"deleted_snd_chunk_replicas", false, false,
     {{"deleted_snd_chunk_replica_id", "INTEGER", kNullable, {}, 1},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"qftp_server_id", "INTEGER", kNotNull, {}, 0},
      {"replica_id", "BLOB", kNotNull, {}, 0},
      {"replica_key", "BLOB", kNotNull, {}, 0},
      {"chunk_digest", "BLOB", kNotNull, {}, 0},
      {"delay", "INTEGER", kNullable, {}, 0},
      {"retries", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"failed", "INTEGER", kNullable, "0", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"qftp_server_id"}, "qftp_servers", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_deleted_snd_chunk_replicas_qftp_server_id", false, {"qftp_server_id"}},
      {"idx_deleted_snd_chunk_replicas_user_id", false, {"user_id"}},
      {"idx_deleted_snd_chunk_replicas_pending", false, {"created_at"}}}},
    {"servers_stats", false, false,
     {{"servers_stats_id", "INTEGER", kNullable, {}, 1},
      {"servers_stats", "TEXT", kNullable, {}, 0},
      {"started_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {},
     {},
     0,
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

// A new agent database in a temporary directory, opened with the program's
// migration list.
class AgentSchemaTest : public MigrationFixture {
 protected:
  AgentSchemaTest()
      : MigrationFixture({App::appMigrations(), "agent_schema", "x_agent.db", {}, MigrationConfirmation::MCYesUp}) {}

  void SetUp() override {
    MigrationFixture::SetUp();
    startedAt_ = utcNow();
    open(App::appMigrations());
    finishedAt_ = utcNow();
    EXPECT_EQ(consoleOutput_.str(), "");
  }

  std::vector<DB::Row> rows(std::string_view sql, const DB::Params& params = {}) {
    return Testing::rows(*store_, sql, params);
  }
  std::int64_t count(std::string_view sql, const DB::Params& params = {}) {
    return Testing::count(*store_, sql, params);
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

  std::string startedAt_, finishedAt_;  // UTC times, to the second, around the open
};

// ---- the new database ---------------------------------------------------------------

TEST_F(AgentSchemaTest, NewDatabaseHasExactlyTheExpectedTablesAndIndexes) {
  const std::vector<std::string> diffs = schemaDifferences(*store_, expectedTables());
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << join(diffs, "\n");

  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 35);  // 33 + migrations + sequence
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%'"),
            54);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'sqlite_autoindex_%'"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
}

TEST_F(AgentSchemaTest, EveryTableIsStrictAndItsDefinitionSaysSo) {
  EXPECT_EQ(expectEveryTableStrict(*store_), 34u);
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

  expectMigrationsRecorded(*store_, kMigrationNames, app, kWithoutDown, startedAt_, finishedAt_);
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
