// Delivery events start over without the one-event-per-status rule, and
// messages older than 30 days are deleted with what depends on them.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230504_recreate_msg_delivery_events_cleanup_messages {

inline constexpr std::string_view up = R"sql(
DROP TABLE msg_delivery_events;

CREATE TABLE msg_delivery_events (
  msg_delivery_event_id INTEGER PRIMARY KEY,
  msg_delivery_id INTEGER NOT NULL REFERENCES msg_deliveries ON DELETE CASCADE,
  delivery_status TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT CHECK (updated_at NOT NULL)
);

DELETE FROM messages WHERE created_at < datetime('now', '-30 days');
)sql";

inline constexpr std::string_view down = R"sql(
DROP TABLE msg_delivery_events;

CREATE TABLE msg_delivery_events (
  msg_delivery_event_id INTEGER PRIMARY KEY,
  msg_delivery_id INTEGER NOT NULL REFERENCES msg_deliveries ON DELETE CASCADE,
  delivery_status TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT CHECK (updated_at NOT NULL),
  UNIQUE (msg_delivery_id, delivery_status)
);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230504_recreate_msg_delivery_events_cleanup_messages
