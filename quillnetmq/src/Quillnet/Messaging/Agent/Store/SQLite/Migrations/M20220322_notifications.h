// Notification servers and the device tokens registered with them.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220322_notifications {

inline constexpr std::string_view up = R"sql(
CREATE TABLE ntf_servers (
  ntf_host TEXT NOT NULL,
  ntf_port TEXT NOT NULL,
  ntf_key_hash BLOB NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  PRIMARY KEY (ntf_host, ntf_port)
) WITHOUT ROWID;

CREATE TABLE ntf_tokens (
  provider TEXT NOT NULL, -- the push provider, e.g. apns
  device_token TEXT NOT NULL,
  ntf_host TEXT NOT NULL,
  ntf_port TEXT NOT NULL,
  tkn_id BLOB, -- the token id the notification server assigned
  tkn_pub_key BLOB NOT NULL, -- our key pair that signs token commands; the server uses the public key,
  tkn_priv_key BLOB NOT NULL, -- kept for repeated registrations
  tkn_pub_dh_key BLOB NOT NULL, -- our key pair for the key agreement, kept for repeated registrations
  tkn_priv_dh_key BLOB NOT NULL,
  tkn_dh_secret BLOB, -- the shared secret that encrypts notifications end to end
  tkn_status TEXT NOT NULL,
  tkn_action BLOB,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')), -- for checking the token's status periodically
  PRIMARY KEY (provider, device_token, ntf_host, ntf_port),
  FOREIGN KEY (ntf_host, ntf_port) REFERENCES ntf_servers
    ON DELETE RESTRICT ON UPDATE CASCADE
) WITHOUT ROWID;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220322_notifications
