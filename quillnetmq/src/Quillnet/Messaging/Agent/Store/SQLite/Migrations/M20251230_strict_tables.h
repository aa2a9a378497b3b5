// Every table becomes STRICT through its stored definition. Three columns that earlier versions wrote as BLOB are
// converted to text first, and ntf_tokens.device_token, always written as BLOB, is declared so.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20251230_strict_tables {

inline constexpr std::string_view up = R"sql(
UPDATE ntf_tokens SET ntf_mode = CAST(ntf_mode AS TEXT);

UPDATE ntf_subscriptions
SET ntf_sub_action = CAST(ntf_sub_action AS TEXT),
    ntf_sub_qmp_action = CAST(ntf_sub_qmp_action AS TEXT);

PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = CASE
  WHEN lower(substr(sql, -15)) = ') without rowid' THEN sql || ', STRICT'
  WHEN substr(sql, -1) = ')' THEN sql || ' STRICT'
  ELSE sql
END
WHERE type = 'table' AND name != 'sqlite_sequence';

UPDATE sqlite_master
SET sql = replace(sql, 'device_token TEXT NOT NULL', 'device_token BLOB NOT NULL')
WHERE type = 'table' AND name = 'ntf_tokens';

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
SET sql = replace(sql, 'device_token BLOB NOT NULL', 'device_token TEXT NOT NULL')
WHERE type = 'table' AND name = 'ntf_tokens';

PRAGMA writable_schema=RESET;

UPDATE ntf_tokens SET ntf_mode = CAST(ntf_mode AS BLOB);

UPDATE ntf_subscriptions
SET ntf_sub_action = CAST(ntf_sub_action AS BLOB),
    ntf_sub_qmp_action = CAST(ntf_sub_qmp_action AS BLOB);
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20251230_strict_tables
