// Adds the agent's user id of every user; existing users were the agent's
// first user.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230111_users_agent_user_id {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE users ADD COLUMN agent_user_id INTEGER CHECK (agent_user_id NOT NULL);

UPDATE users SET agent_user_id = 1;

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230111_users_agent_user_id
