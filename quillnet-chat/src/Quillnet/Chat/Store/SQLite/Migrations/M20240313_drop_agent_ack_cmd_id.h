// Deliveries no longer record the agent command that acknowledged them.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240313_drop_agent_ack_cmd_id {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_msg_deliveries_agent_ack_cmd_id;
ALTER TABLE msg_deliveries DROP COLUMN agent_ack_cmd_id;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE msg_deliveries ADD COLUMN agent_ack_cmd_id INTEGER;
CREATE INDEX idx_msg_deliveries_agent_ack_cmd_id ON msg_deliveries (connection_id, agent_ack_cmd_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240313_drop_agent_ack_cmd_id
