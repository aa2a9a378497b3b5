// The agent database's schema migrations, oldest first. Each migration's
// scripts live in a unit of its own beside this one.
#pragma once

#include <string_view>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::App {

// The 43 migrations of the agent database, in ascending order of name.
const std::vector<Migration>& appMigrations();

// Run instead of the up script of "m20230110_users" on a database file that
// the current open created: a new file has no connections to assign to a
// first user, so neither the user row nor the assignment is made.
extern const std::string_view new_m20230110_users;

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::App
