// Links a group to a chat item (the invitation it came from).
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220715_groups_chat_item_id {

inline constexpr std::string_view up = R"sql(
ALTER TABLE groups ADD COLUMN chat_item_id INTEGER REFERENCES chat_items ON DELETE SET NULL;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220715_groups_chat_item_id
