// Drops the index of chat items by group.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230129_drop_chat_items_group_idx {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_chat_items_group_id;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230129_drop_chat_items_group_idx
