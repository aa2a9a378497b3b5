// A single row telling whether the connections are to be synchronised with the
// agent, and when they last were; it starts out asking for a synchronisation.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20251007_connections_sync {

inline constexpr std::string_view up = R"sql(
CREATE TABLE connections_sync (
  connections_sync_id INTEGER PRIMARY KEY AUTOINCREMENT,
  should_sync INTEGER NOT NULL DEFAULT 0,
  last_sync_ts TEXT
);

INSERT INTO connections_sync (connections_sync_id, should_sync, last_sync_ts) VALUES (1, 1, NULL);
)sql";

inline constexpr std::string_view down = R"sql(
DROP TABLE connections_sync;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20251007_connections_sync
