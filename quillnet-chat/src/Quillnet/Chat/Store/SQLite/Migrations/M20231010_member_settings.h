// Whether the messages of a group member are shown.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231010_member_settings {

inline constexpr std::string_view up = R"sql(
ALTER TABLE group_members ADD COLUMN show_messages INTEGER NOT NULL DEFAULT 1;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE group_members DROP COLUMN show_messages;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231010_member_settings
