// A user's own contact row and display name cannot be deleted while the user
// exists: both references of users become RESTRICT in the stored definition.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240226_users_restrict {

inline constexpr std::string_view up = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'ON DELETE CASCADE', 'ON DELETE RESTRICT')
WHERE type = 'table' AND name = 'users';

PRAGMA writable_schema=RESET;
)sql";

inline constexpr std::string_view down = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'ON DELETE RESTRICT', 'ON DELETE CASCADE')
WHERE type = 'table' AND name = 'users';

PRAGMA writable_schema=RESET;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240226_users_restrict
