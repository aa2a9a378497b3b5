#include "Quillnet/Messaging/Agent/Store/SQLite.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "kit/utf8.h"

namespace Quillnet::Messaging::Agent::Store::SQLite {

namespace fs = std::filesystem;

namespace {

void registerFunction(kit::sql::Database& db, const SQLiteFuncDef& def) {
  kit::Expected<void, int> r;
  if (const auto* f = std::get_if<Util::SQLiteFuncPtr>(&def.callbacks)) {
    r = Util::createStaticFunction(db, def.name, def.argCount, f->deterministic, f->scalar);
  } else {
    const auto& a = std::get<Util::SQLiteAggrPtrs>(def.callbacks);
    r = Util::createStaticAggregate(db, def.name, def.argCount, a.step, a.final);
  }
  if (!r) throw std::runtime_error(DB::resultCodeName(r.error()));
}

// Reads the file's auto-vacuum mode (1 is full); this is the first read of
// the file, so a wrong key fails here.
bool hasFullAutoVacuum(kit::sql::Database& db) {
  bool full = false;
  auto r = db.exec_script_rows("PRAGMA auto_vacuum;", [&](std::span<const char* const>, std::span<const char* const> values) {
    full = values.size() == 1 && values[0] != nullptr && std::string_view(values[0]) == "1";
  });
  if (!r) throw DB::SQLError(std::move(r).error(), "exec");
  return full;
}

// Nothing, or only a directory, at the path (or the path cannot be examined).
bool isNewDatabasePath(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return true;
  return !fs::exists(status) || fs::is_directory(status);
}

}  // namespace

DB::Connection openConnection(const std::string& path, const std::vector<SQLiteFuncDef>& functions,
                              const kit::Secret& key, const DB::QueryTracking& tracking) {
  if (!kit::utf8::is_valid(key.view())) throw std::invalid_argument(std::string(kKeyNotUtf8));
  kit::sql::OpenOptions options;
  options.busy_timeout = std::chrono::milliseconds(100);
  auto opened = kit::sql::Database::open(path, key, options);
  if (!opened) throw DB::SQLError(std::move(opened).error(), "open");
  // From here on a failure closes the handle as `db` goes out of scope.
  kit::sql::Database db = std::move(opened).value();
  if (auto r = db.exec_script(kSettingsBeforeAutoVacuum); !r) throw DB::SQLError(std::move(r).error(), "exec");
  if (!hasFullAutoVacuum(db)) {
    if (auto r = db.exec_script(kAutoVacuumSetting); !r) throw DB::SQLError(std::move(r).error(), "exec");
  }
  for (const SQLiteFuncDef& def : functions) registerFunction(db, def);
  return DB::Connection{std::move(db), tracking, std::make_shared<DB::SlowQueries>(), DB::realTimeNanos};
}

std::shared_ptr<DBStore> createDBStore(const DBOpts& opts, const Common::Sleep& sleep) {
  fs::path dir = fs::path(opts.databasePath).parent_path();
  if (dir.empty()) dir = ".";
  fs::create_directories(dir);  // throws fs::filesystem_error
  return connectSQLiteStore(opts.databasePath, opts.sqlFunctions, opts.encryptionKey, opts.retainKey,
                            opts.queryTracking, sleep);
}

kit::Expected<std::shared_ptr<DBStore>, Migrations::MigrationError> createDBStore(
    const DBOpts& opts, const std::vector<Migrations::Migration>& migrations, const Migrations::MigrationConfig& config,
    const Migrations::Console& console, const Common::Sleep& sleep) {
  std::shared_ptr<DBStore> store = createDBStore(opts, sleep);
  std::optional<Migrations::MigrationError> refused;
  try {
    refused = migrateDBSchema(*store, opts.vacuumAfterUpgrade, std::nullopt, migrations, config, console);
  } catch (...) {
    closeDBStore(*store);
    throw;
  }
  if (refused) {
    closeDBStore(*store);
    return std::move(*refused);
  }
  return store;
}

std::optional<Migrations::MigrationError> migrateDBSchema(DBStore& store, bool vacuum,
                                                          const std::optional<std::string>& table,
                                                          const std::vector<Migrations::Migration>& migrations,
                                                          const Migrations::MigrationConfig& config,
                                                          const Migrations::Console& console) {
  namespace M = Migrations;
  M::MigrationActions actions;
  actions.initializeTable = [&] { M::initialize(store, table); };
  actions.readApplied = [&] {
    return Common::runStoreTransaction(store, false,
                                       [&](DB::Connection& db) { return M::getCurrentMigrations(table, db); });
  };
  actions.runPlan = [&](const M::MigrationsToRun& plan) { M::run(store, table, vacuum, plan, migrations); };
  if (config.backupDir) {
    const std::string target = backupPath(store.databasePath, *config.backupDir);
    actions.backupAction = [&store, target] {
      fs::copy_file(store.databasePath, target, fs::copy_options::overwrite_existing);
    };
  }
  return M::sharedMigrateSchema(actions, store.isNewDatabase, migrations, migrations, config.confirmation, console);
}

std::shared_ptr<DBStore> connectSQLiteStore(const std::string& path, const std::vector<SQLiteFuncDef>& functions,
                                            const kit::Secret& key, bool retain, const DB::QueryTracking& tracking,
                                            const Common::Sleep& sleep) {
  const bool isNew = isNewDatabasePath(path);  // before opening creates the file
  DB::Connection connection =
      Common::dbBusyLoop([&] { return openConnection(path, functions, key, tracking); }, sleep);
  return std::make_shared<DBStore>(path, functions, isNew, std::move(connection), storeKey(key, retain));
}

void closeDBStore(DBStore& store) {
  if (store.isClosed()) {
    std::cout << "closeDBStore: already closed" << std::endl;
    return;
  }
  Common::withConnectionPriority(store, false, [](DB::Connection& db) { db.sqliteConnection.close(); });
  store.markClosed();
}

void reopenDBStore(DBStore& store) {
  if (!store.isClosed()) {
    std::cout << "reopenDBStore: already opened" << std::endl;
    return;
  }
  std::optional<kit::Secret> key = store.keptKey();
  if (!key) throw std::runtime_error("reopenDBStore: no key");
  openSQLiteStore_(store, *key, true);
}

void openSQLiteStore_(DBStore& store, const kit::Secret& key, bool retain) {
  DB::Connection old = store.takeConnection();
  std::optional<DB::Connection> fresh;
  try {
    fresh.emplace(openConnection(store.databasePath, store.sqlFunctions, key, old.trackingMode));
  } catch (...) {
    store.putConnection(std::move(old));
    throw;
  }
  store.markOpened(storeKey(key, retain));
  // The statistics survive the reopen; the new connection's empty map is dropped.
  fresh->slowQueries = old.slowQueries;
  fresh->clock = old.clock;
  store.putConnection(std::move(*fresh));
}

std::vector<std::string> execSQL(DB::Connection& db, std::string_view sql) {
  std::vector<std::string> lines;
  auto join = [](std::span<const char* const> items) {
    std::string line;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) line += '|';
      if (items[i] != nullptr) line += items[i];
    }
    return line;
  };
  auto r = db.sqliteConnection.exec_script_rows(
      sql, [&](std::span<const char* const> names, std::span<const char* const> values) {
        if (lines.empty()) lines.push_back(join(names));
        lines.push_back(join(values));
      });
  if (!r) throw DB::SQLError(std::move(r).error(), "exec");
  return lines;
}

std::optional<kit::Secret> storeKey(const kit::Secret& key, bool retain) {
  if (retain || key.empty()) return key.clone();
  return std::nullopt;
}

std::string backupPath(std::string_view databasePath, std::string_view backupDir) {
  if (backupDir.empty()) return std::string(databasePath) + ".bak";
  const std::size_t slash = databasePath.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? databasePath : databasePath.substr(slash + 1);
  return std::string(backupDir) + "/" + std::string(name) + ".bak";
}

}  // namespace Quillnet::Messaging::Agent::Store::SQLite
