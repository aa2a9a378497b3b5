// Adds the relay servers that each user configured.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220301_qmp_servers {

inline constexpr std::string_view up = R"sql(
CREATE TABLE qmp_servers (
  qmp_server_id INTEGER PRIMARY KEY,
  host TEXT NOT NULL,
  port TEXT NOT NULL,
  key_hash BLOB NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (host, port)
);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220301_qmp_servers
