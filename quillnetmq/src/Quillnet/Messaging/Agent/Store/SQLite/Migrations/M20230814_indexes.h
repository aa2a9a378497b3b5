// Messages are found by time alone.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230814_indexes {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_messages_internal_snd_id_ts;

CREATE INDEX idx_messages_internal_ts ON messages (internal_ts);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_messages_internal_ts;

CREATE INDEX idx_messages_internal_snd_id_ts ON messages (internal_snd_id, internal_ts);
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230814_indexes
