// Indexes for expiring messages and their deliveries.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240121_message_delivery_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_messages_snd_expired ON messages (conn_id, internal_snd_id, internal_ts);
CREATE INDEX idx_snd_message_deliveries_expired
  ON snd_message_deliveries (conn_id, snd_queue_id, failed, internal_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_messages_snd_expired;
DROP INDEX idx_snd_message_deliveries_expired;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240121_message_delivery_indexes
