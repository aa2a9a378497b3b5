// Message flags, reply queues, duplex handshakes, acknowledgements, notification keys of receiving queues and
// notification subscriptions.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220607_v2 {

inline constexpr std::string_view up = R"sql(
ALTER TABLE messages ADD COLUMN msg_flags TEXT NULL;

ALTER TABLE conn_confirmations ADD COLUMN qmp_reply_queues BLOB NULL;

ALTER TABLE connections ADD COLUMN duplex_handshake INTEGER NULL DEFAULT 0;

ALTER TABLE rcv_messages ADD COLUMN user_ack INTEGER NULL DEFAULT 0;

ALTER TABLE rcv_queues ADD COLUMN ntf_public_key BLOB;
ALTER TABLE rcv_queues ADD COLUMN ntf_private_key BLOB;
ALTER TABLE rcv_queues ADD COLUMN ntf_id BLOB;
ALTER TABLE rcv_queues ADD COLUMN rcv_ntf_dh_secret BLOB;

CREATE UNIQUE INDEX idx_rcv_queues_ntf ON rcv_queues (host, port, ntf_id);

CREATE TABLE ntf_subscriptions (
  conn_id BLOB NOT NULL,
  qmp_host TEXT NULL,
  qmp_port TEXT NULL,
  qmp_ntf_id BLOB,
  ntf_host TEXT NOT NULL,
  ntf_port TEXT NOT NULL,
  ntf_sub_id BLOB,
  ntf_sub_status TEXT NOT NULL, -- the subscription's status code
  ntf_sub_action TEXT, -- an action due with the notification server,
  ntf_sub_qmp_action TEXT, -- or one due with the relay server; at most one of the two is set
  ntf_sub_action_ts TEXT, -- the earliest time for the action; checks may be scheduled hours apart
  updated_by_supervisor INTEGER NOT NULL DEFAULT 0, -- workers check it so as not to overwrite
  -- a command of the supervisor (they still update the state itself)
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  PRIMARY KEY (conn_id),
  FOREIGN KEY (qmp_host, qmp_port) REFERENCES servers (host, port)
    ON DELETE SET NULL ON UPDATE CASCADE,
  FOREIGN KEY (ntf_host, ntf_port) REFERENCES ntf_servers
    ON DELETE RESTRICT ON UPDATE CASCADE
) WITHOUT ROWID;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220607_v2
