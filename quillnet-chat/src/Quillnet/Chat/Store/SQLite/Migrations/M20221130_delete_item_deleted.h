// Deletes the chat items that were marked deleted.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221130_delete_item_deleted {

inline constexpr std::string_view up = R"sql(
DELETE FROM chat_items WHERE item_deleted = 1;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221130_delete_item_deleted
