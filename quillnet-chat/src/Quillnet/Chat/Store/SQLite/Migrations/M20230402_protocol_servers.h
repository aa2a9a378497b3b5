// The relay server table holds file servers too: renamed, with each server's
// protocol (relay for the existing rows).
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230402_protocol_servers {

inline constexpr std::string_view up = R"sql(
ALTER TABLE qmp_servers RENAME TO protocol_servers;
ALTER TABLE protocol_servers ADD COLUMN protocol TEXT NOT NULL DEFAULT 'qmp';
)sql";

inline constexpr std::string_view down = R"sql(
-- The index is made again so that its text names the table as before.
DROP INDEX idx_qmp_servers_user_id;
ALTER TABLE protocol_servers DROP COLUMN protocol;
ALTER TABLE protocol_servers RENAME TO qmp_servers;
CREATE INDEX idx_qmp_servers_user_id ON qmp_servers (user_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230402_protocol_servers
