// Every table becomes STRICT through its stored definition. Values that older
// versions wrote as BLOB into text columns are converted first, calls.call_state
// is declared TEXT and connections.local_alias gets its missing type.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20251230_strict_tables {

inline constexpr std::string_view up = R"sql(
UPDATE group_members
SET member_role = CAST(member_role AS TEXT),
    member_restriction = CAST(member_restriction AS TEXT)
WHERE typeof(member_role) = 'blob' OR typeof(member_restriction) = 'blob';

UPDATE user_contact_links
SET group_link_member_role = CAST(group_link_member_role AS TEXT)
WHERE typeof(group_link_member_role) = 'blob';

UPDATE app_settings
SET app_settings = CAST(app_settings AS TEXT)
WHERE typeof(app_settings) = 'blob';

PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'call_state BLOB NOT NULL', 'call_state TEXT NOT NULL')
WHERE type = 'table' AND name = 'calls';

UPDATE sqlite_master
SET sql = replace(sql, 'local_alias DEFAULT', 'local_alias TEXT DEFAULT')
WHERE type = 'table' AND name = 'connections';

UPDATE sqlite_master
SET sql = CASE
  WHEN lower(substr(sql, -15)) = ') without rowid' THEN sql || ', STRICT'
  WHEN substr(sql, -1) = ')' THEN sql || ' STRICT'
  ELSE sql
END
WHERE type = 'table' AND name != 'sqlite_sequence';

PRAGMA writable_schema=RESET;
)sql";

inline constexpr std::string_view down = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = CASE
  WHEN lower(substr(sql, -8)) = ', strict' THEN substr(sql, 1, length(sql) - 8)
  WHEN lower(substr(sql, -7)) = ' strict' THEN substr(sql, 1, length(sql) - 7)
  ELSE sql
END
WHERE type = 'table' AND name != 'sqlite_sequence';

UPDATE sqlite_master
SET sql = replace(sql, 'local_alias TEXT DEFAULT', 'local_alias DEFAULT')
WHERE type = 'table' AND name = 'connections';

UPDATE sqlite_master
SET sql = replace(sql, 'call_state TEXT NOT NULL', 'call_state BLOB NOT NULL')
WHERE type = 'table' AND name = 'calls';

PRAGMA writable_schema=RESET;

UPDATE group_members
SET member_role = CAST(member_role AS BLOB),
    member_restriction = CAST(member_restriction AS BLOB);

UPDATE user_contact_links
SET group_link_member_role = CAST(group_link_member_role AS BLOB);

UPDATE app_settings
SET app_settings = CAST(app_settings AS BLOB);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20251230_strict_tables
