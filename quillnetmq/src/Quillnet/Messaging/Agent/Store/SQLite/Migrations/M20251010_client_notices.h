// Notices about server entities, and the notice of a receiving queue.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20251010_client_notices {

inline constexpr std::string_view up = R"sql(
CREATE TABLE client_notices (
  client_notice_id INTEGER PRIMARY KEY AUTOINCREMENT,
  protocol TEXT NOT NULL,
  host TEXT NOT NULL,
  port TEXT NOT NULL,
  entity_id BLOB NOT NULL,
  server_key_hash BLOB,
  notice_ttl INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE UNIQUE INDEX idx_client_notices_entity ON client_notices (protocol, host, port, entity_id);

ALTER TABLE rcv_queues ADD COLUMN client_notice_id INTEGER
  REFERENCES client_notices ON DELETE SET NULL ON UPDATE RESTRICT;

CREATE INDEX idx_rcv_queues_client_notice_id ON rcv_queues (client_notice_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_rcv_queues_client_notice_id;

ALTER TABLE rcv_queues DROP COLUMN client_notice_id;

DROP INDEX idx_client_notices_entity;
DROP TABLE client_notices;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20251010_client_notices
