// Indexes for the items of a group and the connection of a member; the shared
// message id of group items is looked up within the group. Drops the unused
// groups.host_conn_custom_user_profile_id.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250130_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_chat_items_group_id ON chat_items (group_id);
CREATE INDEX idx_connections_group_member_id ON connections (group_member_id);

DROP INDEX idx_chat_items_shared_msg_id;
CREATE INDEX idx_chat_items_group_id_shared_msg_id ON chat_items (group_id, shared_msg_id);

ALTER TABLE groups DROP COLUMN host_conn_custom_user_profile_id;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups ADD COLUMN host_conn_custom_user_profile_id INTEGER REFERENCES contact_profiles ON DELETE SET NULL;

DROP INDEX idx_chat_items_group_id_shared_msg_id;
CREATE INDEX idx_chat_items_shared_msg_id ON chat_items (shared_msg_id);

DROP INDEX idx_connections_group_member_id;
DROP INDEX idx_chat_items_group_id;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250130_indexes
