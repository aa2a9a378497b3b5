// Sent messages older than three days are deleted, with what refers to them. Undoing it only drops the index.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230720_delete_expired_messages {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_messages_internal_snd_id_ts ON messages (internal_snd_id, internal_ts);

DELETE FROM messages
WHERE internal_snd_id IS NOT NULL AND internal_ts < datetime('now', '-3 days');
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_messages_internal_snd_id_ts;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230720_delete_expired_messages
