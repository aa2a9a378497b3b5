// Hidden user profiles: a view password (hash and salt) hides a user, and a flag
// silences its notifications.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230317_hidden_profiles {

inline constexpr std::string_view up = R"sql(
ALTER TABLE users ADD COLUMN view_pwd_hash BLOB;
ALTER TABLE users ADD COLUMN view_pwd_salt BLOB;
ALTER TABLE users ADD COLUMN show_ntfs INTEGER NOT NULL DEFAULT 1;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE users DROP COLUMN show_ntfs;
ALTER TABLE users DROP COLUMN view_pwd_salt;
ALTER TABLE users DROP COLUMN view_pwd_hash;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230317_hidden_profiles
