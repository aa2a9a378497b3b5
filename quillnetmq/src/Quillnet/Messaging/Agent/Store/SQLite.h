// Opening, closing and reopening the encrypted database of a store.
//
// A connection is opened read-write (the file is created when missing),
// keyed with the store's key, configured by a fixed settings script, and
// given the store's SQL functions. The key is handed to SQLCipher as bytes,
// never inside SQL text; it must be valid UTF-8, so that two different keys
// can never open the same database.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite/Common.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Util.h"
#include "kit/secret.h"

namespace Quillnet::Messaging::Agent::Store::SQLite {

using Common::DBOpts;
using Common::DBStore;
using Util::SQLiteFuncDef;

// The statements run on every new connection. The last one is run only when
// the file does not have full auto-vacuum yet: setting it again would
// rewrite the file's header on every open, and an open that is refused
// (a newer database, a wrong mode) must leave the file as it was.
inline constexpr std::string_view kConnectionSettings =
    "PRAGMA busy_timeout = 100;\n"
    "PRAGMA foreign_keys = ON;\n"
    "-- PRAGMA trusted_schema = OFF;\n"
    "PRAGMA secure_delete = ON;\n"
    "PRAGMA auto_vacuum = FULL;\n";
inline constexpr std::string_view kAutoVacuumSetting = "PRAGMA auto_vacuum = FULL;\n";
static_assert(kConnectionSettings.ends_with(kAutoVacuumSetting));
// The settings run on every connection: all but the auto-vacuum statement.
inline constexpr std::string_view kSettingsBeforeAutoVacuum =
    kConnectionSettings.substr(0, kConnectionSettings.size() - kAutoVacuumSetting.size());

// The message of a refused key; it never shows the key.
inline constexpr std::string_view kKeyNotUtf8 = "database key is not valid UTF-8";

// Opens, keys and configures a connection and registers `functions`. A
// failure closes the handle and is thrown: DB::SQLError from SQLite, a
// std::runtime_error named after the result code ("ErrorMisuse") for a
// failed registration, std::invalid_argument for a key that is not UTF-8
// (refused before the file is touched).
DB::Connection openConnection(const std::string& path, const std::vector<SQLiteFuncDef>& functions,
                              const kit::Secret& key, const DB::QueryTracking& tracking);

// Creates the directory of the path (with its parents) and opens the store,
// retrying the whole opening while the file is busy or locked.
std::shared_ptr<DBStore> createDBStore(const DBOpts& opts, const Common::Sleep& sleep = Common::sleepMicros);

// Opens the store as above and brings its schema to `migrations`, deciding
// by `config`. A refused or failed migration closes the store before the
// error is returned or rethrown. Down migrations are undone only with the
// scripts of `migrations` itself.
kit::Expected<std::shared_ptr<DBStore>, Migrations::MigrationError> createDBStore(
    const DBOpts& opts, const std::vector<Migrations::Migration>& migrations, const Migrations::MigrationConfig& config,
    const Migrations::Console& console = Migrations::stdConsole(), const Common::Sleep& sleep = Common::sleepMicros);

// The migration step of createDBStore; `table` absent means "migrations".
std::optional<Migrations::MigrationError> migrateDBSchema(DBStore& store, bool vacuum,
                                                          const std::optional<std::string>& table,
                                                          const std::vector<Migrations::Migration>& migrations,
                                                          const Migrations::MigrationConfig& config,
                                                          const Migrations::Console& console);

// Opens a new store at `path` (its directory must exist).
std::shared_ptr<DBStore> connectSQLiteStore(const std::string& path, const std::vector<SQLiteFuncDef>& functions,
                                            const kit::Secret& key, bool retain, const DB::QueryTracking& tracking,
                                            const Common::Sleep& sleep = Common::sleepMicros);

// Closes the file; a closed store only gets the line
// "closeDBStore: already closed" on standard output.
void closeDBStore(DBStore& store);
// Opens the file again with the kept key, keeping the statistics; an open
// store only gets "reopenDBStore: already opened". Throws
// std::runtime_error("reopenDBStore: no key") without a kept key.
void reopenDBStore(DBStore& store);
// The reopening step: a new connection in the slot, with the old tracking
// and statistics. On failure the old connection goes back and the store
// stays closed.
void openSQLiteStore_(DBStore& store, const kit::Secret& key, bool retain);

// Runs SQL text typed by the user; the lines are the column names of the
// first row ("a|b") and then every row, NULL as empty ("1|").
std::vector<std::string> execSQL(DB::Connection& db, std::string_view sql);

// The key kept for reopening: the key when retained or empty, else none.
std::optional<kit::Secret> storeKey(const kit::Secret& key, bool retain);

// Where a database file is copied before migrating: next to it with ".bak"
// appended when `backupDir` is empty, else in `backupDir`.
std::string backupPath(std::string_view databasePath, std::string_view backupDir);

}  // namespace Quillnet::Messaging::Agent::Store::SQLite
