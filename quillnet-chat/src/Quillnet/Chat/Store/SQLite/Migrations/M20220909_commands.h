// Adds the commands sent to the agent whose answers are awaited, the command
// that acknowledges a delivery, and the invitation link of a connection.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220909_commands {

inline constexpr std::string_view up = R"sql(
CREATE TABLE commands (
  command_id INTEGER PRIMARY KEY AUTOINCREMENT,
  connection_id INTEGER REFERENCES connections ON DELETE CASCADE,
  command_function TEXT NOT NULL,
  command_status TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

ALTER TABLE msg_deliveries ADD COLUMN agent_ack_cmd_id INTEGER;

ALTER TABLE connections ADD COLUMN conn_req_inv BLOB;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220909_commands
