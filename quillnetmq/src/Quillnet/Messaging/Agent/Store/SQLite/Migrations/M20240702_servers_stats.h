// Stored statistics of the servers, in one row.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240702_servers_stats {

inline constexpr std::string_view up = R"sql(
CREATE TABLE servers_stats (
  servers_stats_id INTEGER PRIMARY KEY,
  servers_stats TEXT,
  started_at TEXT NOT NULL DEFAULT (datetime('now')),
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

INSERT INTO servers_stats (servers_stats_id) VALUES (1);
)sql";

inline constexpr std::string_view down = R"sql(
DROP TABLE servers_stats;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240702_servers_stats
