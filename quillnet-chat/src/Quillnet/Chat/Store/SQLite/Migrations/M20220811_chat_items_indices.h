// Indexes the chat items of groups and of contacts for paging through a chat.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220811_chat_items_indices {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_chat_items_groups ON chat_items (user_id, group_id, item_ts, chat_item_id);

CREATE INDEX idx_chat_items_contacts ON chat_items (user_id, contact_id, chat_item_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220811_chat_items_indices
