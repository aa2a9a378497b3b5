// Queues secured by their sender; a confirmation need not carry the sender's key, so its stored definition loses NOT
// NULL there.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240624_snd_secure {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_queues ADD COLUMN snd_secure INTEGER NOT NULL DEFAULT 0;
ALTER TABLE snd_queues ADD COLUMN snd_secure INTEGER NOT NULL DEFAULT 0;

PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'sender_key BLOB NOT NULL,', 'sender_key BLOB,')
WHERE type = 'table' AND name = 'conn_confirmations';

PRAGMA writable_schema=RESET;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE rcv_queues DROP COLUMN snd_secure;
ALTER TABLE snd_queues DROP COLUMN snd_secure;

PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'sender_key BLOB,', 'sender_key BLOB NOT NULL,')
WHERE type = 'table' AND name = 'conn_confirmations';

PRAGMA writable_schema=RESET;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240624_snd_secure
