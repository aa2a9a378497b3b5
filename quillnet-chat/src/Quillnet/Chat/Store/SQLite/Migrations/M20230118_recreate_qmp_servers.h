// Rebuilds the relay servers table: a server is unique per user instead of
// across users, and the preset and enabled marks become NOT NULL.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230118_recreate_qmp_servers {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_qmp_servers_user_id;

CREATE TABLE new_qmp_servers (
  qmp_server_id INTEGER PRIMARY KEY,
  host TEXT NOT NULL,
  port TEXT NOT NULL,
  key_hash BLOB NOT NULL,
  basic_auth TEXT,
  preset INTEGER NOT NULL DEFAULT 0,
  tested INTEGER,
  enabled INTEGER NOT NULL DEFAULT 1,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (user_id, host, port)
);

INSERT INTO new_qmp_servers
  (qmp_server_id, host, port, key_hash, basic_auth, preset, tested, enabled, user_id, created_at, updated_at)
SELECT
  qmp_server_id, host, port, key_hash, basic_auth, preset, tested, enabled, user_id, created_at, updated_at
FROM qmp_servers;

DROP TABLE qmp_servers;

ALTER TABLE new_qmp_servers RENAME TO qmp_servers;

CREATE INDEX idx_qmp_servers_user_id ON qmp_servers (user_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230118_recreate_qmp_servers
