// Hashes of received encrypted messages, to recognise a message that arrives again.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230516_encrypted_rcv_message_hashes {

inline constexpr std::string_view up = R"sql(
CREATE TABLE encrypted_rcv_message_hashes (
  encrypted_rcv_message_hash_id INTEGER PRIMARY KEY,
  conn_id BLOB NOT NULL REFERENCES connections ON DELETE CASCADE,
  hash BLOB NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_encrypted_rcv_message_hashes_hash ON encrypted_rcv_message_hashes (conn_id, hash);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_encrypted_rcv_message_hashes_hash;
DROP TABLE encrypted_rcv_message_hashes;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230516_encrypted_rcv_message_hashes
