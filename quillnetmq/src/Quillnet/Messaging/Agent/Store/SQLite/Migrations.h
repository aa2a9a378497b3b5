// Schema migrations: the records, the plan that compares the program's list
// with the applied one, the decision on open (with its console dialogue),
// the JSON and text forms of the records, and the SQLite runner that keeps
// the migrations table.
//
// Down scripts stored in a database file are never executed: a file from
// elsewhere could carry any SQL there. A migration is undone only with the
// down script this program itself knows for it, and only when the stored
// script is the same text.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite/Common.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "kit/expected.h"
#include "kit/json/value.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations {

// ---- records ------------------------------------------------------------------

struct Migration {
  std::string name;
  std::string up;                   // empty in records read back from a database
  std::optional<std::string> down;  // absent: cannot be undone
  friend bool operator==(const Migration&, const Migration&) = default;
};

struct UpMigration {
  std::string upName;
  bool withDown = false;
  friend bool operator==(const UpMigration&, const UpMigration&) = default;
};

struct DownMigration {
  std::string downName;
  std::string downScript;
  friend bool operator==(const DownMigration&, const DownMigration&) = default;
};

struct MTRUp {
  std::vector<Migration> migrations;
  friend bool operator==(const MTRUp&, const MTRUp&) = default;
};
struct MTRDown {
  std::vector<DownMigration> migrations;  // oldest first
  friend bool operator==(const MTRDown&, const MTRDown&) = default;
};
struct MTRNone {
  friend bool operator==(MTRNone, MTRNone) = default;
};
using MigrationsToRun = std::variant<MTRUp, MTRDown, MTRNone>;

struct MTRENoDown {
  std::vector<std::string> dbMigrations;
  friend bool operator==(const MTRENoDown&, const MTRENoDown&) = default;
};
struct MTREDifferent {
  std::string appMigration;
  std::string dbMigration;
  friend bool operator==(const MTREDifferent&, const MTREDifferent&) = default;
};
using MTRError = std::variant<MTRENoDown, MTREDifferent>;

struct MEUpgrade {
  std::vector<UpMigration> upMigrations;
  friend bool operator==(const MEUpgrade&, const MEUpgrade&) = default;
};
struct MEDowngrade {
  std::vector<std::string> downMigrations;
  friend bool operator==(const MEDowngrade&, const MEDowngrade&) = default;
};
// The lists are inconsistent (the "migrationError" case).
struct MEMigrationError {
  MTRError mtrError;
  friend bool operator==(const MEMigrationError&, const MEMigrationError&) = default;
};
using MigrationError = std::variant<MEUpgrade, MEDowngrade, MEMigrationError>;

enum class MigrationConfirmation { MCYesUp, MCYesUpDown, MCConsole, MCError };

struct MigrationConfig {
  MigrationConfirmation confirmation = MigrationConfirmation::MCConsole;
  std::optional<std::string> backupDir;  // absent: no backup; empty: next to the file
};

UpMigration upMigration(const Migration& m);
std::optional<DownMigration> toDownMigration(const Migration& m);

// Compares the lists position by position (both ascending by name).
kit::Expected<MigrationsToRun, MTRError> migrationsToRun(const std::vector<Migration>& app,
                                                         const std::vector<Migration>& applied);

std::string mtrErrorDescription(const MTRError& e);
std::string migrationErrorDescription(bool withBackup, const MigrationError& e);

// ---- console confirmation -----------------------------------------------------

// Where the confirmation is asked; `exit` ends the program (std::exit in the
// program, replaceable in tests; it must not return).
struct Console {
  std::istream& in;
  std::ostream& out;
  std::function<void(int)> exit;
};
// The console of the process: standard input and output, std::exit.
Console stdConsole();

// Shows `text` and the prompt, reads one line; "y" or "Y" returns, anything
// else ends the program with status 1. End of input throws std::runtime_error.
void confirmOnConsole(const Console& console, std::string_view text);

// ---- decision on open ---------------------------------------------------------

struct MigrationActions {
  std::function<void()> initializeTable;
  std::function<std::vector<Migration>()> readApplied;
  std::function<void(const MigrationsToRun&)> runPlan;
  std::optional<std::function<void()>> backupAction;
};

// The migrations in a down plan that may not be undone: those this program
// has no down script for in `known`, or whose stored script differs from it.
std::vector<std::string> refusedDowns(const std::vector<Migration>& known, const std::vector<DownMigration>& plan);

// Prepares the table, computes the plan and acts on it by the mode. A down
// plan with a refused migration (see refusedDowns) returns MEDowngrade with
// the refused names before anything is asked, copied or run.
// Returns nothing on success.
std::optional<MigrationError> sharedMigrateSchema(const MigrationActions& actions, bool isNewDatabase,
                                                  const std::vector<Migration>& appMigrationList,
                                                  const std::vector<Migration>& knownDowns,
                                                  MigrationConfirmation confirmation, const Console& console);

// ---- JSON and text forms ------------------------------------------------------

kit::json::Value upMigrationValue(const UpMigration& m);
kit::json::Value mtrErrorValue(const MTRError& e);
kit::json::Value migrationErrorValue(const MigrationError& e);
std::string migrationErrorJSON(const MigrationError& e);

using DB::JSONReadError;
kit::Expected<UpMigration, JSONReadError> parseUpMigration(const kit::json::Value& value);
kit::Expected<std::vector<UpMigration>, JSONReadError> parseUpMigrations(const kit::json::Value& value);

// The whole text must be one of "yesUp", "yesUpDown", "console", "error".
kit::Expected<MigrationConfirmation, std::string> parseMigrationConfirmation(std::string_view text);

// UpMigration {upName = "x", withDown = True}; parenthesised at precedence 11 and above.
std::string showUpMigration(const UpMigration& m, int precedence = 0);
std::string showUpMigrations(const std::vector<UpMigration>& ms);

// ---- the SQLite runner --------------------------------------------------------

// A down plan reached the runner with a script the program does not know.
class DownRefused : public std::runtime_error {
 public:
  explicit DownRefused(const std::string& name);
  const std::string name;
};

// Creates the migrations table ("migrations" when no name is given) or adds
// its down column. Table names must be plain identifiers.
void initialize(Common::DBStore& store, const std::optional<std::string>& table);
// The applied migrations, ascending by name, with empty up scripts.
std::vector<Migration> getCurrentMigrations(const std::optional<std::string>& table, DB::Connection& db);
// Applies an up plan (one transaction per migration, then VACUUM when asked
// and something ran) or undoes a down plan newest first with the scripts of
// `knownDowns`; throws DownRefused for a migration refusedDowns would list.
// Two agent migrations are special: "m20220811_onion_hosts" first gives the
// preset relay servers their onion hosts, and "m20230110_users" runs
// App::new_m20230110_users on a file that this open created.
void run(Common::DBStore& store, const std::optional<std::string>& table, bool vacuum, const MigrationsToRun& plan,
         const std::vector<Migration>& knownDowns);

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations
