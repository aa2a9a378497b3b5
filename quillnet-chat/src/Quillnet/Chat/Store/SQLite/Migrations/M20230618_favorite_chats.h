// Contacts and groups can be marked favorite.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230618_favorite_chats {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN favorite INTEGER NOT NULL DEFAULT 0;
ALTER TABLE groups ADD COLUMN favorite INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups DROP COLUMN favorite;
ALTER TABLE contacts DROP COLUMN favorite;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230618_favorite_chats
