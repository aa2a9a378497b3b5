// Contacts and groups get a time-to-live of their own chat items; groups also
// get a local alias.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250115_chat_ttl {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN chat_item_ttl INTEGER;
ALTER TABLE groups ADD COLUMN chat_item_ttl INTEGER;
ALTER TABLE groups ADD COLUMN local_alias TEXT DEFAULT '';
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups DROP COLUMN local_alias;
ALTER TABLE groups DROP COLUMN chat_item_ttl;
ALTER TABLE contacts DROP COLUMN chat_item_ttl;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250115_chat_ttl
