// Probes are exchanged with group members too: the three probe tables are
// rebuilt with an optional contact and a group member, keeping their rows.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230914_member_probes {

inline constexpr std::string_view up = R"sql(
-- The new hashes table names the new probes table, so that dropping the old
-- probes table cascades into nothing; renaming the new probes table below
-- moves the reference to its final name.
CREATE TABLE new__sent_probes (
  sent_probe_id INTEGER PRIMARY KEY,
  contact_id INTEGER REFERENCES contacts ON DELETE CASCADE,
  group_member_id INTEGER REFERENCES group_members ON DELETE CASCADE,
  probe BLOB NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT CHECK (created_at NOT NULL),
  updated_at TEXT CHECK (updated_at NOT NULL)
);

INSERT INTO new__sent_probes (sent_probe_id, contact_id, probe, user_id, created_at, updated_at)
  SELECT sent_probe_id, contact_id, probe, user_id, created_at, updated_at FROM sent_probes;

CREATE TABLE new__sent_probe_hashes (
  sent_probe_hash_id INTEGER PRIMARY KEY,
  sent_probe_id INTEGER NOT NULL REFERENCES new__sent_probes ON DELETE CASCADE,
  contact_id INTEGER REFERENCES contacts ON DELETE CASCADE,
  group_member_id INTEGER REFERENCES group_members ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT CHECK (created_at NOT NULL),
  updated_at TEXT CHECK (updated_at NOT NULL)
);

INSERT INTO new__sent_probe_hashes (sent_probe_hash_id, sent_probe_id, contact_id, user_id, created_at, updated_at)
  SELECT sent_probe_hash_id, sent_probe_id, contact_id, user_id, created_at, updated_at FROM sent_probe_hashes;

CREATE TABLE new__received_probes (
  received_probe_id INTEGER PRIMARY KEY,
  contact_id INTEGER REFERENCES contacts ON DELETE CASCADE,
  group_member_id INTEGER REFERENCES group_members ON DELETE CASCADE,
  probe BLOB,
  probe_hash BLOB NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT CHECK (created_at NOT NULL),
  updated_at TEXT CHECK (updated_at NOT NULL)
);

INSERT INTO new__received_probes (received_probe_id, contact_id, probe, probe_hash, user_id, created_at, updated_at)
  SELECT received_probe_id, contact_id, probe, probe_hash, user_id, created_at, updated_at FROM received_probes;

-- Dropping a table drops its indexes with it.
DROP TABLE sent_probe_hashes;
DROP TABLE sent_probes;
DROP TABLE received_probes;

ALTER TABLE new__sent_probes RENAME TO sent_probes;
ALTER TABLE new__sent_probe_hashes RENAME TO sent_probe_hashes;
ALTER TABLE new__received_probes RENAME TO received_probes;

CREATE INDEX idx_sent_probes_user_id ON sent_probes (user_id);
CREATE INDEX idx_sent_probes_contact_id ON sent_probes (contact_id);
CREATE INDEX idx_sent_probes_group_member_id ON sent_probes (group_member_id);

CREATE INDEX idx_sent_probe_hashes_user_id ON sent_probe_hashes (user_id);
CREATE INDEX idx_sent_probe_hashes_sent_probe_id ON sent_probe_hashes (sent_probe_id);
CREATE INDEX idx_sent_probe_hashes_contact_id ON sent_probe_hashes (contact_id);
CREATE INDEX idx_sent_probe_hashes_group_member_id ON sent_probe_hashes (group_member_id);

CREATE INDEX idx_received_probes_user_id ON received_probes (user_id);
CREATE INDEX idx_received_probes_contact_id ON received_probes (contact_id);
CREATE INDEX idx_received_probes_probe ON received_probes (probe);
CREATE INDEX idx_received_probes_probe_hash ON received_probes (probe_hash);
)sql";

inline constexpr std::string_view down = R"sql(
-- Probes without a contact have no place in the older shape; the hashes of
-- dropped probes go with them. As above, the hashes name the rebuilt probes
-- table until it is renamed.
CREATE TABLE old__sent_probes (
  sent_probe_id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts ON DELETE CASCADE,
  probe BLOB NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT CHECK (created_at NOT NULL),
  updated_at TEXT CHECK (updated_at NOT NULL)
);

INSERT INTO old__sent_probes (sent_probe_id, contact_id, probe, user_id, created_at, updated_at)
  SELECT sent_probe_id, contact_id, probe, user_id, created_at, updated_at FROM sent_probes
  WHERE contact_id IS NOT NULL;

CREATE TABLE old__sent_probe_hashes (
  sent_probe_hash_id INTEGER PRIMARY KEY,
  sent_probe_id INTEGER NOT NULL REFERENCES old__sent_probes ON DELETE CASCADE,
  contact_id INTEGER NOT NULL REFERENCES contacts ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT CHECK (created_at NOT NULL),
  updated_at TEXT CHECK (updated_at NOT NULL)
);

INSERT INTO old__sent_probe_hashes (sent_probe_hash_id, sent_probe_id, contact_id, user_id, created_at, updated_at)
  SELECT sent_probe_hash_id, sent_probe_id, contact_id, user_id, created_at, updated_at FROM sent_probe_hashes
  WHERE contact_id IS NOT NULL AND sent_probe_id IN (SELECT sent_probe_id FROM old__sent_probes);

CREATE TABLE old__received_probes (
  received_probe_id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts ON DELETE CASCADE,
  probe BLOB,
  probe_hash BLOB NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT CHECK (created_at NOT NULL),
  updated_at TEXT CHECK (updated_at NOT NULL)
);

INSERT INTO old__received_probes (received_probe_id, contact_id, probe, probe_hash, user_id, created_at, updated_at)
  SELECT received_probe_id, contact_id, probe, probe_hash, user_id, created_at, updated_at FROM received_probes
  WHERE contact_id IS NOT NULL;

DROP TABLE sent_probe_hashes;
DROP TABLE sent_probes;
DROP TABLE received_probes;

ALTER TABLE old__sent_probes RENAME TO sent_probes;
ALTER TABLE old__sent_probe_hashes RENAME TO sent_probe_hashes;
ALTER TABLE old__received_probes RENAME TO received_probes;

CREATE INDEX idx_sent_probes_user_id ON sent_probes (user_id);
CREATE INDEX idx_sent_probes_contact_id ON sent_probes (contact_id);
CREATE INDEX idx_sent_probe_hashes_user_id ON sent_probe_hashes (user_id);
CREATE INDEX idx_sent_probe_hashes_sent_probe_id ON sent_probe_hashes (sent_probe_id);
CREATE INDEX idx_sent_probe_hashes_contact_id ON sent_probe_hashes (contact_id);
CREATE INDEX idx_received_probes_user_id ON received_probes (user_id);
CREATE INDEX idx_received_probes_contact_id ON received_probes (contact_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230914_member_probes
