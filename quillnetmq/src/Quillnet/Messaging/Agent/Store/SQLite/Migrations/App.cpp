#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/App.h"

#include <algorithm>
#include <string>

#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220101_initial.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220301_snd_queue_keys.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220322_notifications.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220607_v2.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220625_v2_ntf_mode.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220811_onion_hosts.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220817_connection_ntfs.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220905_commands.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20220915_connection_queues.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230110_users.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230117_fkey_indexes.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230120_delete_errors.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230217_server_key_hash.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230223_files.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230320_retry_state.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230401_snd_files.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230510_files_pending_replicas_indexes.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230516_encrypted_rcv_message_hashes.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230531_switch_status.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230615_ratchet_sync.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230701_delivery_receipts.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230720_delete_expired_messages.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230722_indexes.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230814_indexes.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20230829_crypto_files.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20231222_command_created_at.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20231225_failed_work_items.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20240121_message_delivery_indexes.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20240124_file_redirect.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20240223_connections_wait_delivery.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20240225_ratchet_kem.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20240417_rcv_files_approved_relays.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20240624_snd_secure.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20240702_servers_stats.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20240930_ntf_tokens_to_delete.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20241007_rcv_queues_last_broker_ts.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20241224_ratchet_e2e_snd_params.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20250203_msg_bodies.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20250322_short_links.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20250702_conn_invitations_remove_cascade_delete.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20251009_queue_to_subscribe.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20251010_client_notices.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/M20251230_strict_tables.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::App {

namespace {

Migration without(std::string_view up, std::string_view name) {
  return Migration{std::string(name), std::string(up), std::nullopt};
}

Migration with(std::string_view up, std::string_view down, std::string_view name) {
  return Migration{std::string(name), std::string(up), std::string(down)};
}

std::vector<Migration> buildList() {
  std::vector<Migration> list{
      without(M20220101_initial::up, "20220101_initial"),
      without(M20220301_snd_queue_keys::up, "20220301_snd_queue_keys"),
      without(M20220322_notifications::up, "20220322_notifications"),
      without(M20220607_v2::up, "20220607_v2"),
      without(M20220625_v2_ntf_mode::up, "m20220625_v2_ntf_mode"),
      without(M20220811_onion_hosts::up, "m20220811_onion_hosts"),
      without(M20220817_connection_ntfs::up, "m20220817_connection_ntfs"),
      without(M20220905_commands::up, "m20220905_commands"),
      without(M20220915_connection_queues::up, "m20220915_connection_queues"),
      without(M20230110_users::up, "m20230110_users"),
      without(M20230117_fkey_indexes::up, "m20230117_fkey_indexes"),
      without(M20230120_delete_errors::up, "m20230120_delete_errors"),
      without(M20230217_server_key_hash::up, "m20230217_server_key_hash"),
      with(M20230223_files::up, M20230223_files::down, "m20230223_files"),
      with(M20230320_retry_state::up, M20230320_retry_state::down, "m20230320_retry_state"),
      with(M20230401_snd_files::up, M20230401_snd_files::down, "m20230401_snd_files"),
      with(M20230510_files_pending_replicas_indexes::up, M20230510_files_pending_replicas_indexes::down,
           "m20230510_files_pending_replicas_indexes"),
      with(M20230516_encrypted_rcv_message_hashes::up, M20230516_encrypted_rcv_message_hashes::down,
           "m20230516_encrypted_rcv_message_hashes"),
      with(M20230531_switch_status::up, M20230531_switch_status::down, "m20230531_switch_status"),
      with(M20230615_ratchet_sync::up, M20230615_ratchet_sync::down, "m20230615_ratchet_sync"),
      with(M20230701_delivery_receipts::up, M20230701_delivery_receipts::down, "m20230701_delivery_receipts"),
      with(M20230720_delete_expired_messages::up, M20230720_delete_expired_messages::down,
           "m20230720_delete_expired_messages"),
      with(M20230722_indexes::up, M20230722_indexes::down, "m20230722_indexes"),
      with(M20230814_indexes::up, M20230814_indexes::down, "m20230814_indexes"),
      with(M20230829_crypto_files::up, M20230829_crypto_files::down, "m20230829_crypto_files"),
      with(M20231222_command_created_at::up, M20231222_command_created_at::down, "m20231222_command_created_at"),
      with(M20231225_failed_work_items::up, M20231225_failed_work_items::down, "m20231225_failed_work_items"),
      with(M20240121_message_delivery_indexes::up, M20240121_message_delivery_indexes::down,
           "m20240121_message_delivery_indexes"),
      with(M20240124_file_redirect::up, M20240124_file_redirect::down, "m20240124_file_redirect"),
      with(M20240223_connections_wait_delivery::up, M20240223_connections_wait_delivery::down,
           "m20240223_connections_wait_delivery"),
      with(M20240225_ratchet_kem::up, M20240225_ratchet_kem::down, "m20240225_ratchet_kem"),
      with(M20240417_rcv_files_approved_relays::up, M20240417_rcv_files_approved_relays::down,
           "m20240417_rcv_files_approved_relays"),
      with(M20240624_snd_secure::up, M20240624_snd_secure::down, "m20240624_snd_secure"),
      with(M20240702_servers_stats::up, M20240702_servers_stats::down, "m20240702_servers_stats"),
      with(M20240930_ntf_tokens_to_delete::up, M20240930_ntf_tokens_to_delete::down, "m20240930_ntf_tokens_to_delete"),
      with(M20241007_rcv_queues_last_broker_ts::up, M20241007_rcv_queues_last_broker_ts::down,
           "m20241007_rcv_queues_last_broker_ts"),
      with(M20241224_ratchet_e2e_snd_params::up, M20241224_ratchet_e2e_snd_params::down,
           "m20241224_ratchet_e2e_snd_params"),
      with(M20250203_msg_bodies::up, M20250203_msg_bodies::down, "m20250203_msg_bodies"),
      with(M20250322_short_links::up, M20250322_short_links::down, "m20250322_short_links"),
      with(M20250702_conn_invitations_remove_cascade_delete::up, M20250702_conn_invitations_remove_cascade_delete::down,
           "m20250702_conn_invitations_remove_cascade_delete"),
      with(M20251009_queue_to_subscribe::up, M20251009_queue_to_subscribe::down, "m20251009_queue_to_subscribe"),
      with(M20251010_client_notices::up, M20251010_client_notices::down, "m20251010_client_notices"),
      with(M20251230_strict_tables::up, M20251230_strict_tables::down, "m20251230_strict_tables"),
  };
  // Names sort as text, which is their order by date.
  std::stable_sort(list.begin(), list.end(), [](const Migration& a, const Migration& b) { return a.name < b.name; });
  return list;
}

}  // namespace

const std::vector<Migration>& appMigrations() {
  static const std::vector<Migration> list = buildList();
  return list;
}

const std::string_view new_m20230110_users = M20230110_users::new_up;

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::App
