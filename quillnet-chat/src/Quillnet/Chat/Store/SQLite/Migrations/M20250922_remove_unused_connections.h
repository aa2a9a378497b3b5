// One connection per contact and per group member: file connections and
// duplicates go, the chunks of sent files and contacts.via_group with them.
// Undoing it restores the table, the indexes and the column, not the rows.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250922_remove_unused_connections {

inline constexpr std::string_view up = R"sql(
DELETE FROM connections WHERE snd_file_id IS NOT NULL OR rcv_file_id IS NOT NULL;

DELETE FROM connections
WHERE connection_id IN (
  SELECT connection_id
  FROM (
    SELECT
      connection_id,
      ROW_NUMBER() OVER (
        PARTITION BY user_id, contact_id
        ORDER BY CASE WHEN conn_status IN ('ready', 'snd-ready') THEN 0 ELSE 1 END, created_at DESC, connection_id DESC
      ) AS position
    FROM connections
    WHERE contact_id IS NOT NULL
  )
  WHERE position > 1
);

DELETE FROM connections
WHERE connection_id IN (
  SELECT connection_id
  FROM (
    SELECT
      connection_id,
      ROW_NUMBER() OVER (PARTITION BY user_id, group_member_id ORDER BY connection_id DESC) AS position
    FROM connections
    WHERE group_member_id IS NOT NULL
  )
  WHERE position > 1
);

DROP INDEX idx_connections_contact_id;
CREATE UNIQUE INDEX idx_connections_contact_id ON connections (contact_id);

DROP INDEX idx_connections_group_member_id;
CREATE UNIQUE INDEX idx_connections_group_member_id ON connections (group_member_id);

DROP INDEX idx_connections_to_subscribe;
CREATE INDEX idx_connections_to_subscribe ON connections (user_id, to_subscribe);

DROP TABLE snd_file_chunks;

ALTER TABLE contacts DROP COLUMN via_group;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE contacts ADD COLUMN via_group INTEGER REFERENCES groups (group_id) ON DELETE SET NULL;

-- The definition exactly as the older migrations left it.
CREATE TABLE snd_file_chunks (
  file_id INTEGER NOT NULL,
  connection_id INTEGER NOT NULL,
  chunk_number INTEGER NOT NULL,
  chunk_agent_msg_id INTEGER,
  chunk_acknowledged INTEGER NOT NULL DEFAULT 0, created_at TEXT CHECK (created_at NOT NULL), updated_at TEXT CHECK (updated_at NOT NULL),
  FOREIGN KEY (file_id, connection_id) REFERENCES snd_files ON DELETE CASCADE,
  PRIMARY KEY (file_id, connection_id, chunk_number)
) WITHOUT ROWID;

DROP INDEX idx_connections_to_subscribe;
CREATE INDEX idx_connections_to_subscribe ON connections (to_subscribe);

DROP INDEX idx_connections_group_member_id;
CREATE INDEX idx_connections_group_member_id ON connections (group_member_id);

DROP INDEX idx_connections_contact_id;
CREATE INDEX idx_connections_contact_id ON connections (contact_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250922_remove_unused_connections
