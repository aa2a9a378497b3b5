// Deletes the chat items that report message integrity errors.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221003_delete_broken_integrity_error_chat_items {

inline constexpr std::string_view up = R"sql(
DELETE FROM chat_items WHERE item_content LIKE '%{"rcvIntegrityError":{%';
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221003_delete_broken_integrity_error_chat_items
