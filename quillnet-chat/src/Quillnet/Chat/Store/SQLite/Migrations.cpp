#include "Quillnet/Chat/Store/SQLite/Migrations.h"

#include <algorithm>
#include <string>

#include "Quillnet/Chat/Store/SQLite/Migrations/M20220101_initial.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220122_v1_1.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220205_chat_item_status.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220210_deduplicate_contact_requests.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220224_messages_fks.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220301_qmp_servers.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220302_profile_images.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220304_msg_quotes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220321_chat_item_edited.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220404_files_status_fields.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220514_profiles_user_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220626_auto_reply.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220702_calls.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220715_groups_chat_item_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220811_chat_items_indices.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220812_incognito_profiles.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220818_chat_notifications.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220822_groups_host_conn_custom_user_profile_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220823_delete_broken_group_event_chat_items.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220824_profiles_local_alias.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220909_commands.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220926_connection_alias.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20220928_settings.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221001_shared_msg_id_indices.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221003_delete_broken_integrity_error_chat_items.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221004_idx_msg_deliveries_message_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221011_user_contact_links_group_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221012_inline_files.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221019_unread_chat.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221021_auto_accept__group_links.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221024_contact_used.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221025_chat_settings.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221029_group_link_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221112_server_password.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221115_server_cfg.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221129_delete_group_feature_items.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221130_delete_item_deleted.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221209_verified_connection.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221210_idxs.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221211_group_description.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221212_chat_items_timed.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221214_live_message.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221222_chat_ts.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221223_idx_chat_items_item_status.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20221230_idxs.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230107_connections_auth_err_counter.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230111_users_agent_user_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230117_fkey_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230118_recreate_qmp_servers.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230129_drop_chat_items_group_idx.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230206_item_deleted_by_group_member_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230303_group_link_role.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230317_hidden_profiles.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230318_file_description.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230321_agent_file_deleted.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230328_files_protocol.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230402_protocol_servers.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230411_extra_qftp_file_descriptions.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230420_rcv_files_to_receive.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230422_profile_contact_links.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230504_recreate_msg_delivery_events_cleanup_messages.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230505_chat_item_versions.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230511_reactions.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230519_item_deleted_ts.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230526_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230529_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230608_deleted_contacts.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230618_favorite_chats.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230621_chat_item_moderations.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230705_delivery_receipts.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230721_group_snd_item_statuses.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230814_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230827_file_encryption.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230829_connections_chat_vrange.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230903_connections_to_subscribe.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230913_member_contacts.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230914_member_probes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20230926_contact_status.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231002_conn_initiated.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231009_via_group_link_uri_hash.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231010_member_settings.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231019_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231030_xgrplinkmem_received.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231107_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231113_group_forward.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231114_remote_control.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231126_remote_ctrl_address.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231207_chat_list_pagination.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231214_item_content_tag.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20231215_recreate_msg_deliveries.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240102_note_folders.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240104_members_profile_update.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240115_block_member_for_all.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240122_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240214_redirect_file_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240222_app_settings.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240226_users_restrict.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240228_pq.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240313_drop_agent_ack_cmd_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240324_custom_data.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240402_item_forwarded.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240430_ui_theme.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240501_chat_deleted.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240510_chat_items_via_proxy.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240515_rcv_files_user_approved_relays.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240528_quota_err_counter.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240827_calls_uuid.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20240920_user_order.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241008_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241010_contact_requests_contact_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241023_chat_item_autoincrement_id.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241027_server_operators.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241125_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241128_business_chats.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241205_business_chat_members.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241222_operator_conditions.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241223_chat_tags.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20241230_reports.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250105_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250115_chat_ttl.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250122_chat_items_include_in_history.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250126_mentions.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250129_delete_unused_contacts.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250130_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250402_short_links.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250512_member_admission.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250513_group_scope.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250526_short_links.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250702_contact_requests_remove_cascade_delete.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250704_groups_conn_link_prepared_connection.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250709_profile_short_descr.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250721_indexes.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250729_member_contact_requests.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250801_via_group_link_uri.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250802_chat_peer_type.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250813_delivery_tasks.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250919_group_summary.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20250922_remove_unused_connections.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20251007_connections_sync.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20251017_chat_tags_cascade.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20251117_member_relations_vector.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20251128_migrate_member_relations.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20251230_strict_tables.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20260108_chat_indices.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20260122_has_link.h"

namespace Quillnet::Chat::Store::SQLite::Migrations {

namespace {

using Messaging::Agent::Store::SQLite::Migrations::Migration;

Migration without(std::string_view name, std::string_view up) {
  return Migration{std::string(name), std::string(up), std::nullopt};
}

Migration with(std::string_view name, std::string_view up, std::string_view down) {
  return Migration{std::string(name), std::string(up), std::string(down)};
}

std::vector<Migration> buildList() {
  std::vector<Migration> list{
      without("20220101_initial", M20220101_initial::up),
      without("20220122_v1_1", M20220122_v1_1::up),
      without("20220205_chat_item_status", M20220205_chat_item_status::up),
      without("20220210_deduplicate_contact_requests", M20220210_deduplicate_contact_requests::up),
      without("20220224_messages_fks", M20220224_messages_fks::up),
      without("20220301_qmp_servers", M20220301_qmp_servers::up),
      without("20220302_profile_images", M20220302_profile_images::up),
      without("20220304_msg_quotes", M20220304_msg_quotes::up),
      without("20220321_chat_item_edited", M20220321_chat_item_edited::up),
      without("20220404_files_status_fields", M20220404_files_status_fields::up),
      without("20220514_profiles_user_id", M20220514_profiles_user_id::up),
      without("20220626_auto_reply", M20220626_auto_reply::up),
      without("20220702_calls", M20220702_calls::up),
      without("20220715_groups_chat_item_id", M20220715_groups_chat_item_id::up),
      without("20220811_chat_items_indices", M20220811_chat_items_indices::up),
      without("20220812_incognito_profiles", M20220812_incognito_profiles::up),
      without("20220818_chat_notifications", M20220818_chat_notifications::up),
      without("20220822_groups_host_conn_custom_user_profile_id", M20220822_groups_host_conn_custom_user_profile_id::up),
      without("20220823_delete_broken_group_event_chat_items", M20220823_delete_broken_group_event_chat_items::up),
      without("20220824_profiles_local_alias", M20220824_profiles_local_alias::up),
      without("20220909_commands", M20220909_commands::up),
      without("20220926_connection_alias", M20220926_connection_alias::up),
      without("20220928_settings", M20220928_settings::up),
      without("20221001_shared_msg_id_indices", M20221001_shared_msg_id_indices::up),
      without("20221003_delete_broken_integrity_error_chat_items", M20221003_delete_broken_integrity_error_chat_items::up),
      without("20221004_idx_msg_deliveries_message_id", M20221004_idx_msg_deliveries_message_id::up),
      without("20221011_user_contact_links_group_id", M20221011_user_contact_links_group_id::up),
      without("20221012_inline_files", M20221012_inline_files::up),
      without("20221019_unread_chat", M20221019_unread_chat::up),
      without("20221021_auto_accept__group_links", M20221021_auto_accept__group_links::up),
      without("20221024_contact_used", M20221024_contact_used::up),
      without("20221025_chat_settings", M20221025_chat_settings::up),
      without("20221029_group_link_id", M20221029_group_link_id::up),
      without("20221112_server_password", M20221112_server_password::up),
      without("20221115_server_cfg", M20221115_server_cfg::up),
      without("20221129_delete_group_feature_items", M20221129_delete_group_feature_items::up),
      without("20221130_delete_item_deleted", M20221130_delete_item_deleted::up),
      without("20221209_verified_connection", M20221209_verified_connection::up),
      without("20221210_idxs", M20221210_idxs::up),
      without("20221211_group_description", M20221211_group_description::up),
      without("20221212_chat_items_timed", M20221212_chat_items_timed::up),
      without("20221214_live_message", M20221214_live_message::up),
      without("20221222_chat_ts", M20221222_chat_ts::up),
      without("20221223_idx_chat_items_item_status", M20221223_idx_chat_items_item_status::up),
      without("20221230_idxs", M20221230_idxs::up),
      without("20230107_connections_auth_err_counter", M20230107_connections_auth_err_counter::up),
      without("20230111_users_agent_user_id", M20230111_users_agent_user_id::up),
      without("20230117_fkey_indexes", M20230117_fkey_indexes::up),
      without("20230118_recreate_qmp_servers", M20230118_recreate_qmp_servers::up),
      without("20230129_drop_chat_items_group_idx", M20230129_drop_chat_items_group_idx::up),
      without("20230206_item_deleted_by_group_member_id", M20230206_item_deleted_by_group_member_id::up),
      without("20230303_group_link_role", M20230303_group_link_role::up),
      with("20230317_hidden_profiles", M20230317_hidden_profiles::up, M20230317_hidden_profiles::down),
      with("20230318_file_description", M20230318_file_description::up, M20230318_file_description::down),
      with("20230321_agent_file_deleted", M20230321_agent_file_deleted::up, M20230321_agent_file_deleted::down),
      with("20230328_files_protocol", M20230328_files_protocol::up, M20230328_files_protocol::down),
      with("20230402_protocol_servers", M20230402_protocol_servers::up, M20230402_protocol_servers::down),
      with("20230411_extra_qftp_file_descriptions", M20230411_extra_qftp_file_descriptions::up, M20230411_extra_qftp_file_descriptions::down),
      with("20230420_rcv_files_to_receive", M20230420_rcv_files_to_receive::up, M20230420_rcv_files_to_receive::down),
      with("20230422_profile_contact_links", M20230422_profile_contact_links::up, M20230422_profile_contact_links::down),
      with("20230504_recreate_msg_delivery_events_cleanup_messages", M20230504_recreate_msg_delivery_events_cleanup_messages::up, M20230504_recreate_msg_delivery_events_cleanup_messages::down),
      with("20230505_chat_item_versions", M20230505_chat_item_versions::up, M20230505_chat_item_versions::down),
      with("20230511_reactions", M20230511_reactions::up, M20230511_reactions::down),
      with("20230519_item_deleted_ts", M20230519_item_deleted_ts::up, M20230519_item_deleted_ts::down),
      with("20230526_indexes", M20230526_indexes::up, M20230526_indexes::down),
      with("20230529_indexes", M20230529_indexes::up, M20230529_indexes::down),
      with("20230608_deleted_contacts", M20230608_deleted_contacts::up, M20230608_deleted_contacts::down),
      with("20230618_favorite_chats", M20230618_favorite_chats::up, M20230618_favorite_chats::down),
      with("20230621_chat_item_moderations", M20230621_chat_item_moderations::up, M20230621_chat_item_moderations::down),
      with("20230705_delivery_receipts", M20230705_delivery_receipts::up, M20230705_delivery_receipts::down),
      with("20230721_group_snd_item_statuses", M20230721_group_snd_item_statuses::up, M20230721_group_snd_item_statuses::down),
      with("20230814_indexes", M20230814_indexes::up, M20230814_indexes::down),
      with("20230827_file_encryption", M20230827_file_encryption::up, M20230827_file_encryption::down),
      with("20230829_connections_chat_vrange", M20230829_connections_chat_vrange::up, M20230829_connections_chat_vrange::down),
      with("20230903_connections_to_subscribe", M20230903_connections_to_subscribe::up, M20230903_connections_to_subscribe::down),
      with("20230913_member_contacts", M20230913_member_contacts::up, M20230913_member_contacts::down),
      with("20230914_member_probes", M20230914_member_probes::up, M20230914_member_probes::down),
      with("20230926_contact_status", M20230926_contact_status::up, M20230926_contact_status::down),
      with("20231002_conn_initiated", M20231002_conn_initiated::up, M20231002_conn_initiated::down),
      with("20231009_via_group_link_uri_hash", M20231009_via_group_link_uri_hash::up, M20231009_via_group_link_uri_hash::down),
      with("20231010_member_settings", M20231010_member_settings::up, M20231010_member_settings::down),
      with("20231019_indexes", M20231019_indexes::up, M20231019_indexes::down),
      with("20231030_xgrplinkmem_received", M20231030_xgrplinkmem_received::up, M20231030_xgrplinkmem_received::down),
      with("20231107_indexes", M20231107_indexes::up, M20231107_indexes::down),
      with("20231113_group_forward", M20231113_group_forward::up, M20231113_group_forward::down),
      with("20231114_remote_control", M20231114_remote_control::up, M20231114_remote_control::down),
      with("20231126_remote_ctrl_address", M20231126_remote_ctrl_address::up, M20231126_remote_ctrl_address::down),
      with("20231207_chat_list_pagination", M20231207_chat_list_pagination::up, M20231207_chat_list_pagination::down),
      with("20231214_item_content_tag", M20231214_item_content_tag::up, M20231214_item_content_tag::down),
      with("20231215_recreate_msg_deliveries", M20231215_recreate_msg_deliveries::up, M20231215_recreate_msg_deliveries::down),
      with("20240102_note_folders", M20240102_note_folders::up, M20240102_note_folders::down),
      with("20240104_members_profile_update", M20240104_members_profile_update::up, M20240104_members_profile_update::down),
      with("20240115_block_member_for_all", M20240115_block_member_for_all::up, M20240115_block_member_for_all::down),
      with("20240122_indexes", M20240122_indexes::up, M20240122_indexes::down),
      with("20240214_redirect_file_id", M20240214_redirect_file_id::up, M20240214_redirect_file_id::down),
      with("20240222_app_settings", M20240222_app_settings::up, M20240222_app_settings::down),
      with("20240226_users_restrict", M20240226_users_restrict::up, M20240226_users_restrict::down),
      with("20240228_pq", M20240228_pq::up, M20240228_pq::down),
      with("20240313_drop_agent_ack_cmd_id", M20240313_drop_agent_ack_cmd_id::up, M20240313_drop_agent_ack_cmd_id::down),
      with("20240324_custom_data", M20240324_custom_data::up, M20240324_custom_data::down),
      with("20240402_item_forwarded", M20240402_item_forwarded::up, M20240402_item_forwarded::down),
      with("20240430_ui_theme", M20240430_ui_theme::up, M20240430_ui_theme::down),
      with("20240501_chat_deleted", M20240501_chat_deleted::up, M20240501_chat_deleted::down),
      with("20240510_chat_items_via_proxy", M20240510_chat_items_via_proxy::up, M20240510_chat_items_via_proxy::down),
      with("20240515_rcv_files_user_approved_relays", M20240515_rcv_files_user_approved_relays::up, M20240515_rcv_files_user_approved_relays::down),
      with("20240528_quota_err_counter", M20240528_quota_err_counter::up, M20240528_quota_err_counter::down),
      with("20240827_calls_uuid", M20240827_calls_uuid::up, M20240827_calls_uuid::down),
      with("20240920_user_order", M20240920_user_order::up, M20240920_user_order::down),
      with("20241008_indexes", M20241008_indexes::up, M20241008_indexes::down),
      with("20241010_contact_requests_contact_id", M20241010_contact_requests_contact_id::up, M20241010_contact_requests_contact_id::down),
      with("20241023_chat_item_autoincrement_id", M20241023_chat_item_autoincrement_id::up, M20241023_chat_item_autoincrement_id::down),
      with("20241027_server_operators", M20241027_server_operators::up, M20241027_server_operators::down),
      with("20241125_indexes", M20241125_indexes::up, M20241125_indexes::down),
      with("20241128_business_chats", M20241128_business_chats::up, M20241128_business_chats::down),
      with("20241205_business_chat_members", M20241205_business_chat_members::up, M20241205_business_chat_members::down),
      with("20241222_operator_conditions", M20241222_operator_conditions::up, M20241222_operator_conditions::down),
      with("20241223_chat_tags", M20241223_chat_tags::up, M20241223_chat_tags::down),
      with("20241230_reports", M20241230_reports::up, M20241230_reports::down),
      with("20250105_indexes", M20250105_indexes::up, M20250105_indexes::down),
      with("20250115_chat_ttl", M20250115_chat_ttl::up, M20250115_chat_ttl::down),
      with("20250122_chat_items_include_in_history", M20250122_chat_items_include_in_history::up, M20250122_chat_items_include_in_history::down),
      with("20250126_mentions", M20250126_mentions::up, M20250126_mentions::down),
      with("20250129_delete_unused_contacts", M20250129_delete_unused_contacts::up, M20250129_delete_unused_contacts::down),
      with("20250130_indexes", M20250130_indexes::up, M20250130_indexes::down),
      with("20250402_short_links", M20250402_short_links::up, M20250402_short_links::down),
      with("20250512_member_admission", M20250512_member_admission::up, M20250512_member_admission::down),
      with("20250513_group_scope", M20250513_group_scope::up, M20250513_group_scope::down),
      with("20250526_short_links", M20250526_short_links::up, M20250526_short_links::down),
      with("20250702_contact_requests_remove_cascade_delete", M20250702_contact_requests_remove_cascade_delete::up, M20250702_contact_requests_remove_cascade_delete::down),
      with("20250704_groups_conn_link_prepared_connection", M20250704_groups_conn_link_prepared_connection::up, M20250704_groups_conn_link_prepared_connection::down),
      with("20250709_profile_short_descr", M20250709_profile_short_descr::up, M20250709_profile_short_descr::down),
      with("20250721_indexes", M20250721_indexes::up, M20250721_indexes::down),
      with("20250729_member_contact_requests", M20250729_member_contact_requests::up, M20250729_member_contact_requests::down),
      with("20250801_via_group_link_uri", M20250801_via_group_link_uri::up, M20250801_via_group_link_uri::down),
      with("20250802_chat_peer_type", M20250802_chat_peer_type::up, M20250802_chat_peer_type::down),
      with("20250813_delivery_tasks", M20250813_delivery_tasks::up, M20250813_delivery_tasks::down),
      with("20250919_group_summary", M20250919_group_summary::up, M20250919_group_summary::down),
      with("20250922_remove_unused_connections", M20250922_remove_unused_connections::up, M20250922_remove_unused_connections::down),
      with("20251007_connections_sync", M20251007_connections_sync::up, M20251007_connections_sync::down),
      with("20251017_chat_tags_cascade", M20251017_chat_tags_cascade::up, M20251017_chat_tags_cascade::down),
      with("20251117_member_relations_vector", M20251117_member_relations_vector::up, M20251117_member_relations_vector::down),
      with("20251128_migrate_member_relations", M20251128_migrate_member_relations::up, M20251128_migrate_member_relations::down),
      with("20251230_strict_tables", M20251230_strict_tables::up, M20251230_strict_tables::down),
      with("20260108_chat_indices", M20260108_chat_indices::up, M20260108_chat_indices::down),
      with("20260122_has_link", M20260122_has_link::up, M20260122_has_link::down),
  };
  // Names sort as text, which is their order by date.
  std::stable_sort(list.begin(), list.end(), [](const Migration& a, const Migration& b) { return a.name < b.name; });
  return list;
}

}  // namespace

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = buildList();
  return list;
}

kit::Expected<std::shared_ptr<DBStore>, MigrationError> createChatStore(const DBOpts& opts,
                                                                        const MigrationConfig& config) {
  return Messaging::Agent::Store::SQLite::createDBStore(opts, migrations(), config);
}

}  // namespace Quillnet::Chat::Store::SQLite::Migrations
