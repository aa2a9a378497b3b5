// Deliveries get their own status, and one agent message may carry several
// messages: the table is rebuilt without the (connection, agent message) rule,
// and the delivery events and the old message views go.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231215_recreate_msg_deliveries {

inline constexpr std::string_view up = R"sql(
DROP VIEW IF EXISTS direct_messages;
DROP VIEW IF EXISTS direct_messages_plain;
DROP VIEW IF EXISTS group_messages;
DROP VIEW IF EXISTS group_messages_plain;
DROP VIEW IF EXISTS all_messages;
DROP VIEW IF EXISTS all_messages_plain;

DROP TABLE msg_delivery_events;

-- The last column is going away: it is written as ALTER TABLE ADD COLUMN
-- writes it, so that dropping it and adding it back restore the same text.
CREATE TABLE new__msg_deliveries (
  msg_delivery_id INTEGER PRIMARY KEY,
  message_id INTEGER NOT NULL REFERENCES messages ON DELETE CASCADE,
  connection_id INTEGER NOT NULL REFERENCES connections ON DELETE CASCADE,
  agent_msg_id INTEGER,
  agent_msg_meta TEXT,
  chat_ts TEXT NOT NULL DEFAULT (datetime('now')),
  created_at TEXT CHECK (created_at NOT NULL),
  updated_at TEXT CHECK (updated_at NOT NULL),
  delivery_status TEXT, agent_ack_cmd_id INTEGER);

INSERT INTO new__msg_deliveries (
  msg_delivery_id, message_id, connection_id, agent_msg_id, agent_msg_meta, chat_ts, created_at, updated_at,
  agent_ack_cmd_id
)
SELECT
  msg_delivery_id, message_id, connection_id, agent_msg_id, agent_msg_meta, chat_ts, created_at, updated_at,
  agent_ack_cmd_id
FROM msg_deliveries;

-- Dropping the table drops its indexes with it.
DROP TABLE msg_deliveries;

ALTER TABLE new__msg_deliveries RENAME TO msg_deliveries;

CREATE INDEX idx_msg_deliveries_message_id ON msg_deliveries (message_id);
CREATE INDEX idx_msg_deliveries_agent_msg_id ON msg_deliveries (connection_id, agent_msg_id);
CREATE INDEX idx_msg_deliveries_agent_ack_cmd_id ON msg_deliveries (connection_id, agent_ack_cmd_id);
)sql";

inline constexpr std::string_view down = R"sql(
-- The older shape allows one delivery per (connection, agent message id):
-- of several, the earliest stays. Pending deliveries (no agent message id
-- yet) never collide and all stay.
CREATE TABLE old__msg_deliveries (
  msg_delivery_id INTEGER PRIMARY KEY,
  message_id INTEGER NOT NULL REFERENCES messages ON DELETE CASCADE,
  connection_id INTEGER NOT NULL REFERENCES connections ON DELETE CASCADE,
  agent_msg_id INTEGER,
  agent_msg_meta TEXT,
  chat_ts TEXT NOT NULL DEFAULT (datetime('now')),
  created_at TEXT CHECK (created_at NOT NULL),
  updated_at TEXT CHECK (updated_at NOT NULL),
  agent_ack_cmd_id INTEGER,
  UNIQUE (connection_id, agent_msg_id)
);

INSERT INTO old__msg_deliveries (
  msg_delivery_id, message_id, connection_id, agent_msg_id, agent_msg_meta, chat_ts, created_at, updated_at,
  agent_ack_cmd_id
)
SELECT
  msg_delivery_id, message_id, connection_id, agent_msg_id, agent_msg_meta, chat_ts, created_at, updated_at,
  agent_ack_cmd_id
FROM (
  SELECT
    *,
    ROW_NUMBER() OVER (PARTITION BY connection_id, agent_msg_id ORDER BY created_at ASC, msg_delivery_id ASC) AS n
  FROM msg_deliveries
)
WHERE agent_msg_id IS NULL OR n = 1;

DROP TABLE msg_deliveries;

ALTER TABLE old__msg_deliveries RENAME TO msg_deliveries;

CREATE INDEX idx_msg_deliveries_message_id ON msg_deliveries (message_id);
CREATE INDEX idx_msg_deliveries_agent_ack_cmd_id ON msg_deliveries (connection_id, agent_ack_cmd_id);

CREATE TABLE msg_delivery_events (
  msg_delivery_event_id INTEGER PRIMARY KEY,
  msg_delivery_id INTEGER NOT NULL REFERENCES msg_deliveries ON DELETE CASCADE,
  delivery_status TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT CHECK (updated_at NOT NULL)
);

CREATE INDEX msg_delivery_events_msg_delivery_id ON msg_delivery_events (msg_delivery_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231215_recreate_msg_deliveries
