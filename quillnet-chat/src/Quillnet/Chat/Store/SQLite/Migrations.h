// The chat database's schema migrations, oldest first, and the opening of
// the chat database. Each migration's scripts live in a unit of its own in
// Migrations/, named "M" and the migration's name.
#pragma once

#include <memory>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"

namespace Quillnet::Chat::Store::SQLite::Migrations {

using Messaging::Agent::Store::SQLite::DBOpts;
using Messaging::Agent::Store::SQLite::DBStore;
using Messaging::Agent::Store::SQLite::Migrations::Migration;
using Messaging::Agent::Store::SQLite::Migrations::MigrationConfig;
using Messaging::Agent::Store::SQLite::Migrations::MigrationError;

// The 145 migrations of the chat database, in ascending order of name.
const std::vector<Migration>& migrations();

// Opens the chat database of `opts` and brings it to `migrations()`, deciding
// by `config`; the options carry the chat database's SQL functions.
kit::Expected<std::shared_ptr<DBStore>, MigrationError> createChatStore(const DBOpts& opts,
                                                                        const MigrationConfig& config);

}  // namespace Quillnet::Chat::Store::SQLite::Migrations
