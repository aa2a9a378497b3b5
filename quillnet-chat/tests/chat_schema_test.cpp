// The schema of a new chat database, compared with the expected tables,
// columns, keys, indexes and triggers; the migrations it records; the rows it
// starts with; and the order of the program's migration list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillnet/Chat/Mobile.h"
#include "Quillnet/Chat/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Common.h"

namespace Quillnet::Chat::Store::SQLite {
namespace {

namespace fs = std::filesystem;
namespace AgentSQL = Messaging::Agent::Store::SQLite;
namespace DB = AgentSQL::DB;
using AgentSQL::DBOpts;
using AgentSQL::DBStore;
using AgentSQL::Migrations::Migration;
using AgentSQL::Migrations::MigrationConfig;
using AgentSQL::Migrations::MigrationConfirmation;
using Migrations::createChatStore;
using Migrations::migrations;

// ---- the expected schema ------------------------------------------------------------

// How a column refuses NULL: by a NOT NULL constraint, or by a CHECK that it
// is not NULL (the form of columns added to tables that may hold rows).
enum Nulls { kNullable, kNotNull, kCheckNotNull };

struct ColumnSpec {
  std::string name;
  std::string type;
  Nulls nulls;
  std::optional<std::string> dflt;  // the default's text, as pragma table_info shows it
  int pk;                           // position in the primary key, 0 when not part of it
};

struct ForeignKeySpec {
  std::vector<std::string> from;
  std::string table;
  std::vector<std::string> to;  // empty: the referenced table's primary key, unnamed
  std::string onDelete;
  std::string onUpdate;
  bool deferred = false;  // DEFERRABLE INITIALLY DEFERRED
};

struct IndexSpec {
  std::string name;
  bool unique;
  std::vector<std::string> columns;
};

struct TableSpec {
  std::string name;
  bool withoutRowid;
  bool autoincrement;
  std::vector<ColumnSpec> columns;  // in stored order
  std::vector<ForeignKeySpec> foreignKeys;
  std::vector<std::vector<std::string>> uniques;  // UNIQUE constraints (column or table)
  int onConflictFail;                             // constraints declared ON CONFLICT FAIL
  std::vector<IndexSpec> indexes;                 // explicitly created indexes
};

// The 48 tables of the chat schema. A primary-key column of a WITHOUT ROWID
// table is NOT NULL; an INTEGER PRIMARY KEY of a rowid table is the row id.
const std::vector<TableSpec>& schemaTables() {
  static const std::vector<TableSpec> tables = {
    {"users", false, false,
     {{"user_id", "INTEGER", kNullable, {}, 1},
      {"contact_id", "INTEGER", kNotNull, {}, 0},
      {"local_display_name", "TEXT", kNotNull, {}, 0},
      {"active_user", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"agent_user_id", "INTEGER", kCheckNotNull, {}, 0},
      {"view_pwd_hash", "BLOB", kNullable, {}, 0},
      {"view_pwd_salt", "BLOB", kNullable, {}, 0},
      {"show_ntfs", "INTEGER", kNotNull, "1", 0},
      {"send_rcpts_contacts", "INTEGER", kNotNull, "0", 0},
      {"send_rcpts_small_groups", "INTEGER", kNotNull, "0", 0},
      {"user_member_profile_updated_at", "TEXT", kNullable, {}, 0},
      {"ui_themes", "TEXT", kNullable, {}, 0},
      {"active_order", "INTEGER", kNotNull, "0", 0},
      {"auto_accept_member_contacts", "INTEGER", kNotNull, "0", 0}},
     {{{"contact_id"}, "contacts", {}, "RESTRICT", "NO ACTION", true},
      {{"user_id", "local_display_name"}, "display_names", {"user_id", "local_display_name"},
       "RESTRICT", "CASCADE", true}},
     {{"contact_id"}, {"local_display_name"}},
     0,
     {}},
    {"display_names", true, false,
     {{"user_id", "INTEGER", kNotNull, {}, 1},
      {"local_display_name", "TEXT", kNotNull, {}, 2},
      {"ldn_base", "TEXT", kNotNull, {}, 0},
      {"ldn_suffix", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {{"user_id", "ldn_base", "ldn_suffix"}},
     2,
     {}},
    {"contact_profiles", false, false,
     {{"contact_profile_id", "INTEGER", kNullable, {}, 1},
      {"display_name", "TEXT", kNotNull, {}, 0},
      {"full_name", "TEXT", kNotNull, {}, 0},
      {"properties", "TEXT", kNotNull, "'{}'", 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"image", "TEXT", kNullable, {}, 0},
      {"user_id", "INTEGER", kNullable, {}, 0},
      {"incognito", "INTEGER", kNullable, {}, 0},
      {"local_alias", "TEXT", kCheckNotNull, "''", 0},
      {"preferences", "TEXT", kNullable, {}, 0},
      {"contact_link", "BLOB", kNullable, {}, 0},
      {"short_descr", "TEXT", kNullable, {}, 0},
      {"chat_peer_type", "TEXT", kNullable, {}, 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"contact_profiles_index", false, {"display_name", "full_name"}},
      {"idx_contact_profiles_user_id", false, {"user_id"}},
      {"idx_contact_profiles_contact_link", false, {"user_id", "contact_link"}}}},
    {"contacts", false, false,
     {{"contact_id", "INTEGER", kNullable, {}, 1},
      {"contact_profile_id", "INTEGER", kNullable, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"local_display_name", "TEXT", kNotNull, {}, 0},
      {"is_user", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"xcontact_id", "BLOB", kNullable, {}, 0},
      {"enable_ntfs", "INTEGER", kNullable, {}, 0},
      {"unread_chat", "INTEGER", kCheckNotNull, "0", 0},
      {"contact_used", "INTEGER", kCheckNotNull, "0", 0},
      {"user_preferences", "TEXT", kCheckNotNull, "'{}'", 0},
      {"chat_ts", "TEXT", kNullable, {}, 0},
      {"deleted", "INTEGER", kNotNull, "0", 0},
      {"favorite", "INTEGER", kNotNull, "0", 0},
      {"send_rcpts", "INTEGER", kNullable, {}, 0},
      {"contact_group_member_id", "INTEGER", kNullable, {}, 0},
      {"contact_grp_inv_sent", "INTEGER", kNotNull, "0", 0},
      {"contact_status", "TEXT", kNotNull, "'active'", 0},
      {"custom_data", "BLOB", kNullable, {}, 0},
      {"ui_themes", "TEXT", kNullable, {}, 0},
      {"chat_deleted", "INTEGER", kNotNull, "0", 0},
      {"chat_item_ttl", "INTEGER", kNullable, {}, 0},
      {"conn_full_link_to_connect", "BLOB", kNullable, {}, 0},
      {"conn_short_link_to_connect", "BLOB", kNullable, {}, 0},
      {"welcome_shared_msg_id", "BLOB", kNullable, {}, 0},
      {"request_shared_msg_id", "BLOB", kNullable, {}, 0},
      {"contact_request_id", "INTEGER", kNullable, {}, 0},
      {"grp_direct_inv_link", "BLOB", kNullable, {}, 0},
      {"grp_direct_inv_from_group_id", "INTEGER", kNullable, {}, 0},
      {"grp_direct_inv_from_group_member_id", "INTEGER", kNullable, {}, 0},
      {"grp_direct_inv_from_member_conn_id", "INTEGER", kNullable, {}, 0},
      {"grp_direct_inv_started_connection", "INTEGER", kNotNull, "0", 0}},
     {{{"contact_profile_id"}, "contact_profiles", {}, "SET NULL", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"contact_group_member_id"}, "group_members", {"group_member_id"}, "SET NULL", "NO ACTION"},
      {{"contact_request_id"}, "contact_requests", {}, "SET NULL", "NO ACTION"},
      {{"grp_direct_inv_from_group_id"}, "groups", {"group_id"}, "SET NULL", "NO ACTION"},
      {{"grp_direct_inv_from_group_member_id"}, "group_members", {"group_member_id"}, "SET NULL", "NO ACTION"},
      {{"grp_direct_inv_from_member_conn_id"}, "connections", {"connection_id"}, "SET NULL", "NO ACTION"},
      {{"user_id", "local_display_name"}, "display_names", {"user_id", "local_display_name"}, "CASCADE", "CASCADE"}},
     {{"user_id", "local_display_name"}, {"user_id", "contact_profile_id"}},
     0,
     {{"idx_contacts_xcontact_id", false, {"xcontact_id"}},
      {"idx_contacts_contact_profile_id", false, {"contact_profile_id"}},
      {"idx_contacts_contact_group_member_id", false, {"contact_group_member_id"}},
      {"idx_contacts_chat_ts", false, {"user_id", "chat_ts"}},
      {"idx_contacts_contact_request_id", false, {"contact_request_id"}},
      {"idx_contacts_grp_direct_inv_from_group_id", false, {"grp_direct_inv_from_group_id"}},
      {"idx_contacts_grp_direct_inv_from_group_member_id", false, {"grp_direct_inv_from_group_member_id"}},
      {"idx_contacts_grp_direct_inv_from_member_conn_id", false, {"grp_direct_inv_from_member_conn_id"}}}},
    {"user_contact_links", false, false,
     {{"user_contact_link_id", "INTEGER", kNullable, {}, 1},
      {"conn_req_contact", "BLOB", kNotNull, {}, 0},
      {"local_display_name", "TEXT", kNotNull, "''", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"auto_accept", "INTEGER", kNullable, "0", 0},
      {"auto_reply_msg_content", "TEXT", kNullable, {}, 0},
      {"group_id", "INTEGER", kNullable, {}, 0},
      {"auto_accept_incognito", "INTEGER", kCheckNotNull, "0", 0},
      {"group_link_id", "BLOB", kNullable, {}, 0},
      {"group_link_member_role", "TEXT", kNullable, {}, 0},
      {"business_address", "INTEGER", kNullable, "0", 0},
      {"short_link_contact", "BLOB", kNullable, {}, 0},
      {"short_link_data_set", "INTEGER", kNotNull, "0", 0},
      {"short_link_large_data_set", "INTEGER", kNotNull, "0", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"}},
     {{"user_id", "local_display_name"}},
     0,
     {{"idx_user_contact_links_group_id", true, {"group_id"}}}},
    {"contact_requests", false, false,
     {{"contact_request_id", "INTEGER", kNullable, {}, 1},
      {"user_contact_link_id", "INTEGER", kNullable, {}, 0},
      {"agent_invitation_id", "BLOB", kNotNull, {}, 0},
      {"contact_profile_id", "INTEGER", kNullable, {}, 0},
      {"local_display_name", "TEXT", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"xcontact_id", "BLOB", kNullable, {}, 0},
      {"peer_chat_min_version", "INTEGER", kNotNull, "1", 0},
      {"peer_chat_max_version", "INTEGER", kNotNull, "1", 0},
      {"pq_support", "INTEGER", kNotNull, "0", 0},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"business_group_id", "INTEGER", kNullable, {}, 0},
      {"welcome_shared_msg_id", "BLOB", kNullable, {}, 0},
      {"request_shared_msg_id", "BLOB", kNullable, {}, 0}},
     {{{"user_contact_link_id"}, "user_contact_links", {}, "SET NULL", "CASCADE"},
      {{"contact_profile_id"}, "contact_profiles", {}, "SET NULL", "NO ACTION", true},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"business_group_id"}, "groups", {"group_id"}, "CASCADE", "NO ACTION"},
      {{"user_id", "local_display_name"}, "display_names", {"user_id", "local_display_name"},
       "CASCADE", "CASCADE", true}},
     {{"user_id", "local_display_name"}, {"user_id", "contact_profile_id"}},
     0,
     {{"idx_contact_requests_contact_profile_id", false, {"contact_profile_id"}},
      {"idx_contact_requests_user_contact_link_id", false, {"user_contact_link_id"}},
      {"idx_contact_requests_updated_at", false, {"user_id", "updated_at"}},
      {"idx_contact_requests_contact_id", false, {"contact_id"}},
      {"idx_contact_requests_business_group_id", false, {"business_group_id"}},
      {"idx_contact_requests_xcontact_id", false, {"user_id", "xcontact_id"}}}},
    {"connections", false, false,
     {{"connection_id", "INTEGER", kNullable, {}, 1},
      {"agent_conn_id", "BLOB", kNotNull, {}, 0},
      {"conn_level", "INTEGER", kNotNull, "0", 0},
      {"via_contact", "INTEGER", kNullable, {}, 0},
      {"conn_status", "TEXT", kNotNull, {}, 0},
      {"conn_type", "TEXT", kNotNull, {}, 0},
      {"user_contact_link_id", "INTEGER", kNullable, {}, 0},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"group_member_id", "INTEGER", kNullable, {}, 0},
      {"snd_file_id", "INTEGER", kNullable, {}, 0},
      {"rcv_file_id", "INTEGER", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"via_contact_uri_hash", "BLOB", kNullable, {}, 0},
      {"xcontact_id", "BLOB", kNullable, {}, 0},
      {"via_user_contact_link", "INTEGER", kNullable, {}, 0},
      {"custom_user_profile_id", "INTEGER", kNullable, {}, 0},
      {"conn_req_inv", "BLOB", kNullable, {}, 0},
      {"local_alias", "TEXT", kCheckNotNull, "''", 0},
      {"via_group_link", "INTEGER", kCheckNotNull, "0", 0},
      {"group_link_id", "BLOB", kNullable, {}, 0},
      {"security_code", "TEXT", kNullable, {}, 0},
      {"security_code_verified_at", "TEXT", kNullable, {}, 0},
      {"auth_err_counter", "INTEGER", kCheckNotNull, "0", 0},
      {"peer_chat_min_version", "INTEGER", kNotNull, "1", 0},
      {"peer_chat_max_version", "INTEGER", kNotNull, "1", 0},
      {"to_subscribe", "INTEGER", kNotNull, "0", 0},
      {"contact_conn_initiated", "INTEGER", kNotNull, "0", 0},
      {"conn_chat_version", "INTEGER", kNullable, {}, 0},
      {"pq_support", "INTEGER", kNotNull, "0", 0},
      {"pq_encryption", "INTEGER", kNotNull, "0", 0},
      {"pq_snd_enabled", "INTEGER", kNullable, {}, 0},
      {"pq_rcv_enabled", "INTEGER", kNullable, {}, 0},
      {"quota_err_counter", "INTEGER", kNotNull, "0", 0},
      {"short_link_inv", "BLOB", kNullable, {}, 0},
      {"via_short_link_contact", "BLOB", kNullable, {}, 0},
      {"via_contact_uri", "BLOB", kNullable, {}, 0}},
     {{{"via_contact"}, "contacts", {"contact_id"}, "SET NULL", "NO ACTION"},
      {{"user_contact_link_id"}, "user_contact_links", {}, "CASCADE", "NO ACTION"},
      {{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"},
      {{"rcv_file_id"}, "rcv_files", {"file_id"}, "CASCADE", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"via_user_contact_link"}, "user_contact_links", {"user_contact_link_id"}, "SET NULL", "NO ACTION"},
      {{"custom_user_profile_id"}, "contact_profiles", {}, "SET NULL", "NO ACTION"},
      {{"snd_file_id", "connection_id"}, "snd_files", {"file_id", "connection_id"}, "CASCADE", "NO ACTION", true}},
     {{"agent_conn_id"}},
     0,
     {{"idx_connections_group_member", false, {"user_id", "group_member_id"}},
      {"idx_connections_custom_user_profile_id", false, {"custom_user_profile_id"}},
      {"idx_connections_via_user_contact_link", false, {"via_user_contact_link"}},
      {"idx_connections_rcv_file_id", false, {"rcv_file_id"}},
      {"idx_connections_user_contact_link_id", false, {"user_contact_link_id"}},
      {"idx_connections_via_contact", false, {"via_contact"}},
      {"idx_connections_conn_req_inv", false, {"user_id", "conn_req_inv"}},
      {"idx_connections_via_contact_uri_hash", false, {"user_id", "via_contact_uri_hash"}},
      {"idx_connections_updated_at", false, {"user_id", "updated_at"}},
      {"idx_connections_contact_id", true, {"contact_id"}},
      {"idx_connections_group_member_id", true, {"group_member_id"}},
      {"idx_connections_to_subscribe", false, {"user_id", "to_subscribe"}}}},
    {"connections_sync", false, true,
     {{"connections_sync_id", "INTEGER", kNullable, {}, 1},
      {"should_sync", "INTEGER", kNotNull, "0", 0},
      {"last_sync_ts", "TEXT", kNullable, {}, 0}},
     {},
     {},
     0,
     {}},
    {"commands", false, true,
     {{"command_id", "INTEGER", kNullable, {}, 1},
      {"connection_id", "INTEGER", kNullable, {}, 0},
      {"command_function", "TEXT", kNotNull, {}, 0},
      {"command_status", "TEXT", kNotNull, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"connection_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_commands_connection_id", false, {"connection_id"}},
      {"idx_commands_user_id", false, {"user_id"}}}},
    {"calls", false, false,
     {{"call_id", "INTEGER", kNullable, {}, 1},
      {"contact_id", "INTEGER", kNotNull, {}, 0},
      {"shared_call_id", "BLOB", kNotNull, {}, 0},
      {"chat_item_id", "INTEGER", kNotNull, {}, 0},
      {"call_state", "TEXT", kNotNull, {}, 0},
      {"call_ts", "TEXT", kNotNull, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"call_uuid", "TEXT", kNotNull, "\"\"", 0}},
     {{{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"chat_item_id"}, "chat_items", {}, "CASCADE", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_calls_user_id", false, {"user_id"}},
      {"idx_calls_chat_item_id", false, {"chat_item_id"}},
      {"idx_calls_contact_id", false, {"contact_id"}}}},
    {"settings", false, false,
     {{"settings_id", "INTEGER", kNullable, {}, 1},
      {"chat_item_ttl", "INTEGER", kNullable, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_settings_user_id", false, {"user_id"}}}},
    {"group_profiles", false, false,
     {{"group_profile_id", "INTEGER", kNullable, {}, 1},
      {"display_name", "TEXT", kNotNull, {}, 0},
      {"full_name", "TEXT", kNotNull, {}, 0},
      {"properties", "TEXT", kNotNull, "'{}'", 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"image", "TEXT", kNullable, {}, 0},
      {"user_id", "INTEGER", kNullable, {}, 0},
      {"preferences", "TEXT", kNullable, {}, 0},
      {"description", "TEXT", kNullable, {}, 0},
      {"member_admission", "TEXT", kNullable, {}, 0},
      {"short_descr", "TEXT", kNullable, {}, 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_group_profiles_user_id", false, {"user_id"}}}},
    {"groups", false, false,
     {{"group_id", "INTEGER", kNullable, {}, 1},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"local_display_name", "TEXT", kNotNull, {}, 0},
      {"group_profile_id", "INTEGER", kNullable, {}, 0},
      {"inv_queue_info", "BLOB", kNullable, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"chat_item_id", "INTEGER", kNullable, {}, 0},
      {"enable_ntfs", "INTEGER", kNullable, {}, 0},
      {"unread_chat", "INTEGER", kCheckNotNull, "0", 0},
      {"chat_ts", "TEXT", kNullable, {}, 0},
      {"favorite", "INTEGER", kNotNull, "0", 0},
      {"send_rcpts", "INTEGER", kNullable, {}, 0},
      {"via_group_link_uri_hash", "BLOB", kNullable, {}, 0},
      {"user_member_profile_sent_at", "TEXT", kNullable, {}, 0},
      {"custom_data", "BLOB", kNullable, {}, 0},
      {"ui_themes", "TEXT", kNullable, {}, 0},
      {"business_member_id", "BLOB", kNullable, {}, 0},
      {"business_chat", "TEXT", kNullable, {}, 0},
      {"business_xcontact_id", "BLOB", kNullable, {}, 0},
      {"customer_member_id", "BLOB", kNullable, {}, 0},
      {"chat_item_ttl", "INTEGER", kNullable, {}, 0},
      {"local_alias", "TEXT", kNullable, "''", 0},
      {"members_require_attention", "INTEGER", kNotNull, "0", 0},
      {"conn_full_link_to_connect", "BLOB", kNullable, {}, 0},
      {"conn_short_link_to_connect", "BLOB", kNullable, {}, 0},
      {"conn_link_started_connection", "INTEGER", kNotNull, "0", 0},
      {"welcome_shared_msg_id", "BLOB", kNullable, {}, 0},
      {"request_shared_msg_id", "BLOB", kNullable, {}, 0},
      {"conn_link_prepared_connection", "INTEGER", kNotNull, "0", 0},
      {"via_group_link_uri", "BLOB", kNullable, {}, 0},
      {"summary_current_members_count", "INTEGER", kNotNull, "0", 0},
      {"member_index", "INTEGER", kNotNull, "0", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"group_profile_id"}, "group_profiles", {}, "SET NULL", "NO ACTION"},
      {{"chat_item_id"}, "chat_items", {}, "SET NULL", "NO ACTION"},
      {{"user_id", "local_display_name"}, "display_names", {"user_id", "local_display_name"}, "CASCADE", "CASCADE"}},
     {{"user_id", "local_display_name"}, {"user_id", "group_profile_id"}},
     0,
     {{"idx_groups_inv_queue_info", false, {"inv_queue_info"}},
      {"idx_groups_chat_item_id", false, {"chat_item_id"}},
      {"idx_groups_group_profile_id", false, {"group_profile_id"}},
      {"idx_groups_via_group_link_uri_hash", false, {"user_id", "via_group_link_uri_hash"}},
      {"idx_groups_chat_ts", false, {"user_id", "chat_ts"}},
      {"idx_groups_business_xcontact_id", false, {"business_xcontact_id"}},
      {"idx_groups_summary_current_members_count", false, {"summary_current_members_count"}}}},
    {"group_members", false, false,
     {{"group_member_id", "INTEGER", kNullable, {}, 1},
      {"group_id", "INTEGER", kNotNull, {}, 0},
      {"member_id", "BLOB", kNotNull, {}, 0},
      {"member_role", "TEXT", kNotNull, {}, 0},
      {"member_category", "TEXT", kNotNull, {}, 0},
      {"member_status", "TEXT", kNotNull, {}, 0},
      {"invited_by", "INTEGER", kNullable, {}, 0},
      {"sent_inv_queue_info", "BLOB", kNullable, {}, 0},
      {"group_queue_info", "BLOB", kNullable, {}, 0},
      {"direct_queue_info", "BLOB", kNullable, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"local_display_name", "TEXT", kNotNull, {}, 0},
      {"contact_profile_id", "INTEGER", kNotNull, {}, 0},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"member_profile_id", "INTEGER", kNullable, {}, 0},
      {"show_messages", "INTEGER", kNotNull, "1", 0},
      {"xgrplinkmem_received", "INTEGER", kNotNull, "0", 0},
      {"invited_by_group_member_id", "INTEGER", kNullable, {}, 0},
      {"peer_chat_min_version", "INTEGER", kNotNull, "1", 0},
      {"peer_chat_max_version", "INTEGER", kNotNull, "1", 0},
      {"member_restriction", "TEXT", kNullable, {}, 0},
      {"support_chat_ts", "TEXT", kNullable, {}, 0},
      {"support_chat_items_unread", "INTEGER", kNotNull, "0", 0},
      {"support_chat_items_member_attention", "INTEGER", kNotNull, "0", 0},
      {"support_chat_items_mentions", "INTEGER", kNotNull, "0", 0},
      {"support_chat_last_msg_from_member_ts", "TEXT", kNullable, {}, 0},
      {"member_xcontact_id", "BLOB", kNullable, {}, 0},
      {"member_welcome_shared_msg_id", "BLOB", kNullable, {}, 0},
      {"index_in_group", "INTEGER", kNotNull, "0", 0},
      {"member_relations_vector", "BLOB", kNullable, {}, 0}},
     {{{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"invited_by"}, "contacts", {"contact_id"}, "SET NULL", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"contact_profile_id"}, "contact_profiles", {}, "CASCADE", "NO ACTION"},
      {{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"member_profile_id"}, "contact_profiles", {}, "SET NULL", "NO ACTION"},
      {{"invited_by_group_member_id"}, "group_members", {}, "SET NULL", "NO ACTION"},
      {{"user_id", "local_display_name"}, "display_names", {"user_id", "local_display_name"}, "CASCADE", "CASCADE"}},
     {{"group_id", "member_id"}},
     0,
     {{"idx_group_members_user_id_local_display_name", false, {"user_id", "local_display_name"}},
      {"idx_group_members_member_profile_id", false, {"member_profile_id"}},
      {"idx_group_members_contact_id", false, {"contact_id"}},
      {"idx_group_members_contact_profile_id", false, {"contact_profile_id"}},
      {"idx_group_members_user_id", false, {"user_id"}},
      {"idx_group_members_invited_by", false, {"invited_by"}},
      {"idx_group_members_group_id", false, {"user_id", "group_id"}},
      {"idx_group_members_invited_by_group_member_id", false, {"invited_by_group_member_id"}},
      {"idx_group_members_group_id_index_in_group", true, {"group_id", "index_in_group"}}}},
    {"group_member_intros", false, false,
     {{"group_member_intro_id", "INTEGER", kNullable, {}, 1},
      {"re_group_member_id", "INTEGER", kNotNull, {}, 0},
      {"to_group_member_id", "INTEGER", kNotNull, {}, 0},
      {"group_queue_info", "BLOB", kNullable, {}, 0},
      {"direct_queue_info", "BLOB", kNullable, {}, 0},
      {"intro_status", "TEXT", kNotNull, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"intro_chat_protocol_version", "INTEGER", kNotNull, "3", 0}},
     {{{"re_group_member_id"}, "group_members", {"group_member_id"}, "CASCADE", "NO ACTION"},
      {{"to_group_member_id"}, "group_members", {"group_member_id"}, "CASCADE", "NO ACTION"}},
     {{"re_group_member_id", "to_group_member_id"}},
     0,
     {{"idx_group_member_intros_to_group_member_id", false, {"to_group_member_id"}},
      {"idx_group_member_intros_re_group_member_id", false, {"re_group_member_id"}}}},
    {"group_member_status_predicates", false, false,
     {{"member_status", "TEXT", kNotNull, {}, 1},
      {"current_member", "INTEGER", kNotNull, "0", 0}},
     {},
     {},
     0,
     {}},
    {"sent_probes", false, false,
     {{"sent_probe_id", "INTEGER", kNullable, {}, 1},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"group_member_id", "INTEGER", kNullable, {}, 0},
      {"probe", "BLOB", kNotNull, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0}},
     {{{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_sent_probes_user_id", false, {"user_id"}},
      {"idx_sent_probes_contact_id", false, {"contact_id"}},
      {"idx_sent_probes_group_member_id", false, {"group_member_id"}},
      {"idx_sent_probes_created_at", false, {"created_at"}}}},
    {"sent_probe_hashes", false, false,
     {{"sent_probe_hash_id", "INTEGER", kNullable, {}, 1},
      {"sent_probe_id", "INTEGER", kNotNull, {}, 0},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"group_member_id", "INTEGER", kNullable, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0}},
     {{{"sent_probe_id"}, "sent_probes", {}, "CASCADE", "NO ACTION"},
      {{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_sent_probe_hashes_user_id", false, {"user_id"}},
      {"idx_sent_probe_hashes_sent_probe_id", false, {"sent_probe_id"}},
      {"idx_sent_probe_hashes_contact_id", false, {"contact_id"}},
      {"idx_sent_probe_hashes_group_member_id", false, {"group_member_id"}},
      {"idx_sent_probe_hashes_created_at", false, {"created_at"}}}},
    {"received_probes", false, false,
     {{"received_probe_id", "INTEGER", kNullable, {}, 1},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"group_member_id", "INTEGER", kNullable, {}, 0},
      {"probe", "BLOB", kNullable, {}, 0},
      {"probe_hash", "BLOB", kNotNull, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0}},
     {{{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_received_probes_user_id", false, {"user_id"}},
      {"idx_received_probes_contact_id", false, {"contact_id"}},
      {"idx_received_probes_probe", false, {"probe"}},
      {"idx_received_probes_probe_hash", false, {"probe_hash"}},
      {"idx_received_probes_created_at", false, {"created_at"}},
      {"idx_received_probes_group_member_id", false, {"group_member_id"}}}},
    {"messages", false, false,
     {{"message_id", "INTEGER", kNullable, {}, 1},
      {"msg_sent", "INTEGER", kNotNull, {}, 0},
      {"chat_msg_event", "TEXT", kNotNull, {}, 0},
      {"msg_body", "BLOB", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"connection_id", "INTEGER", kNullable, {}, 0},
      {"group_id", "INTEGER", kNullable, {}, 0},
      {"shared_msg_id", "BLOB", kNullable, {}, 0},
      {"shared_msg_id_user", "INTEGER", kNullable, {}, 0},
      {"author_group_member_id", "INTEGER", kNullable, {}, 0},
      {"forwarded_by_group_member_id", "INTEGER", kNullable, {}, 0},
      {"broker_ts", "TEXT", kNullable, {}, 0}},
     {{{"connection_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"author_group_member_id"}, "group_members", {}, "SET NULL", "NO ACTION"},
      {{"forwarded_by_group_member_id"}, "group_members", {}, "SET NULL", "NO ACTION"}},
     {},
     0,
     {{"idx_messages_shared_msg_id", false, {"shared_msg_id"}},
      {"idx_messages_connection_id", false, {"connection_id"}},
      {"idx_messages_group_id", false, {"group_id"}},
      {"idx_messages_created_at", false, {"created_at"}},
      {"idx_messages_author_group_member_id", false, {"author_group_member_id"}},
      {"idx_messages_forwarded_by_group_member_id", false, {"forwarded_by_group_member_id"}},
      {"idx_messages_group_id_shared_msg_id", false, {"group_id", "shared_msg_id"}}}},
    {"msg_deliveries", false, false,
     {{"msg_delivery_id", "INTEGER", kNullable, {}, 1},
      {"message_id", "INTEGER", kNotNull, {}, 0},
      {"connection_id", "INTEGER", kNotNull, {}, 0},
      {"agent_msg_id", "INTEGER", kNullable, {}, 0},
      {"agent_msg_meta", "TEXT", kNullable, {}, 0},
      {"chat_ts", "TEXT", kNotNull, "datetime('now')", 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"delivery_status", "TEXT", kNullable, {}, 0}},
     {{{"message_id"}, "messages", {}, "CASCADE", "NO ACTION"},
      {{"connection_id"}, "connections", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_msg_deliveries_message_id", false, {"message_id"}},
      {"idx_msg_deliveries_agent_msg_id", false, {"connection_id", "agent_msg_id"}}}},
    {"pending_group_messages", false, false,
     {{"pending_group_message_id", "INTEGER", kNullable, {}, 1},
      {"group_member_id", "INTEGER", kNotNull, {}, 0},
      {"message_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"group_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"},
      {{"message_id"}, "messages", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_pending_group_messages_message_id", false, {"message_id"}},
      {"idx_pending_group_messages_group_member_id", false, {"group_member_id"}}}},
    {"chat_items", false, true,
     {{"chat_item_id", "INTEGER", kNullable, {}, 1},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"group_id", "INTEGER", kNullable, {}, 0},
      {"group_member_id", "INTEGER", kNullable, {}, 0},
      {"chat_msg_id", "INTEGER", kNullable, {}, 0},
      {"created_by_msg_id", "INTEGER", kNullable, {}, 0},
      {"item_sent", "INTEGER", kNotNull, {}, 0},
      {"item_ts", "TEXT", kNotNull, {}, 0},
      {"item_deleted", "INTEGER", kNotNull, "0", 0},
      {"item_content", "TEXT", kNotNull, {}, 0},
      {"item_text", "TEXT", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"item_status", "TEXT", kCheckNotNull, {}, 0},
      {"shared_msg_id", "BLOB", kNullable, {}, 0},
      {"quoted_shared_msg_id", "BLOB", kNullable, {}, 0},
      {"quoted_sent_at", "TEXT", kNullable, {}, 0},
      {"quoted_content", "TEXT", kNullable, {}, 0},
      {"quoted_sent", "INTEGER", kNullable, {}, 0},
      {"quoted_member_id", "BLOB", kNullable, {}, 0},
      {"item_edited", "INTEGER", kNullable, {}, 0},
      {"timed_ttl", "INTEGER", kNullable, {}, 0},
      {"timed_delete_at", "TEXT", kNullable, {}, 0},
      {"item_live", "INTEGER", kNullable, {}, 0},
      {"item_deleted_by_group_member_id", "INTEGER", kNullable, {}, 0},
      {"item_deleted_ts", "TEXT", kNullable, {}, 0},
      {"forwarded_by_group_member_id", "INTEGER", kNullable, {}, 0},
      {"item_content_tag", "TEXT", kNullable, {}, 0},
      {"note_folder_id", "INTEGER", kNullable, {}, 0},
      {"fwd_from_tag", "TEXT", kNullable, {}, 0},
      {"fwd_from_chat_name", "TEXT", kNullable, {}, 0},
      {"fwd_from_msg_dir", "INTEGER", kNullable, {}, 0},
      {"fwd_from_contact_id", "INTEGER", kNullable, {}, 0},
      {"fwd_from_group_id", "INTEGER", kNullable, {}, 0},
      {"fwd_from_chat_item_id", "INTEGER", kNullable, {}, 0},
      {"via_proxy", "INTEGER", kNullable, {}, 0},
      {"msg_content_tag", "TEXT", kNullable, {}, 0},
      {"include_in_history", "INTEGER", kNotNull, "0", 0},
      {"user_mention", "INTEGER", kNotNull, "0", 0},
      {"group_scope_tag", "TEXT", kNullable, {}, 0},
      {"group_scope_group_member_id", "INTEGER", kNullable, {}, 0},
      {"show_group_as_sender", "INTEGER", kNotNull, "0", 0},
      {"has_link", "INTEGER", kNotNull, "0", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "SET NULL", "NO ACTION"},
      {{"created_by_msg_id"}, "messages", {"message_id"}, "SET NULL", "NO ACTION"},
      {{"item_deleted_by_group_member_id"}, "group_members", {}, "SET NULL", "NO ACTION"},
      {{"forwarded_by_group_member_id"}, "group_members", {}, "SET NULL", "NO ACTION"},
      {{"note_folder_id"}, "note_folders", {}, "CASCADE", "NO ACTION"},
      {{"fwd_from_contact_id"}, "contacts", {}, "SET NULL", "NO ACTION"},
      {{"fwd_from_group_id"}, "groups", {}, "SET NULL", "NO ACTION"},
      {{"fwd_from_chat_item_id"}, "chat_items", {}, "SET NULL", "NO ACTION"},
      {{"group_scope_group_member_id"}, "group_members", {"group_member_id"}, "CASCADE", "NO ACTION"}},
     {{"created_by_msg_id"}},
     0,
     {{"idx_chat_items_direct_shared_msg_id", true, {"user_id", "contact_id", "shared_msg_id"}},
      {"idx_chat_items_group_shared_msg_id", true, {"user_id", "group_id", "group_member_id", "shared_msg_id"}},
      {"idx_chat_items_group_member_id", false, {"group_member_id"}},
      {"idx_chat_items_contact_id", false, {"contact_id"}},
      {"idx_chat_items_item_status", false, {"item_status"}},
      {"idx_chat_items_item_deleted_by_group_member_id", false, {"item_deleted_by_group_member_id"}},
      {"idx_chat_items_timed_delete_at", false, {"user_id", "timed_delete_at"}},
      {"idx_chat_items_user_id_item_status", false, {"user_id", "item_status"}},
      {"idx_chat_items_forwarded_by_group_member_id", false, {"forwarded_by_group_member_id"}},
      {"chat_items_note_folder_id", false, {"note_folder_id"}},
      {"idx_chat_items_contacts_created_at", false, {"user_id", "contact_id", "created_at"}},
      {"idx_chat_items_notes_created_at", false, {"user_id", "note_folder_id", "created_at"}},
      {"idx_chat_items_fwd_from_contact_id", false, {"fwd_from_contact_id"}},
      {"idx_chat_items_fwd_from_group_id", false, {"fwd_from_group_id"}},
      {"idx_chat_items_fwd_from_chat_item_id", false, {"fwd_from_chat_item_id"}},
      {"idx_chat_items_contacts", false, {"user_id", "contact_id", "item_status", "created_at"}},
      {"idx_chat_items_groups", false, {"user_id", "group_id", "item_status", "item_ts"}},
      {"idx_chat_items_groups_item_ts", false, {"user_id", "group_id", "item_ts"}},
      {"idx_chat_items_notes", false, {"user_id", "note_folder_id", "item_status", "created_at"}},
      {"idx_chat_items_groups_msg_content_tag_item_ts", false, {"user_id", "group_id", "msg_content_tag", "item_ts"}},
      {"idx_chat_items_groups_msg_content_tag_deleted", false,
       {"user_id", "group_id", "msg_content_tag", "item_deleted", "item_sent"}},
      {"idx_chat_items_groups_history", false,
       {"user_id", "group_id", "include_in_history", "item_deleted", "item_ts", "chat_item_id"}},
      {"idx_chat_items_groups_user_mention", false, {"user_id", "group_id", "item_status", "user_mention"}},
      {"idx_chat_items_group_id", false, {"group_id"}},
      {"idx_chat_items_group_id_shared_msg_id", false, {"group_id", "shared_msg_id"}},
      {"idx_chat_items_group_scope_group_member_id", false, {"group_scope_group_member_id"}},
      {"idx_chat_items_group_scope_item_ts", false,
       {"user_id", "group_id", "group_scope_tag", "group_scope_group_member_id", "item_ts"}},
      {"idx_chat_items_group_scope_item_status", false,
       {"user_id", "group_id", "group_scope_tag", "group_scope_group_member_id", "item_status", "item_ts"}},
      {"idx_chat_items_group_scope_stats_all", false,
       {"user_id", "group_id", "group_scope_tag", "group_scope_group_member_id", "item_status", "chat_item_id",
        "user_mention"}},
      {"idx_chat_items_contacts_msg_content_tag_created_at", false,
       {"user_id", "contact_id", "msg_content_tag", "created_at"}},
      {"idx_chat_items_note_folder_msg_content_tag_created_at", false,
       {"user_id", "note_folder_id", "msg_content_tag", "created_at"}},
      {"idx_chat_items_groups_has_link_item_ts", false, {"user_id", "group_id", "has_link", "item_ts"}},
      {"idx_chat_items_contacts_has_link_created_at", false, {"user_id", "contact_id", "has_link", "created_at"}},
      {"idx_chat_items_note_folder_has_link_created_at", false,
       {"user_id", "note_folder_id", "has_link", "created_at"}}}},
    {"chat_item_messages", false, false,
     {{"chat_item_id", "INTEGER", kNotNull, {}, 0},
      {"message_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"chat_item_id"}, "chat_items", {}, "CASCADE", "NO ACTION"},
      {{"message_id"}, "messages", {}, "CASCADE", "NO ACTION"}},
     {{"message_id"}, {"chat_item_id", "message_id"}},
     0,
     {}},
    {"chat_item_versions", false, true,
     {{"chat_item_version_id", "INTEGER", kNullable, {}, 1},
      {"chat_item_id", "INTEGER", kNotNull, {}, 0},
      {"msg_content", "TEXT", kNotNull, {}, 0},
      {"item_version_ts", "TEXT", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"chat_item_id"}, "chat_items", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_chat_item_versions_chat_item_id", false, {"chat_item_id"}}}},
    {"chat_item_reactions", false, true,
     {{"chat_item_reaction_id", "INTEGER", kNullable, {}, 1},
      {"item_member_id", "BLOB", kNullable, {}, 0},
      {"shared_msg_id", "BLOB", kNotNull, {}, 0},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"group_id", "INTEGER", kNullable, {}, 0},
      {"group_member_id", "INTEGER", kNullable, {}, 0},
      {"created_by_msg_id", "INTEGER", kNullable, {}, 0},
      {"reaction", "TEXT", kNotNull, {}, 0},
      {"reaction_sent", "INTEGER", kNotNull, {}, 0},
      {"reaction_ts", "TEXT", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "SET NULL", "NO ACTION"},
      {{"created_by_msg_id"}, "messages", {"message_id"}, "SET NULL", "NO ACTION"}},
     {},
     0,
     {{"idx_chat_item_reactions_shared_msg_id", false, {"shared_msg_id"}},
      {"idx_chat_item_reactions_contact_id", false, {"contact_id"}},
      {"idx_chat_item_reactions_group_id", false, {"group_id"}},
      {"idx_chat_item_reactions_group_member_id", false, {"group_member_id"}},
      {"idx_chat_item_reactions_contact", false, {"contact_id", "shared_msg_id"}},
      {"idx_chat_item_reactions_group", false, {"group_id", "shared_msg_id"}},
      {"idx_chat_item_reactions_created_by_msg_id", false, {"created_by_msg_id"}}}},
    {"chat_item_moderations", false, false,
     {{"chat_item_moderation_id", "INTEGER", kNullable, {}, 1},
      {"group_id", "INTEGER", kNotNull, {}, 0},
      {"moderator_member_id", "INTEGER", kNotNull, {}, 0},
      {"item_member_id", "BLOB", kNotNull, {}, 0},
      {"shared_msg_id", "BLOB", kNotNull, {}, 0},
      {"created_by_msg_id", "INTEGER", kNullable, {}, 0},
      {"moderated_at", "TEXT", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"moderator_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"},
      {{"created_by_msg_id"}, "messages", {"message_id"}, "SET NULL", "NO ACTION"}},
     {},
     0,
     {{"idx_chat_item_moderations_group_id", false, {"group_id"}},
      {"idx_chat_item_moderations_moderator_member_id", false, {"moderator_member_id"}},
      {"idx_chat_item_moderations_created_by_msg_id", false, {"created_by_msg_id"}},
      {"idx_chat_item_moderations_group", false, {"group_id", "item_member_id", "shared_msg_id"}}}},
    {"chat_item_mentions", false, true,
     {{"chat_item_mention_id", "INTEGER", kNullable, {}, 1},
      {"group_id", "INTEGER", kNotNull, {}, 0},
      {"member_id", "BLOB", kNotNull, {}, 0},
      {"chat_item_id", "INTEGER", kNotNull, {}, 0},
      {"display_name", "TEXT", kNotNull, {}, 0}},
     {{{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"chat_item_id"}, "chat_items", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_chat_item_mentions_group_id", false, {"group_id"}},
      {"idx_chat_item_mentions_chat_item_id", false, {"chat_item_id"}},
      {"idx_chat_item_mentions_display_name", true, {"chat_item_id", "display_name"}},
      {"idx_chat_item_mentions_member_id", true, {"chat_item_id", "member_id"}}}},
    {"group_snd_item_statuses", false, false,
     {{"group_snd_item_status_id", "INTEGER", kNullable, {}, 1},
      {"chat_item_id", "INTEGER", kNotNull, {}, 0},
      {"group_member_id", "INTEGER", kNotNull, {}, 0},
      {"group_snd_item_status", "TEXT", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"via_proxy", "INTEGER", kNullable, {}, 0}},
     {{{"chat_item_id"}, "chat_items", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_group_snd_item_statuses_chat_item_id", false, {"chat_item_id"}},
      {"idx_group_snd_item_statuses_group_member_id", false, {"group_member_id"}},
      {"idx_group_snd_item_statuses_chat_item_id_group_member_id", false, {"chat_item_id", "group_member_id"}}}},
    {"files", false, false,
     {{"file_id", "INTEGER", kNullable, {}, 1},
      {"contact_id", "INTEGER", kNullable, {}, 0},
      {"group_id", "INTEGER", kNullable, {}, 0},
      {"file_name", "TEXT", kNotNull, {}, 0},
      {"file_path", "TEXT", kNullable, {}, 0},
      {"file_size", "INTEGER", kNotNull, {}, 0},
      {"chunk_size", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"chat_item_id", "INTEGER", kNullable, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"cancelled", "INTEGER", kNullable, {}, 0},
      {"ci_file_status", "TEXT", kNullable, {}, 0},
      {"file_inline", "TEXT", kNullable, {}, 0},
      {"agent_snd_file_id", "BLOB", kNullable, {}, 0},
      {"private_snd_file_descr", "TEXT", kNullable, {}, 0},
      {"agent_snd_file_deleted", "INTEGER", kCheckNotNull, "0", 0},
      {"protocol", "TEXT", kNotNull, "'qmp'", 0},
      {"file_crypto_key", "BLOB", kNullable, {}, 0},
      {"file_crypto_nonce", "BLOB", kNullable, {}, 0},
      {"note_folder_id", "INTEGER", kNullable, {}, 0},
      {"redirect_file_id", "INTEGER", kNullable, {}, 0}},
     {{{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"},
      {{"chat_item_id"}, "chat_items", {}, "CASCADE", "NO ACTION"},
      {{"note_folder_id"}, "note_folders", {}, "CASCADE", "NO ACTION"},
      {{"redirect_file_id"}, "files", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_files_chat_item_id", false, {"chat_item_id"}},
      {"idx_files_user_id", false, {"user_id"}},
      {"idx_files_group_id", false, {"group_id"}},
      {"idx_files_contact_id", false, {"contact_id"}},
      {"files_note_folder_id", false, {"note_folder_id"}},
      {"idx_files_redirect_file_id", false, {"redirect_file_id"}}}},
    {"snd_files", true, false,
     {{"file_id", "INTEGER", kNotNull, {}, 1},
      {"connection_id", "INTEGER", kNotNull, {}, 2},
      {"file_status", "TEXT", kNotNull, {}, 0},
      {"group_member_id", "INTEGER", kNullable, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"file_inline", "TEXT", kNullable, {}, 0},
      {"last_inline_msg_delivery_id", "INTEGER", kNullable, {}, 0},
      {"file_descr_id", "INTEGER", kNullable, {}, 0}},
     {{{"file_id"}, "files", {}, "CASCADE", "NO ACTION"},
      {{"connection_id"}, "connections", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"},
      {{"file_descr_id"}, "qftp_file_descriptions", {}, "SET NULL", "NO ACTION"}},
     {},
     0,
     {{"idx_snd_files_last_inline_msg_delivery_id", true, {"last_inline_msg_delivery_id"}},
      {"idx_snd_files_group_member_id", false, {"group_member_id"}},
      {"idx_snd_files_connection_id", false, {"connection_id"}},
      {"idx_snd_files_file_id", false, {"file_id"}},
      {"idx_snd_files_file_descr_id", false, {"file_descr_id"}}}},
    {"rcv_files", false, false,
     {{"file_id", "INTEGER", kNullable, {}, 1},
      {"file_status", "TEXT", kNotNull, {}, 0},
      {"group_member_id", "INTEGER", kNullable, {}, 0},
      {"file_queue_info", "BLOB", kNullable, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0},
      {"rcv_file_inline", "TEXT", kNullable, {}, 0},
      {"file_inline", "TEXT", kNullable, {}, 0},
      {"file_descr_id", "INTEGER", kNullable, {}, 0},
      {"agent_rcv_file_id", "BLOB", kNullable, {}, 0},
      {"agent_rcv_file_deleted", "INTEGER", kCheckNotNull, "0", 0},
      {"to_receive", "INTEGER", kNullable, {}, 0},
      {"user_approved_relays", "INTEGER", kNotNull, "0", 0}},
     {{{"file_id"}, "files", {}, "CASCADE", "NO ACTION"},
      {{"group_member_id"}, "group_members", {}, "CASCADE", "NO ACTION"},
      {{"file_descr_id"}, "qftp_file_descriptions", {}, "SET NULL", "NO ACTION"}},
     {},
     0,
     {{"idx_rcv_files_group_member_id", false, {"group_member_id"}},
      {"idx_rcv_files_file_descr_id", false, {"file_descr_id"}}}},
    {"rcv_file_chunks", true, false,
     {{"file_id", "INTEGER", kNotNull, {}, 1},
      {"chunk_number", "INTEGER", kNotNull, {}, 2},
      {"chunk_agent_msg_id", "INTEGER", kNotNull, {}, 0},
      {"chunk_stored", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0}},
     {{{"file_id"}, "rcv_files", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_rcv_file_chunks_file_id", false, {"file_id"}}}},
    {"qftp_file_descriptions", false, true,
     {{"file_descr_id", "INTEGER", kNullable, {}, 1},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"file_descr_text", "TEXT", kNotNull, {}, 0},
      {"file_descr_part_no", "INTEGER", kNotNull, "0", 0},
      {"file_descr_complete", "INTEGER", kNotNull, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_qftp_file_descriptions_user_id", false, {"user_id"}}}},
    {"extra_qftp_file_descriptions", false, false,
     {{"extra_file_descr_id", "INTEGER", kNullable, {}, 1},
      {"file_id", "INTEGER", kNotNull, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"file_descr_text", "TEXT", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"file_id"}, "files", {}, "CASCADE", "NO ACTION"},
      {{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_extra_qftp_file_descriptions_file_id", false, {"file_id"}},
      {"idx_extra_qftp_file_descriptions_user_id", false, {"user_id"}}}},
    {"protocol_servers", false, false,
     {{"qmp_server_id", "INTEGER", kNullable, {}, 1},
      {"host", "TEXT", kNotNull, {}, 0},
      {"port", "TEXT", kNotNull, {}, 0},
      {"key_hash", "BLOB", kNotNull, {}, 0},
      {"basic_auth", "TEXT", kNullable, {}, 0},
      {"preset", "INTEGER", kNotNull, "0", 0},
      {"tested", "INTEGER", kNullable, {}, 0},
      {"enabled", "INTEGER", kNotNull, "1", 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"protocol", "TEXT", kNotNull, "'qmp'", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {{"user_id", "host", "port"}},
     0,
     {{"idx_qmp_servers_user_id", false, {"user_id"}}}},
    {"known_servers", true, false,
     {{"server_id", "INTEGER", kNotNull, {}, 1},
      {"host", "TEXT", kNotNull, {}, 0},
      {"port", "TEXT", kNotNull, {}, 0},
      {"key_hash", "BLOB", kNullable, {}, 0},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kCheckNotNull, {}, 0},
      {"updated_at", "TEXT", kCheckNotNull, {}, 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {{"user_id", "host", "port"}},
     0,
     {}},
    {"server_operators", false, true,
     {{"server_operator_id", "INTEGER", kNullable, {}, 1},
      {"server_operator_tag", "TEXT", kNullable, {}, 0},
      {"trade_name", "TEXT", kNotNull, {}, 0},
      {"legal_name", "TEXT", kNullable, {}, 0},
      {"server_domains", "TEXT", kNullable, {}, 0},
      {"enabled", "INTEGER", kNotNull, "1", 0},
      {"qmp_role_storage", "INTEGER", kNotNull, "1", 0},
      {"qmp_role_proxy", "INTEGER", kNotNull, "1", 0},
      {"qftp_role_storage", "INTEGER", kNotNull, "1", 0},
      {"qftp_role_proxy", "INTEGER", kNotNull, "1", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {},
     {},
     0,
     {}},
    {"usage_conditions", false, true,
     {{"usage_conditions_id", "INTEGER", kNullable, {}, 1},
      {"conditions_commit", "TEXT", kNotNull, {}, 0},
      {"notified_at", "TEXT", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {},
     {{"conditions_commit"}},
     0,
     {}},
    {"operator_usage_conditions", false, true,
     {{"operator_usage_conditions_id", "INTEGER", kNullable, {}, 1},
      {"server_operator_id", "INTEGER", kNullable, {}, 0},
      {"server_operator_tag", "TEXT", kNullable, {}, 0},
      {"conditions_commit", "TEXT", kNotNull, {}, 0},
      {"accepted_at", "TEXT", kNullable, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"auto_accepted", "INTEGER", kNullable, "0", 0}},
     {{{"server_operator_id"}, "server_operators", {"server_operator_id"}, "SET NULL", "CASCADE"}},
     {},
     0,
     {{"idx_operator_usage_conditions_server_operator_id", false, {"server_operator_id"}},
      {"idx_operator_usage_conditions_conditions_commit", true, {"conditions_commit", "server_operator_id"}}}},
    {"remote_hosts", false, true,
     {{"remote_host_id", "INTEGER", kNullable, {}, 1},
      {"host_device_name", "TEXT", kNotNull, {}, 0},
      {"store_path", "TEXT", kNotNull, {}, 0},
      {"ca_key", "BLOB", kNotNull, {}, 0},
      {"ca_cert", "BLOB", kNotNull, {}, 0},
      {"id_key", "BLOB", kNotNull, {}, 0},
      {"host_fingerprint", "BLOB", kNotNull, {}, 0},
      {"host_dh_pub", "BLOB", kNotNull, {}, 0},
      {"bind_addr", "TEXT", kNullable, {}, 0},
      {"bind_iface", "TEXT", kNullable, {}, 0},
      {"bind_port", "INTEGER", kNullable, {}, 0}},
     {},
     {},
     0,
     {{"idx_remote_hosts_host_fingerprint", true, {"host_fingerprint"}}}},
    {"remote_controllers", false, true,
     {{"remote_ctrl_id", "INTEGER", kNullable, {}, 1},
      {"ctrl_device_name", "TEXT", kNotNull, {}, 0},
      {"ca_key", "BLOB", kNotNull, {}, 0},
      {"ca_cert", "BLOB", kNotNull, {}, 0},
      {"ctrl_fingerprint", "BLOB", kNotNull, {}, 0},
      {"id_pub", "BLOB", kNotNull, {}, 0},
      {"dh_priv_key", "BLOB", kNotNull, {}, 0},
      {"prev_dh_priv_key", "BLOB", kNullable, {}, 0}},
     {},
     {},
     0,
     {{"idx_remote_controllers_ctrl_fingerprint", true, {"ctrl_fingerprint"}}}},
    {"app_settings", false, false,
     {{"app_settings", "TEXT", kNotNull, {}, 0}},
     {},
     {},
     0,
     {}},
    {"chat_tags", false, true,
     {{"chat_tag_id", "INTEGER", kNullable, {}, 1},
      {"user_id", "INTEGER", kNullable, {}, 0},
      {"chat_tag_text", "TEXT", kNotNull, {}, 0},
      {"chat_tag_emoji", "TEXT", kNullable, {}, 0},
      {"tag_order", "INTEGER", kNotNull, {}, 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_chat_tags_user_id", false, {"user_id"}},
      {"idx_chat_tags_user_id_chat_tag_text", true, {"user_id", "chat_tag_text"}},
      {"idx_chat_tags_user_id_chat_tag_emoji", true, {"user_id", "chat_tag_emoji"}}}},
    {"chat_tags_chats", false, false,
     {{"contact_id", "INTEGER", kNullable, {}, 0},
      {"group_id", "INTEGER", kNullable, {}, 0},
      {"chat_tag_id", "INTEGER", kNotNull, {}, 0}},
     {{{"contact_id"}, "contacts", {}, "CASCADE", "NO ACTION"},
      {{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"chat_tag_id"}, "chat_tags", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_chat_tags_chats_chat_tag_id", false, {"chat_tag_id"}},
      {"idx_chat_tags_chats_chat_tag_id_contact_id", true, {"contact_id", "chat_tag_id"}},
      {"idx_chat_tags_chats_chat_tag_id_group_id", true, {"group_id", "chat_tag_id"}}}},
    {"note_folders", false, true,
     {{"note_folder_id", "INTEGER", kNullable, {}, 1},
      {"user_id", "INTEGER", kNotNull, {}, 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"chat_ts", "TEXT", kNotNull, "datetime('now')", 0},
      {"favorite", "INTEGER", kNotNull, "0", 0},
      {"unread_chat", "INTEGER", kNotNull, "0", 0}},
     {{{"user_id"}, "users", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"note_folders_user_id", false, {"user_id"}}}},
    {"delivery_tasks", false, true,
     {{"delivery_task_id", "INTEGER", kNullable, {}, 1},
      {"group_id", "INTEGER", kNotNull, {}, 0},
      {"worker_scope", "TEXT", kNotNull, {}, 0},
      {"job_scope_spec_tag", "TEXT", kNullable, {}, 0},
      {"job_scope_include_pending", "INTEGER", kNullable, {}, 0},
      {"job_scope_support_gm_id", "INTEGER", kNullable, {}, 0},
      {"sender_group_member_id", "INTEGER", kNotNull, {}, 0},
      {"message_id", "INTEGER", kNullable, {}, 0},
      {"message_from_channel", "INTEGER", kNotNull, "0", 0},
      {"task_status", "TEXT", kNotNull, {}, 0},
      {"task_err_reason", "TEXT", kNullable, {}, 0},
      {"failed", "INTEGER", kNullable, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"job_scope_support_gm_id"}, "group_members", {"group_member_id"}, "CASCADE", "NO ACTION"},
      {{"sender_group_member_id"}, "group_members", {"group_member_id"}, "CASCADE", "NO ACTION"},
      {{"message_id"}, "messages", {}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_delivery_tasks_group_id", false, {"group_id"}},
      {"idx_delivery_tasks_job_scope_support_gm_id", false, {"job_scope_support_gm_id"}},
      {"idx_delivery_tasks_sender_group_member_id", false, {"sender_group_member_id"}},
      {"idx_delivery_tasks_message_id", false, {"message_id"}},
      {"idx_delivery_tasks_next", false, {"group_id", "worker_scope", "failed", "task_status"}},
      {"idx_delivery_tasks_next_for_job_scope", false,
       {"group_id", "worker_scope", "job_scope_spec_tag", "job_scope_include_pending", "job_scope_support_gm_id",
        "failed", "task_status"}},
      {"idx_delivery_tasks_next_for_job_scope_sender", false,
       {"group_id", "worker_scope", "job_scope_spec_tag", "job_scope_include_pending", "job_scope_support_gm_id",
        "sender_group_member_id", "failed", "task_status"}},
      {"idx_delivery_tasks_created_at", false, {"created_at"}}}},
    {"delivery_jobs", false, true,
     {{"delivery_job_id", "INTEGER", kNullable, {}, 1},
      {"group_id", "INTEGER", kNotNull, {}, 0},
      {"worker_scope", "TEXT", kNotNull, {}, 0},
      {"job_scope_spec_tag", "TEXT", kNullable, {}, 0},
      {"job_scope_include_pending", "INTEGER", kNullable, {}, 0},
      {"job_scope_support_gm_id", "INTEGER", kNullable, {}, 0},
      {"single_sender_group_member_id", "INTEGER", kNullable, {}, 0},
      {"body", "BLOB", kNullable, {}, 0},
      {"cursor_group_member_id", "INTEGER", kNullable, {}, 0},
      {"job_status", "TEXT", kNotNull, {}, 0},
      {"job_err_reason", "TEXT", kNullable, {}, 0},
      {"failed", "INTEGER", kNullable, "0", 0},
      {"created_at", "TEXT", kNotNull, "datetime('now')", 0},
      {"updated_at", "TEXT", kNotNull, "datetime('now')", 0}},
     {{{"group_id"}, "groups", {}, "CASCADE", "NO ACTION"},
      {{"job_scope_support_gm_id"}, "group_members", {"group_member_id"}, "CASCADE", "NO ACTION"},
      {{"single_sender_group_member_id"}, "group_members", {"group_member_id"}, "CASCADE", "NO ACTION"}},
     {},
     0,
     {{"idx_delivery_jobs_group_id", false, {"group_id"}},
      {"idx_delivery_jobs_job_scope_support_gm_id", false, {"job_scope_support_gm_id"}},
      {"idx_delivery_jobs_single_sender_group_member_id", false, {"single_sender_group_member_id"}},
      {"idx_delivery_jobs_next", false, {"group_id", "worker_scope", "failed", "job_status"}},
      {"idx_delivery_jobs_created_at", false, {"created_at"}}}},
  };
  return tables;
}

// The schema tables and the migrations table of the runner, which the last
// migration makes STRICT like every other table.
const std::vector<TableSpec>& allTables() {
  static const std::vector<TableSpec> tables = [] {
    std::vector<TableSpec> all = schemaTables();
    all.push_back({"migrations", false, false,
                   {{"name", "TEXT", kNotNull, {}, 1},
                    {"ts", "TEXT", kNotNull, {}, 0},
                    {"down", "TEXT", kNullable, {}, 0}},
                   {},
                   {},
                   0,
                   {}});
    return all;
  }();
  return tables;
}

// The triggers that keep groups.summary_current_members_count, by the event
// each one follows.
const std::vector<std::pair<std::string, std::string>> kTriggers = {
    {"on_group_members_insert_update_summary", "INSERT"},
    {"on_group_members_delete_update_summary", "DELETE"},
    {"on_group_members_update_update_summary", "UPDATE"},
};

// The migration list of the chat database, oldest first.
const std::vector<std::string> kMigrationNames = {
    "20220101_initial",
    "20220122_v1_1",
    "20220205_chat_item_status",
    "20220210_deduplicate_contact_requests",
    "20220224_messages_fks",
    "20220301_qmp_servers",
    "20220302_profile_images",
    "20220304_msg_quotes",
    "20220321_chat_item_edited",
    "20220404_files_status_fields",
    "20220514_profiles_user_id",
    "20220626_auto_reply",
    "20220702_calls",
    "20220715_groups_chat_item_id",
    "20220811_chat_items_indices",
    "20220812_incognito_profiles",
    "20220818_chat_notifications",
    "20220822_groups_host_conn_custom_user_profile_id",
    "20220823_delete_broken_group_event_chat_items",
    "20220824_profiles_local_alias",
    "20220909_commands",
    "20220926_connection_alias",
    "20220928_settings",
    "20221001_shared_msg_id_indices",
    "20221003_delete_broken_integrity_error_chat_items",
    "20221004_idx_msg_deliveries_message_id",
    "20221011_user_contact_links_group_id",
    "20221012_inline_files",
    "20221019_unread_chat",
    "20221021_auto_accept__group_links",
    "20221024_contact_used",
    "20221025_chat_settings",
    "20221029_group_link_id",
    "20221112_server_password",
    "20221115_server_cfg",
    "20221129_delete_group_feature_items",
    "20221130_delete_item_deleted",
    "20221209_verified_connection",
    "20221210_idxs",
    "20221211_group_description",
    "20221212_chat_items_timed",
    "20221214_live_message",
    "20221222_chat_ts",
    "20221223_idx_chat_items_item_status",
    "20221230_idxs",
    "20230107_connections_auth_err_counter",
    "20230111_users_agent_user_id",
    "20230117_fkey_indexes",
    "20230118_recreate_qmp_servers",
    "20230129_drop_chat_items_group_idx",
    "20230206_item_deleted_by_group_member_id",
    "20230303_group_link_role",
    "20230317_hidden_profiles",
    "20230318_file_description",
    "20230321_agent_file_deleted",
    "20230328_files_protocol",
    "20230402_protocol_servers",
    "20230411_extra_qftp_file_descriptions",
    "20230420_rcv_files_to_receive",
    "20230422_profile_contact_links",
    "20230504_recreate_msg_delivery_events_cleanup_messages",
    "20230505_chat_item_versions",
    "20230511_reactions",
    "20230519_item_deleted_ts",
    "20230526_indexes",
    "20230529_indexes",
    "20230608_deleted_contacts",
    "20230618_favorite_chats",
    "20230621_chat_item_moderations",
    "20230705_delivery_receipts",
    "20230721_group_snd_item_statuses",
    "20230814_indexes",
    "20230827_file_encryption",
    "20230829_connections_chat_vrange",
    "20230903_connections_to_subscribe",
    "20230913_member_contacts",
    "20230914_member_probes",
    "20230926_contact_status",
    "20231002_conn_initiated",
    "20231009_via_group_link_uri_hash",
    "20231010_member_settings",
    "20231019_indexes",
    "20231030_xgrplinkmem_received",
    "20231107_indexes",
    "20231113_group_forward",
    "20231114_remote_control",
    "20231126_remote_ctrl_address",
    "20231207_chat_list_pagination",
    "20231214_item_content_tag",
    "20231215_recreate_msg_deliveries",
    "20240102_note_folders",
    "20240104_members_profile_update",
    "20240115_block_member_for_all",
    "20240122_indexes",
    "20240214_redirect_file_id",
    "20240222_app_settings",
    "20240226_users_restrict",
    "20240228_pq",
    "20240313_drop_agent_ack_cmd_id",
    "20240324_custom_data",
    "20240402_item_forwarded",
    "20240430_ui_theme",
    "20240501_chat_deleted",
    "20240510_chat_items_via_proxy",
    "20240515_rcv_files_user_approved_relays",
    "20240528_quota_err_counter",
    "20240827_calls_uuid",
    "20240920_user_order",
    "20241008_indexes",
    "20241010_contact_requests_contact_id",
    "20241023_chat_item_autoincrement_id",
    "20241027_server_operators",
    "20241125_indexes",
    "20241128_business_chats",
    "20241205_business_chat_members",
    "20241222_operator_conditions",
    "20241223_chat_tags",
    "20241230_reports",
    "20250105_indexes",
    "20250115_chat_ttl",
    "20250122_chat_items_include_in_history",
    "20250126_mentions",
    "20250129_delete_unused_contacts",
    "20250130_indexes",
    "20250402_short_links",
    "20250512_member_admission",
    "20250513_group_scope",
    "20250526_short_links",
    "20250702_contact_requests_remove_cascade_delete",
    "20250704_groups_conn_link_prepared_connection",
    "20250709_profile_short_descr",
    "20250721_indexes",
    "20250729_member_contact_requests",
    "20250801_via_group_link_uri",
    "20250802_chat_peer_type",
    "20250813_delivery_tasks",
    "20250919_group_summary",
    "20250922_remove_unused_connections",
    "20251007_connections_sync",
    "20251017_chat_tags_cascade",
    "20251117_member_relations_vector",
    "20251128_migrate_member_relations",
    "20251230_strict_tables",
    "20260108_chat_indices",
    "20260122_has_link",
};
// The first migrations have no down script; one down script is a single line break.
constexpr std::size_t kWithoutDown = 52;
constexpr std::string_view kEmptyDownMigration = "20250129_delete_unused_contacts";

// The member statuses and whether they count as current, in insertion order.
const std::vector<std::pair<std::string, std::int64_t>> kMemberStatusPredicates = {
    {"rejected", 0},  {"removed", 0},   {"left", 0},      {"deleted", 0},   {"unknown", 0},
    {"invited", 0},   {"pending_approval", 0}, {"pending_review", 0}, {"introduced", 1},
    {"intro-inv", 1}, {"accepted", 1},  {"announced", 1}, {"connected", 1}, {"complete", 1},
    {"creator", 1},
};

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
bool isNull(const DB::SQLData& v) { return std::holds_alternative<DB::SQLNull>(v); }

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The SQL text with comments and identifier quotes removed, upper-cased,
// whitespace collapsed and no space next to parentheses and commas, so that
// constraints can be found however the definition is laid out. Text
// literals are kept as they are.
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
    if (c == '\'') {
      const std::size_t end = sql.find('\'', i + 1);
      const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      if (space && !out.empty() && out.back() != '(' && out.back() != ',') out += ' ';
      space = false;
      out.append(sql.substr(i, stop - i));
      i = stop - 1;
    } else if (c == '"' || c == '`' || c == '[' || c == ']') {
      continue;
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

// Whether the normalized definition holds a CHECK that `column` is not NULL.
bool hasCheckNotNull(const std::string& sql, const std::string& column) {
  const std::string c = upper(column);
  for (const std::string& form :
       {"CHECK(" + c + " NOT NULL)", "CHECK(" + c + " IS NOT NULL)", "CHECK(" + c + " NOTNULL)"})
    if (sql.find(form) != std::string::npos) return true;
  return false;
}

// Defaults compare as pragma table_info shows them, except that a text
// written in double quotes is the same text as in single quotes; a default
// expected in double quotes (calls.call_uuid) must be written so.
bool sameDefault(const std::optional<std::string>& got, const std::optional<std::string>& want) {
  if (!got || !want) return !got && !want;
  if (*got == *want) return true;
  auto inner = [](const std::string& s, char quote) -> std::optional<std::string> {
    if (s.size() < 2 || s.front() != quote || s.back() != quote) return std::nullopt;
    std::string body = s.substr(1, s.size() - 2), out;
    for (std::size_t i = 0; i < body.size(); ++i) {
      out += body[i];
      if (body[i] == quote && i + 1 < body.size() && body[i + 1] == quote) ++i;
    }
    return out;
  };
  const auto wantText = inner(*want, '\'');
  return wantText && inner(*got, '"') == wantText;
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::vector<std::string> primaryKey(const TableSpec& t) {
  std::vector<const ColumnSpec*> key;
  for (const ColumnSpec& c : t.columns)
    if (c.pk > 0) key.push_back(&c);
  std::sort(key.begin(), key.end(), [](const ColumnSpec* a, const ColumnSpec* b) { return a->pk < b->pk; });
  std::vector<std::string> names;
  for (const ColumnSpec* c : key) names.push_back(c->name);
  return names;
}

const TableSpec* expectedTable(const std::string& name) {
  for (const TableSpec& t : allTables())
    if (t.name == name) return &t;
  return nullptr;
}

std::string describe(const ForeignKeySpec& fk) {
  return "(" + join(fk.from) + ") -> " + fk.table + " (" + join(fk.to) + ") ON DELETE " + fk.onDelete +
         " ON UPDATE " + fk.onUpdate;
}

// Which migration of the list failed to apply to the file at `path`: the one
// after the last that the migrations table records.
std::string failedMigration(const std::string& path) {
  sqlite3* db = nullptr;
  std::string where;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM migrations", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      const auto applied = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
      where = "\n" + std::to_string(applied) + " migrations applied; failed: " +
              (applied < kMigrationNames.size() ? kMigrationNames[applied] : std::string("none"));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return where;
}

// One new chat database in a temporary directory, opened with the program's
// migration list and the chat database's SQL functions, shared by the tests
// of the suite: they read it, or roll back what they change.
class ChatSchemaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string templ = (fs::path(::testing::TempDir()) / "chat_schema_XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
      openFailure_ = "cannot create a temporary directory";
      return;
    }
    dir_ = templ;
    const std::string path = (dir_ / "x_chat.db").string();
    startedAt_ = utcNow();
    const DBOpts opts{path, Mobile::chatDBFunctions(), kit::Secret(std::string_view()), true, false, DB::TQSlow{0}};
    try {
      auto opened = createChatStore(opts, MigrationConfig{MigrationConfirmation::MCYesUp, std::nullopt});
      if (opened.ok()) {
        store_ = *opened;
      } else {
        openFailure_ = AgentSQL::Migrations::migrationErrorJSON(opened.error());
      }
    } catch (const std::exception& e) {
      openFailure_ = e.what() + failedMigration(path);
    }
    finishedAt_ = utcNow();
  }
  static void TearDownTestSuite() {
    if (store_) AgentSQL::closeDBStore(*store_);
    store_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  void SetUp() override { ASSERT_TRUE(store_) << "the chat database did not open: " << openFailure_; }

  static std::vector<DB::Row> rows(std::string_view sql, const DB::Params& params = {}) {
    return AgentSQL::Common::withConnectionPriority(*store_, false, [&](DB::Connection& db) {
      return DB::query(db, sql, params, [](const DB::Row& r) { return r; });
    });
  }
  static std::int64_t count(std::string_view sql, const DB::Params& params = {}) {
    const auto r = rows(sql, params);
    if (r.size() != 1 || r[0].size() != 1) {
      ADD_FAILURE() << "not one value: " << sql;
      return -1;
    }
    return number(r[0][0]);
  }
  static std::vector<std::string> column(std::string_view sql, const DB::Params& params = {}) {
    std::vector<std::string> out;
    for (const auto& r : rows(sql, params)) out.push_back(text(r[0]));
    return out;
  }

  // Every difference between the database's tables and the expected ones.
  static std::vector<std::string> tableDifferences();

  static inline fs::path dir_;
  static inline std::shared_ptr<DBStore> store_;
  static inline std::string openFailure_;
  static inline std::string startedAt_, finishedAt_;  // UTC times, to the second, around the open
};

std::vector<std::string> ChatSchemaTest::tableDifferences() {
  std::vector<std::string> diffs;
  std::map<std::string, std::string> sqlOf;
  for (const auto& r : rows("SELECT name, sql FROM sqlite_master WHERE type = 'table'")) sqlOf[text(r[0])] = text(r[1]);
  std::set<std::string> expectedNames = {"sqlite_sequence"};

  for (const TableSpec& t : allTables()) {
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
    const std::size_t fails = occurrences(sql, "ON CONFLICT FAIL");
    if (fails != static_cast<std::size_t>(t.onConflictFail))
      diffs.push_back(where + std::to_string(fails) + " constraints ON CONFLICT FAIL, expected " +
                      std::to_string(t.onConflictFail));

    // Columns: order first, then each column's attributes.
    const std::vector<std::string> key = primaryKey(t);
    const bool rowidAlias = !t.withoutRowid && key.size() == 1;
    std::vector<std::string> names, expectedColumns;
    std::map<std::string, DB::Row> found;
    for (const auto& r : rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
                              {t.name})) {
      names.push_back(text(r[0]));
      found.emplace(text(r[0]), r);
    }
    for (const ColumnSpec& c : t.columns) expectedColumns.push_back(c.name);
    if (names != expectedColumns)
      diffs.push_back(where + "columns (" + join(names) + "), expected (" + join(expectedColumns) + ")");
    std::size_t checks = 0;
    for (const ColumnSpec& want : t.columns) {
      checks += want.nulls == kCheckNotNull ? 1 : 0;
      auto it = found.find(want.name);
      if (it == found.end()) continue;
      const DB::Row& got = it->second;
      const std::string col = where + "column `" + want.name + "`: ";
      if (upper(text(got[1])) != want.type) diffs.push_back(col + "type " + text(got[1]) + ", expected " + want.type);
      // An INTEGER PRIMARY KEY takes a new row id for NULL whether or not it is declared NOT NULL.
      const bool isRowid = rowidAlias && want.pk == 1 && want.type == "INTEGER";
      if (!isRowid && (number(got[2]) != 0) != (want.nulls == kNotNull))
        diffs.push_back(col + (want.nulls == kNotNull ? "should be NOT NULL" : "should not be NOT NULL"));
      if (hasCheckNotNull(sql, want.name) != (want.nulls == kCheckNotNull))
        diffs.push_back(col + (want.nulls == kCheckNotNull ? "CHECK not NULL missing" : "unexpected CHECK not NULL"));
      const auto dflt = optText(got[3]);
      if (!sameDefault(dflt, want.dflt))
        diffs.push_back(col + "default " + dflt.value_or("none") + ", expected " + want.dflt.value_or("none"));
      if (number(got[4]) != want.pk)
        diffs.push_back(col + "primary key position " + std::to_string(number(got[4])) + ", expected " +
                        std::to_string(want.pk));
    }
    if (occurrences(sql, "CHECK(") != checks)
      diffs.push_back(where + std::to_string(occurrences(sql, "CHECK(")) + " CHECK constraints, expected " +
                      std::to_string(checks));

    // Foreign keys as sets (SQLite numbers them in reverse order of
    // declaration), an unnamed target column list read as the target's
    // primary key.
    std::map<std::int64_t, ForeignKeySpec> byId;
    for (const auto& r : rows("SELECT id, \"table\", \"from\", \"to\", on_delete, on_update "
                              "FROM pragma_foreign_key_list(?) ORDER BY id, seq",
                              {t.name})) {
      ForeignKeySpec& fk = byId[number(r[0])];
      fk.table = text(r[1]);
      fk.from.push_back(text(r[2]));
      if (auto to = optText(r[3])) fk.to.push_back(*to);
      fk.onDelete = text(r[4]);
      fk.onUpdate = text(r[5]);
    }
    std::multiset<std::string> gotFks, wantFks;
    for (auto& [id, fk] : byId) {
      if (fk.to.empty()) fk.to = column("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {fk.table});
      gotFks.insert(describe(fk));
    }
    std::size_t deferred = 0;
    for (ForeignKeySpec fk : t.foreignKeys) {
      if (fk.to.empty())
        if (const TableSpec* target = expectedTable(fk.table)) fk.to = primaryKey(*target);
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
    std::map<std::string, IndexSpec> explicitIndexes;
    std::multiset<std::string> gotUniques, wantUniques;
    for (const auto& r : rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)", {t.name})) {
      IndexSpec index{text(r[0]), number(r[1]) != 0, {}};
      const std::string at = where + "index `" + index.name + "`: ";
      for (const auto& c : rows("SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno",
                                {index.name})) {
        index.columns.push_back(optText(c[0]).value_or("<expression>"));
        if (number(c[1]) != 0) diffs.push_back(at + "column `" + index.columns.back() + "` is DESC");
      }
      if (number(r[3]) != 0) diffs.push_back(at + "is partial");
      const std::string origin = text(r[2]);
      if (origin == "c") explicitIndexes.emplace(index.name, index);
      if (origin == "u") gotUniques.insert(join(index.columns));
    }
    for (const auto& u : t.uniques) wantUniques.insert(join(u));
    for (const std::string& u : wantUniques)
      if (!gotUniques.count(u)) diffs.push_back(where + "missing UNIQUE (" + u + ")");
    for (const std::string& u : gotUniques)
      if (!wantUniques.count(u)) diffs.push_back(where + "unexpected UNIQUE (" + u + ")");
    for (const IndexSpec& want : t.indexes) {
      auto it = explicitIndexes.find(want.name);
      if (it == explicitIndexes.end()) {
        diffs.push_back(where + "missing index `" + want.name + "`");
        continue;
      }
      const std::string at = where + "index `" + want.name + "`: ";
      if (it->second.unique != want.unique)
        diffs.push_back(at + (want.unique ? "should be UNIQUE" : "should not be UNIQUE"));
      if (it->second.columns != want.columns)
        diffs.push_back(at + "on (" + join(it->second.columns) + "), expected (" + join(want.columns) + ")");
      explicitIndexes.erase(it);
    }
    for (const auto& [name, index] : explicitIndexes) diffs.push_back(where + "unexpected index `" + name + "`");
  }
  for (const auto& [name, sql] : sqlOf)
    if (!expectedNames.count(name)) diffs.push_back("unexpected table `" + name + "`");
  return diffs;
}

// ---- the new database ---------------------------------------------------------------

TEST_F(ChatSchemaTest, NewDatabaseHasExactlyTheExpectedTablesColumnsKeysAndIndexes) {
  const std::vector<std::string> diffs = tableDifferences();
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << join(diffs, "\n");

  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                  "AND name NOT IN ('migrations', 'sqlite_sequence')"),
            48);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%'"),
            176);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'view'"), 0);
}

TEST_F(ChatSchemaTest, TheThreeTriggersFollowChangesOfGroupMembers) {
  std::map<std::string, DB::Row> found;
  for (const auto& r : rows("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger'"))
    found.emplace(text(r[0]), r);
  for (const auto& [name, event] : kTriggers) {
    SCOPED_TRACE(name);
    auto it = found.find(name);
    if (it == found.end()) {
      ADD_FAILURE() << "trigger `" << name << "` missing";
      continue;
    }
    EXPECT_EQ(text(it->second[1]), "group_members");
    const std::regex fires("\\bAFTER " + event + "( OF [A-Z0-9_,]+)? ON GROUP_MEMBERS\\b");
    EXPECT_TRUE(std::regex_search(normalized(text(it->second[2])), fires)) << text(it->second[2]);
    found.erase(it);
  }
  for (const auto& [name, row] : found) ADD_FAILURE() << "unexpected trigger `" << name << "`";
}

// A user with two groups, "team" (1) and "club" (2), and no members yet.
constexpr std::string_view kUserWithGroups = R"(
INSERT INTO users (user_id, contact_id, local_display_name, active_user, created_at, updated_at, agent_user_id)
  VALUES (1, 1, 'alice', 1, datetime('now'), datetime('now'), 1);
INSERT INTO display_names (user_id, local_display_name, ldn_base, created_at, updated_at)
  VALUES (1, 'alice', 'alice', datetime('now'), datetime('now')), (1, 'team', 'team', datetime('now'), datetime('now')),
         (1, 'club', 'club', datetime('now'), datetime('now'));
INSERT INTO contact_profiles (contact_profile_id, display_name, full_name, created_at, updated_at, user_id)
  VALUES (1, 'alice', '', datetime('now'), datetime('now'), 1);
INSERT INTO contacts (contact_id, contact_profile_id, user_id, local_display_name, is_user, updated_at)
  VALUES (1, 1, 1, 'alice', 1, datetime('now'));
INSERT INTO groups (group_id, user_id, local_display_name, created_at, updated_at)
  VALUES (1, 1, 'team', datetime('now'), datetime('now')), (2, 1, 'club', datetime('now'), datetime('now'));
)";

std::string insertMember(int id, std::string_view status) {
  const std::string n = std::to_string(id);
  return "INSERT INTO group_members (group_member_id, group_id, member_id, member_role, member_category, "
         "member_status, user_id, local_display_name, contact_profile_id, created_at, updated_at, index_in_group) "
         "VALUES (" + n + ", 1, x'0" + n + "', 'member', 'invitee', '" + std::string(status) + "', 1, 'alice', 1, "
         "datetime('now'), datetime('now'), " + n + ")";
}

TEST_F(ChatSchemaTest, TriggersCountTheMembersWhoseStatusIsCurrent) {
  struct Step {
    std::string label;
    std::string sql;
    std::int64_t team, club;  // the groups' counts after the step
  };
  const std::vector<Step> steps = {
      {"a connected member joins", insertMember(1, "connected"), 1, 0},
      {"an invited member joins", insertMember(2, "invited"), 1, 0},
      {"a member of a status without a row joins", insertMember(3, "nonsense"), 1, 0},
      {"invited becomes connected", "UPDATE group_members SET member_status = 'connected' WHERE group_member_id = 2",
       2, 0},
      {"connected becomes left", "UPDATE group_members SET member_status = 'left' WHERE group_member_id = 1", 1, 0},
      {"connected becomes complete", "UPDATE group_members SET member_status = 'complete' WHERE group_member_id = 2",
       1, 0},
      {"a member moves to another group", "UPDATE group_members SET group_id = 2 WHERE group_member_id = 2", 1, 0},
      {"an announced member joins", insertMember(4, "announced"), 2, 0},
      {"the announced member is deleted", "DELETE FROM group_members WHERE group_member_id = 4", 1, 0},
      {"the member who left is deleted", "DELETE FROM group_members WHERE group_member_id = 1", 1, 0},
  };
  // Everything runs in one transaction that is rolled back, so the database
  // stays new for the other tests.
  struct RolledBack {};
  try {
    AgentSQL::Common::runStoreTransaction(*store_, false, [&](DB::Connection& db) {
      AgentSQL::execSQL(db, kUserWithGroups);
      const auto counts = [&] {
        return DB::query_(db, "SELECT summary_current_members_count FROM groups ORDER BY group_id",
                          [](const DB::Row& r) { return number(r[0]); });
      };
      EXPECT_EQ(counts(), (std::vector<std::int64_t>{0, 0}));
      for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        AgentSQL::execSQL(db, step.sql);
        EXPECT_EQ(counts(), (std::vector<std::int64_t>{step.team, step.club}));
      }
      throw RolledBack{};
    });
  } catch (const RolledBack&) {
  }
  EXPECT_EQ(count("SELECT count(*) FROM users"), 0);
}

TEST_F(ChatSchemaTest, EveryTableIsStrictAndItsDefinitionSaysSo) {
  const auto tables = rows("SELECT m.name, m.sql, l.wr, l.strict FROM sqlite_master m "
                           "JOIN pragma_table_list l ON l.schema = 'main' AND l.name = m.name "
                           "WHERE m.type = 'table' AND m.name <> 'sqlite_sequence'");
  EXPECT_EQ(tables.size(), allTables().size());
  for (const auto& r : tables) {
    const std::string name = text(r[0]), sql = text(r[1]);
    SCOPED_TRACE(name);
    EXPECT_EQ(number(r[3]), 1) << "not STRICT";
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

TEST_F(ChatSchemaTest, MigrationsTableRecordsEveryMigrationWithTheProgramsDownScripts) {
  const std::vector<Migration>& list = migrations();
  ASSERT_EQ(list.size(), kMigrationNames.size());
  const auto stored = rows("SELECT name, ts, down FROM migrations ORDER BY rowid");
  ASSERT_EQ(stored.size(), kMigrationNames.size());
  const std::regex tsForm(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d+)?)");
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(std::to_string(i + 1) + " " + kMigrationNames[i]);
    EXPECT_EQ(text(stored[i][0]), kMigrationNames[i]);  // applied oldest first
    const std::string ts = text(stored[i][1]);
    EXPECT_TRUE(std::regex_match(ts, tsForm)) << ts;
    EXPECT_GE(ts.substr(0, 19), startedAt_);
    EXPECT_LE(ts.substr(0, 19), finishedAt_);
    if (i < kWithoutDown) {
      EXPECT_TRUE(isNull(stored[i][2])) << "down " << text(stored[i][2]);
    } else {
      EXPECT_EQ(optText(stored[i][2]), list[i].down);
    }
  }
}

TEST_F(ChatSchemaTest, NewDatabaseHoldsOnlyTheSeedRows) {
  const std::set<std::string> seeded = {"migrations", "sqlite_sequence", "group_member_status_predicates",
                                        "connections_sync"};
  for (const std::string& table : column("SELECT name FROM sqlite_master WHERE type = 'table'")) {
    if (seeded.count(table)) continue;
    EXPECT_EQ(count("SELECT count(*) FROM \"" + table + "\""), 0) << table;
  }

  std::vector<std::pair<std::string, std::int64_t>> predicates;
  for (const auto& r : rows("SELECT member_status, current_member FROM group_member_status_predicates ORDER BY rowid"))
    predicates.emplace_back(text(r[0]), number(r[1]));
  EXPECT_EQ(predicates, kMemberStatusPredicates);

  const auto sync = rows("SELECT connections_sync_id, should_sync, last_sync_ts FROM connections_sync");
  ASSERT_EQ(sync.size(), 1u);
  EXPECT_EQ(sync[0][0], DB::SQLData(std::int64_t{1}));
  EXPECT_EQ(sync[0][1], DB::SQLData(std::int64_t{1}));
  EXPECT_TRUE(isNull(sync[0][2])) << text(sync[0][2]);

  // The counter of chat_items was put there for the items of the time (none);
  // connections_sync counted its one row.
  std::vector<std::string> sequence;
  for (const auto& r : rows("SELECT name, seq FROM sqlite_sequence ORDER BY name"))
    sequence.push_back(text(r[0]) + " " + (isNull(r[1]) ? "NULL" : std::to_string(number(r[1]))));
  EXPECT_EQ(sequence, (std::vector<std::string>{"chat_items NULL", "connections_sync 1"}));
}

// ---- the program's list -------------------------------------------------------------

TEST(ChatMigrationList, NamesAreTheExpectedListInStrictlyAscendingOrder) {
  const std::vector<Migration>& list = migrations();
  std::vector<std::string> names;
  for (const Migration& m : list) names.push_back(m.name);
  EXPECT_EQ(names, kMigrationNames);
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]) << "at " << i + 1;
}

TEST(ChatMigrationList, EveryMigrationHasItsUpScriptAndTheNewerOnesTheirDownScripts) {
  const std::vector<Migration>& list = migrations();
  ASSERT_EQ(list.size(), kMigrationNames.size());
  const auto blank = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Migration& m = list[i];
    SCOPED_TRACE(std::to_string(i + 1) + " " + m.name);
    EXPECT_FALSE(blank(m.up));
    EXPECT_EQ(m.down.has_value(), i >= kWithoutDown);
    if (!m.down) continue;
    if (m.name == kEmptyDownMigration) {
      EXPECT_EQ(*m.down, "\n");
    } else {
      EXPECT_FALSE(blank(*m.down));
    }
  }
}

}  // namespace
}  // namespace Quillnet::Chat::Store::SQLite
