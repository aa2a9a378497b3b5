// A contact whose chat was deleted stays as a contact: the flag hides its chat.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240501_chat_deleted {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN chat_deleted INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE contacts DROP COLUMN chat_deleted;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240501_chat_deleted
