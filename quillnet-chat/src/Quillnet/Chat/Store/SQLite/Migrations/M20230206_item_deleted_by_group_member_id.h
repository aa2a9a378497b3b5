// Keeps the group member who deleted a chat item (a moderator).
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230206_item_deleted_by_group_member_id {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN item_deleted_by_group_member_id INTEGER REFERENCES group_members ON DELETE SET NULL;

CREATE INDEX idx_chat_items_item_deleted_by_group_member_id ON chat_items (item_deleted_by_group_member_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230206_item_deleted_by_group_member_id
