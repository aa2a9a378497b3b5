// A restriction of a group member that applies to all members.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240115_block_member_for_all {

inline constexpr std::string_view up = R"sql(
ALTER TABLE group_members ADD COLUMN member_restriction TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE group_members DROP COLUMN member_restriction;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240115_block_member_for_all
