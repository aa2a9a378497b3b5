// Group items are looked up by their content tag, by time and by deletion.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250105_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_chat_items_groups_msg_content_tag_item_ts ON chat_items (user_id, group_id, msg_content_tag, item_ts);
CREATE INDEX idx_chat_items_groups_msg_content_tag_deleted ON chat_items (user_id, group_id, msg_content_tag, item_deleted, item_sent);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_items_groups_msg_content_tag_deleted;
DROP INDEX idx_chat_items_groups_msg_content_tag_item_ts;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250105_indexes
