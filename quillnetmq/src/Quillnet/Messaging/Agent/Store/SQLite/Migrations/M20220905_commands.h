// Stored commands of connections.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220905_commands {

inline constexpr std::string_view up = R"sql(
CREATE TABLE commands (
  command_id INTEGER PRIMARY KEY,
  conn_id BLOB NOT NULL REFERENCES connections ON DELETE CASCADE,
  host TEXT,
  port TEXT,
  corr_id BLOB NOT NULL,
  command_tag BLOB NOT NULL,
  command BLOB NOT NULL,
  agent_version INTEGER NOT NULL DEFAULT 1,
  FOREIGN KEY (host, port) REFERENCES servers
    ON DELETE RESTRICT ON UPDATE CASCADE
);
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220905_commands
