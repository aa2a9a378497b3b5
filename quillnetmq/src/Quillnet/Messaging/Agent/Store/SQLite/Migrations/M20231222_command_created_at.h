// When a command was stored, so that a server's commands run in order.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20231222_command_created_at {

inline constexpr std::string_view up = R"sql(
ALTER TABLE commands ADD COLUMN created_at TEXT NOT NULL DEFAULT '1970-01-01 00:00:00';

CREATE INDEX idx_commands_server_commands ON commands (host, port, created_at, command_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_commands_server_commands;

ALTER TABLE commands DROP COLUMN created_at;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20231222_command_created_at
