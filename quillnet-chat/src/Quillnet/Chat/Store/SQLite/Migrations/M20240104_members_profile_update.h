// When the user's member profile last changed, and when a group was last sent it.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240104_members_profile_update {

inline constexpr std::string_view up = R"sql(
ALTER TABLE users ADD COLUMN user_member_profile_updated_at TEXT;
ALTER TABLE groups ADD COLUMN user_member_profile_sent_at TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups DROP COLUMN user_member_profile_sent_at;
ALTER TABLE users DROP COLUMN user_member_profile_updated_at;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240104_members_profile_update
