// Marks edited chat items.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220321_chat_item_edited {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN item_edited INTEGER;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220321_chat_item_edited
