// Adds the cancelled flag and the chat item's file status to files, and deletes
// the chat items that have files: they were written without a file status.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220404_files_status_fields {

inline constexpr std::string_view up = R"sql(
ALTER TABLE files ADD COLUMN cancelled INTEGER;

ALTER TABLE files ADD COLUMN ci_file_status TEXT;

DELETE FROM chat_items WHERE chat_item_id IN (SELECT chat_item_id FROM files);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220404_files_status_fields
