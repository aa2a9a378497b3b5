// Ratchet synchronisation: its state per connection, the public keys of the key agreement, and hashes of processed
// ratchet keys.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230615_ratchet_sync {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN ratchet_sync_state TEXT NOT NULL DEFAULT 'ok';

ALTER TABLE ratchets ADD COLUMN x3dh_pub_key_1 BLOB;
ALTER TABLE ratchets ADD COLUMN x3dh_pub_key_2 BLOB;

CREATE TABLE processed_ratchet_key_hashes (
  processed_ratchet_key_hash_id INTEGER PRIMARY KEY,
  conn_id BLOB NOT NULL REFERENCES connections ON DELETE CASCADE,
  hash BLOB NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_processed_ratchet_key_hashes_hash ON processed_ratchet_key_hashes (conn_id, hash);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_processed_ratchet_key_hashes_hash;
DROP TABLE processed_ratchet_key_hashes;

ALTER TABLE ratchets DROP COLUMN x3dh_pub_key_2;
ALTER TABLE ratchets DROP COLUMN x3dh_pub_key_1;

ALTER TABLE connections DROP COLUMN ratchet_sync_state;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230615_ratchet_sync
