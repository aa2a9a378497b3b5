// Timed items are looked up per user; members per user and group; deliveries
// by the agent command that acknowledges them.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230529_indexes {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_chat_items_timed_delete_at;
CREATE INDEX idx_chat_items_timed_delete_at ON chat_items (user_id, timed_delete_at);

CREATE INDEX idx_group_members_group_id ON group_members (user_id, group_id);
CREATE INDEX idx_msg_deliveries_agent_ack_cmd_id ON msg_deliveries (connection_id, agent_ack_cmd_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_msg_deliveries_agent_ack_cmd_id;
DROP INDEX idx_group_members_group_id;

DROP INDEX idx_chat_items_timed_delete_at;
CREATE INDEX idx_chat_items_timed_delete_at ON chat_items (timed_delete_at);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230529_indexes
