// Indexes chat items by status.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221223_idx_chat_items_item_status {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_chat_items_item_status ON chat_items (item_status);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221223_idx_chat_items_item_status
