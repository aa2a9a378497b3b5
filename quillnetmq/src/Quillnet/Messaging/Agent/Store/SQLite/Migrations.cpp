#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

#include "Quillnet/Messaging/Agent/Protocol.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/App.h"
#include "kit/json/write.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

std::vector<UpMigration> upMigrations(const std::vector<Migration>& ms) {
  std::vector<UpMigration> out;
  for (const Migration& m : ms) out.push_back(upMigration(m));
  return out;
}

std::vector<std::string> downNames(const std::vector<DownMigration>& ds) {
  std::vector<std::string> out;
  for (const DownMigration& d : ds) out.push_back(d.downName);
  return out;
}

const Migration* findKnown(const std::vector<Migration>& known, std::string_view name) {
  for (const Migration& m : known) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

kit::json::Value stringArray(const std::vector<std::string>& names) {
  kit::json::Array a;
  for (const std::string& n : names) a.emplace_back(n);
  return a;
}

constexpr std::string_view kUpMigrationType = "Quillnet.Messaging.Agent.Store.Shared.UpMigration";


// The table name is spliced into SQL, so only plain identifiers pass.
std::string tableName(const std::optional<std::string>& table) {
  if (!table) return "migrations";
  const std::string& t = *table;
  bool ok = !t.empty() && !(t[0] >= '0' && t[0] <= '9');
  for (char c : t) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    ok = ok && plain;
  }
  if (!ok) throw std::invalid_argument("invalid migrations table name");
  return t;
}

void execScript(DB::Connection& db, std::string_view sql) {
  if (auto r = db.sqliteConnection.exec_script(sql); !r) throw DB::SQLError(std::move(r).error(), "exec");
}

// The current UTC time as YYYY-MM-DD HH:MM:SS.
std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Preset relay servers stored before they had onion hosts get them: each
// host becomes the list "domain,onion".
void addOnionHosts(DB::Connection& db) {
  for (const Protocol::ExtraHost& h : Protocol::extraQMPServerHosts) {
    DB::execute(db, "UPDATE servers SET host = ? WHERE host = ?",
                DB::Params{std::string(h.host) + "," + std::string(h.onion), std::string(h.host)});
  }
}

}  // namespace

UpMigration upMigration(const Migration& m) { return UpMigration{m.name, m.down.has_value()}; }

std::optional<DownMigration> toDownMigration(const Migration& m) {
  if (!m.down) return std::nullopt;
  return DownMigration{m.name, *m.down};
}

kit::Expected<MigrationsToRun, MTRError> migrationsToRun(const std::vector<Migration>& app,
                                                         const std::vector<Migration>& applied) {
  std::size_t i = 0;
  while (true) {
    const bool appLeft = i < app.size();
    const bool dbLeft = i < applied.size();
    if (!appLeft && !dbLeft) return MigrationsToRun{MTRNone{}};
    if (appLeft && !dbLeft) return MigrationsToRun{MTRUp{{app.begin() + static_cast<std::ptrdiff_t>(i), app.end()}}};
    if (!appLeft) {
      std::vector<DownMigration> downs;
      std::vector<std::string> noDown;
      for (std::size_t j = i; j < applied.size(); ++j) {
        if (auto d = toDownMigration(applied[j])) {
          downs.push_back(std::move(*d));
        } else {
          noDown.push_back(applied[j].name);
        }
      }
      if (noDown.empty()) return MigrationsToRun{MTRDown{std::move(downs)}};
      return MTRError{MTRENoDown{std::move(noDown)}};
    }
    if (app[i].name != applied[i].name) return MTRError{MTREDifferent{app[i].name, applied[i].name}};
    ++i;
  }
}

std::string mtrErrorDescription(const MTRError& e) {
  return std::visit(Overloaded{
                        [](const MTRENoDown& n) {
                          return "database version is newer than the app, but no down migration for: " +
                                 joinNames(n.dbMigrations);
                        },
                        [](const MTREDifferent& d) {
                          return "different migration in the app/database: " + d.appMigration + " / " +
                                 d.dbMigration;
                        },
                    },
                    e);
}

std::string migrationErrorDescription(bool withBackup, const MigrationError& e) {
  const std::string backup = withBackup ? "back up and " : "";
  return std::visit(Overloaded{
                        [&](const MEUpgrade& u) {
                          std::vector<std::string> names;
                          for (const UpMigration& m : u.upMigrations) names.push_back(m.upName);
                          return "The app has a newer version than the database.\nConfirm to " + backup +
                                 "upgrade using these migrations: " + joinNames(names);
                        },
                        [&](const MEDowngrade& d) {
                          return "Database version is newer than the app.\nConfirm to " + backup +
                                 "downgrade using these migrations: " + joinNames(d.downMigrations);
                        },
                        [](const MEMigrationError& m) { return mtrErrorDescription(m.mtrError); },
                    },
                    e);
}

Console stdConsole() {
  return Console{std::cin, std::cout, [](int status) { std::exit(status); }};
}

void confirmOnConsole(const Console& console, std::string_view text) {
  console.out << text << '\n' << "Continue (y/N): " << std::flush;
  std::string line;
  if (!std::getline(console.in, line)) throw std::runtime_error("end of file on standard input");
  // Only "y" and "Y" lower-case to "y".
  if (line == "y" || line == "Y") return;
  console.exit(1);
  std::abort();  // an exit function that returns must never let the migration go on
}

std::vector<std::string> refusedDowns(const std::vector<Migration>& known, const std::vector<DownMigration>& plan) {
  std::vector<std::string> refused;
  for (const DownMigration& d : plan) {
    const Migration* k = findKnown(known, d.downName);
    if (k == nullptr || !k->down || *k->down != d.downScript) refused.push_back(d.downName);
  }
  return refused;
}

std::optional<MigrationError> sharedMigrateSchema(const MigrationActions& actions, bool isNewDatabase,
                                                  const std::vector<Migration>& appMigrationList,
                                                  const std::vector<Migration>& knownDowns,
                                                  MigrationConfirmation confirmation, const Console& console) {
  using enum MigrationConfirmation;
  actions.initializeTable();
  const std::vector<Migration> applied = actions.readApplied();
  auto plan = migrationsToRun(appMigrationList, applied);
  const bool withBackup = actions.backupAction.has_value();
  auto backupThenRun = [&](const MigrationsToRun& p) {
    if (actions.backupAction) (*actions.backupAction)();
    actions.runPlan(p);
  };
  if (!plan) {
    MigrationError e = MEMigrationError{plan.error()};
    if (confirmation == MCConsole) confirmOnConsole(console, "Database state error: " + mtrErrorDescription(plan.error()));
    return e;
  }
  const MigrationsToRun& p = *plan;
  if (std::holds_alternative<MTRNone>(p)) return std::nullopt;
  if (const auto* up = std::get_if<MTRUp>(&p)) {
    if (isNewDatabase) {
      actions.runPlan(p);
      return std::nullopt;
    }
    MEUpgrade refused{upMigrations(up->migrations)};
    switch (confirmation) {
      case MCYesUp:
      case MCYesUpDown: break;
      case MCConsole: confirmOnConsole(console, migrationErrorDescription(withBackup, refused)); break;
      case MCError: return refused;
    }
    backupThenRun(p);
    return std::nullopt;
  }
  const auto& down = std::get<MTRDown>(p);
  if (auto foreign = refusedDowns(knownDowns, down.migrations); !foreign.empty()) {
    return MEDowngrade{std::move(foreign)};
  }
  MEDowngrade refused{downNames(down.migrations)};
  switch (confirmation) {
    case MCYesUpDown: break;
    case MCConsole: confirmOnConsole(console, migrationErrorDescription(withBackup, refused)); break;
    case MCYesUp:
    case MCError: return refused;
  }
  backupThenRun(p);
  return std::nullopt;
}

kit::json::Value upMigrationValue(const UpMigration& m) {
  return kit::json::Object{{"upName", m.upName}, {"withDown", m.withDown}};
}

kit::json::Value mtrErrorValue(const MTRError& e) {
  return std::visit(Overloaded{
                        [](const MTRENoDown& n) -> kit::json::Value {
                          return kit::json::Object{{"type", "noDown"}, {"dbMigrations", stringArray(n.dbMigrations)}};
                        },
                        [](const MTREDifferent& d) -> kit::json::Value {
                          return kit::json::Object{
                              {"type", "different"}, {"appMigration", d.appMigration}, {"dbMigration", d.dbMigration}};
                        },
                    },
                    e);
}

kit::json::Value migrationErrorValue(const MigrationError& e) {
  return std::visit(Overloaded{
                        [](const MEUpgrade& u) -> kit::json::Value {
                          kit::json::Array a;
                          for (const UpMigration& m : u.upMigrations) a.push_back(upMigrationValue(m));
                          return kit::json::Object{{"type", "upgrade"}, {"upMigrations", std::move(a)}};
                        },
                        [](const MEDowngrade& d) -> kit::json::Value {
                          return kit::json::Object{{"type", "downgrade"},
                                                   {"downMigrations", stringArray(d.downMigrations)}};
                        },
                        [](const MEMigrationError& m) -> kit::json::Value {
                          return kit::json::Object{{"type", "migrationError"}, {"mtrError", mtrErrorValue(m.mtrError)}};
                        },
                    },
                    e);
}

std::string migrationErrorJSON(const MigrationError& e) { return kit::json::to_string(migrationErrorValue(e)); }

kit::Expected<UpMigration, JSONReadError> parseUpMigration(const kit::json::Value& value) {
  auto record = DB::RecordReader::open(value, "UpMigration", kUpMigrationType);
  if (!record) return std::move(record).error();
  auto member = [&](std::string_view key) { return record->member(key); };
  auto name = member("upName");
  if (!name) return std::move(name).error();
  if (!(*name)->is_string()) {
    return JSONReadError{"$.upName", "parsing Text failed, expected String, but encountered " +
                                         std::string(DB::jsonKindName(**name))};
  }
  auto withDown = member("withDown");
  if (!withDown) return std::move(withDown).error();
  if ((*withDown)->kind() != kit::json::Kind::Bool) {
    return JSONReadError{"$.withDown", "parsing Bool failed, expected Boolean, but encountered " +
                                           std::string(DB::jsonKindName(**withDown))};
  }
  return UpMigration{(*name)->as_string(), (*withDown)->as_bool()};
}

kit::Expected<std::vector<UpMigration>, JSONReadError> parseUpMigrations(const kit::json::Value& value) {
  if (!value.is_array()) {
    return JSONReadError{"$", "parsing [UpMigration] failed, expected Array, but encountered " +
                                  std::string(DB::jsonKindName(value))};
  }
  std::vector<UpMigration> out;
  const auto& items = value.as_array();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto m = parseUpMigration(items[i]);
    if (!m) {
      JSONReadError e = std::move(m).error();
      e.path = "$[" + std::to_string(i) + "]" + e.path.substr(1);
      return e;
    }
    out.push_back(std::move(*m));
  }
  return out;
}

kit::Expected<MigrationConfirmation, std::string> parseMigrationConfirmation(std::string_view text) {
  using enum MigrationConfirmation;
  if (text == "yesUp") return MCYesUp;
  if (text == "yesUpDown") return MCYesUpDown;
  if (text == "console") return MCConsole;
  if (text == "error") return MCError;
  return std::string("Failed reading: invalid MigrationConfirmation");
}

std::string showUpMigration(const UpMigration& m, int precedence) {
  std::string s = "UpMigration {upName = \"" + m.upName + "\", withDown = " + (m.withDown ? "True}" : "False}");
  return precedence >= 11 ? "(" + s + ")" : s;
}

std::string showUpMigrations(const std::vector<UpMigration>& ms) {
  std::string s = "[";
  for (std::size_t i = 0; i < ms.size(); ++i) {
    if (i > 0) s += ",";
    s += showUpMigration(ms[i]);
  }
  return s + "]";
}

DownRefused::DownRefused(const std::string& migration)
    : std::runtime_error("refused down migration not known to this program: " + migration), name(migration) {}

void initialize(Common::DBStore& store, const std::optional<std::string>& table) {
  const std::string name = tableName(table);
  Common::runStoreTransaction(store, false, [&](DB::Connection& db) {
    const auto columns = DB::query_(db, "SELECT name FROM pragma_table_info('" + name + "')",
                                    [](const DB::Row& row) { return std::get<std::string>(row.at(0)); });
    if (columns.empty()) {
      DB::execute_(db, "CREATE TABLE IF NOT EXISTS " + name +
                           " (name TEXT NOT NULL PRIMARY KEY, ts TEXT NOT NULL, down TEXT)");
    } else if (std::find(columns.begin(), columns.end(), "down") == columns.end()) {
      DB::execute_(db, "ALTER TABLE " + name + " ADD COLUMN down TEXT");
    }
  });
}

std::vector<Migration> getCurrentMigrations(const std::optional<std::string>& table, DB::Connection& db) {
  return DB::query_(db, "SELECT name, down FROM " + tableName(table) + " ORDER BY name ASC;",
                    [](const DB::Row& row) {
                      Migration m{std::get<std::string>(row.at(0)), "", std::nullopt};
                      if (const auto* d = std::get_if<std::string>(&row.at(1))) m.down = *d;
                      return m;
                    });
}

void run(Common::DBStore& store, const std::optional<std::string>& table, bool vacuum, const MigrationsToRun& plan,
         const std::vector<Migration>& knownDowns) {
  const std::string name = tableName(table);
  if (const auto* up = std::get_if<MTRUp>(&plan)) {
    if (up->migrations.empty()) return;
    for (const Migration& m : up->migrations) {
      Common::runStoreTransaction(store, false, [&](DB::Connection& db) {
        if (m.name == "m20220811_onion_hosts") addOnionHosts(db);
        DB::execute(db, "INSERT INTO " + name + " (name, down, ts) VALUES (?,?,?)",
                    DB::Params{m.name, m.down ? DB::SQLData(*m.down) : DB::SQLData(DB::SQLNull{}), utcNow()});
        // A new file has no connections, so the users migration makes no first user for them.
        const bool freshUsers = m.name == "m20230110_users" && store.isNewDatabase;
        execScript(db, freshUsers ? App::new_m20230110_users : std::string_view(m.up));
      });
    }
    if (vacuum) Common::withConnectionPriority(store, false, [](DB::Connection& db) { execScript(db, "VACUUM;"); });
    return;
  }
  if (const auto* down = std::get_if<MTRDown>(&plan)) {
    // Everything is checked before anything is undone.
    if (auto refused = refusedDowns(knownDowns, down->migrations); !refused.empty()) throw DownRefused(refused.front());
    for (auto it = down->migrations.rbegin(); it != down->migrations.rend(); ++it) {
      const std::string& script = *findKnown(knownDowns, it->downName)->down;
      Common::runStoreTransaction(store, false, [&](DB::Connection& db) {
        execScript(db, script);
        DB::execute(db, "DELETE FROM " + name + " WHERE name = ?", DB::Params{it->downName});
      });
    }
  }
}

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations
