// An invitation outlives the contact address it came through: its stored definition makes contact_conn_id nullable, set
// to NULL when that connection is deleted.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20250702_conn_invitations_remove_cascade_delete {

inline constexpr std::string_view up = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql,
                  'contact_conn_id BLOB NOT NULL REFERENCES connections ON DELETE CASCADE',
                  'contact_conn_id BLOB REFERENCES connections ON DELETE SET NULL')
WHERE type = 'table' AND name = 'conn_invitations';

PRAGMA writable_schema=RESET;
)sql";

inline constexpr std::string_view down = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql,
                  'contact_conn_id BLOB REFERENCES connections ON DELETE SET NULL',
                  'contact_conn_id BLOB NOT NULL REFERENCES connections ON DELETE CASCADE')
WHERE type = 'table' AND name = 'conn_invitations';

PRAGMA writable_schema=RESET;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20250702_conn_invitations_remove_cascade_delete
