// Indexes connections by user and member, and commands by connection.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221230_idxs {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_connections_group_member ON connections (user_id, group_member_id);

CREATE INDEX idx_commands_connection_id ON commands (connection_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221230_idxs
