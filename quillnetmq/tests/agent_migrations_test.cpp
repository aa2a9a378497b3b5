#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "kit/json/read.h"
#include "kit/json/write.h"

namespace Quillnet::Messaging::Agent::Store::SQLite {
namespace {

namespace fs = std::filesystem;
using namespace Migrations;
using enum MigrationConfirmation;
using ::testing::ElementsAre;

Migration mig(std::string name, std::optional<std::string> down = std::nullopt, std::string up = "") {
  return Migration{std::move(name), std::move(up), std::move(down)};
}

// ---- the plan -------------------------------------------------------------------

TEST(MigrationPlan, ComparesListsPositionByPosition) {
  using Result = kit::Expected<MigrationsToRun, MTRError>;
  struct Case {
    std::string label;
    std::vector<Migration> app, db;
    Result expected;
  };
  const Migration a = mig("a"), b = mig("b"), c = mig("c");
  const std::vector<Case> cases = {
      {"one behind", {mig("20220101_initial"), mig("20220301_snd_queue_keys", "d")}, {mig("20220101_initial")},
       MigrationsToRun{MTRUp{{mig("20220301_snd_queue_keys", "d")}}}},
      {"equal", {a, b}, {a, b}, MigrationsToRun{MTRNone{}}},
      {"both empty", {}, {}, MigrationsToRun{MTRNone{}}},
      {"newer db, all undoable", {a}, {a, mig("b", "db"), mig("c", "dc")},
       MigrationsToRun{MTRDown{{{"b", "db"}, {"c", "dc"}}}}},
      {"newer db, some without down", {a}, {a, mig("b"), mig("c", "dc"), mig("d")}, MTRError{MTRENoDown{{"b", "d"}}}},
      {"gap in db", {a, b, c}, {a, c}, MTRError{MTREDifferent{"b", "c"}}},
      {"db sorts first", {b}, {a}, MTRError{MTREDifferent{"b", "a"}}},
      {"case differs", {mig("M1")}, {mig("m1")}, MTRError{MTREDifferent{"M1", "m1"}}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    const Result got = migrationsToRun(tc.app, tc.db);
    ASSERT_EQ(got.ok(), tc.expected.ok());
    if (got.ok()) {
      EXPECT_EQ(*got, *tc.expected);
    } else {
      EXPECT_EQ(got.error(), tc.expected.error());
    }
  }
}

// ---- the decision on open and its console dialogue ---------------------------------

struct ExitCalled {
  int status;
};

struct Recorder {
  std::vector<Migration> applied;
  bool withBackup = false;
  std::vector<std::string> log;

  MigrationActions actions() {
    MigrationActions a;
    a.initializeTable = [this] { log.push_back("init"); };
    a.readApplied = [this] {
      log.push_back("read");
      return applied;
    };
    a.runPlan = [this](const MigrationsToRun& plan) {
      std::string entry = std::holds_alternative<MTRUp>(plan) ? "up" : "down";
      if (const auto* u = std::get_if<MTRUp>(&plan))
        for (const auto& m : u->migrations) entry += " " + m.name;
      if (const auto* d = std::get_if<MTRDown>(&plan))
        for (const auto& m : d->migrations) entry += " " + m.downName;
      log.push_back(entry);
    };
    if (withBackup) a.backupAction = [this] { log.push_back("backup"); };
    return a;
  }
};

TEST(MigrationDecision, ActsByModeAndConfirmsOnConsole) {
  const std::vector<Migration> app = {mig("20220101_initial"), mig("20220301_snd_queue_keys"),
                                      mig("20220322_notifications", "DROP TABLE n;")};
  const std::vector<Migration> one = {mig("20220101_initial")};
  const std::vector<Migration> newer = {mig("20220101_initial"), mig("20220301_snd_queue_keys"),
                                        mig("20220322_notifications", "DROP TABLE n;"), mig("x_new", "DROP TABLE x;")};
  const std::vector<Migration> known = {newer.back()};
  const std::vector<Migration> mismatch = {mig("20220101_initial"), mig("other")};
  const std::string upText =
      "The app has a newer version than the database.\nConfirm to back up and upgrade using these migrations: "
      "20220301_snd_queue_keys, 20220322_notifications\nContinue (y/N): ";
  const MEUpgrade upRefused{{{"20220301_snd_queue_keys", false}, {"20220322_notifications", true}}};

  struct Case {
    std::string label;
    std::vector<Migration> applied;
    bool isNew;
    bool withBackup;
    MigrationConfirmation mode;
    std::string answer;
    std::optional<MigrationError> result;
    std::vector<std::string> log;
    std::string output;
    std::optional<int> exitStatus = std::nullopt;
  };
  const std::string upRun = "up 20220301_snd_queue_keys 20220322_notifications";
  const std::string allRun = "up 20220101_initial 20220301_snd_queue_keys 20220322_notifications";
  const std::vector<Case> cases = {
      {"new database, error mode", {}, true, true, MCError, "", std::nullopt, {"init", "read", allRun}, ""},
      {"behind, error mode", one, false, true, MCError, "", upRefused, {"init", "read"}, ""},
      {"behind, yesUp", one, false, true, MCYesUp, "", std::nullopt, {"init", "read", "backup", upRun}, ""},
      {"behind, console y", one, false, true, MCConsole, "y\n", std::nullopt, {"init", "read", "backup", upRun},
       upText},
      {"behind, console Y without backup", one, false, false, MCConsole, "Y\n", std::nullopt,
       {"init", "read", upRun},
       "The app has a newer version than the database.\nConfirm to upgrade using these migrations: "
       "20220301_snd_queue_keys, 20220322_notifications\nContinue (y/N): "},
      {"behind, console yes", one, false, true, MCConsole, "yes\n", std::nullopt, {"init", "read"}, upText, 1},
      {"newer, yesUp", newer, false, true, MCYesUp, "", MEDowngrade{{"x_new"}}, {"init", "read"}, ""},
      {"newer, yesUpDown", newer, false, true, MCYesUpDown, "", std::nullopt,
       {"init", "read", "backup", "down x_new"}, ""},
      {"newer, console empty line", newer, false, true, MCConsole, "\n", std::nullopt, {"init", "read"},
       "Database version is newer than the app.\nConfirm to back up and downgrade using these migrations: "
       "x_new\nContinue (y/N): ",
       1},
      {"inconsistent, console y", mismatch, false, true, MCConsole, "y\n",
       MEMigrationError{MTREDifferent{"20220301_snd_queue_keys", "other"}}, {"init", "read"},
       "Database state error: different migration in the app/database: 20220301_snd_queue_keys / other\n"
       "Continue (y/N): "},
      {"inconsistent, yesUpDown", mismatch, false, true, MCYesUpDown, "",
       MEMigrationError{MTREDifferent{"20220301_snd_queue_keys", "other"}}, {"init", "read"}, ""},
      {"up to date, backup configured", app, false, true, MCYesUpDown, "", std::nullopt, {"init", "read"}, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    Recorder rec{tc.applied, tc.withBackup, {}};
    std::istringstream in(tc.answer);
    std::ostringstream out;
    Console console{in, out, [](int status) { throw ExitCalled{status}; }};
    std::optional<int> exitStatus;
    std::optional<MigrationError> result;
    try {
      result = sharedMigrateSchema(rec.actions(), tc.isNew, app, known, tc.mode, console);
    } catch (const ExitCalled& e) {
      exitStatus = e.status;
    }
    EXPECT_EQ(exitStatus, tc.exitStatus);
    EXPECT_EQ(result, tc.result);
    EXPECT_EQ(rec.log, tc.log);
    EXPECT_EQ(out.str(), tc.output);
  }
}

TEST(MigrationDecision, EndOfInputWhileAskingIsAnError) {
  Recorder rec{{mig("20220101_initial")}, false, {}};
  std::istringstream in("");
  std::ostringstream out;
  Console console{in, out, [](int status) { throw ExitCalled{status}; }};
  const std::vector<Migration> app = {mig("20220101_initial"), mig("20220301_snd_queue_keys")};
  EXPECT_THROW(sharedMigrateSchema(rec.actions(), false, app, app, MCConsole, console), std::runtime_error);
  EXPECT_THAT(rec.log, ElementsAre("init", "read"));
}

TEST(MigrationDecision, StoredDownScriptThatTheProgramDoesNotKnowIsRefused) {
  // The database carries down scripts of its own; only the program's may run.
  const std::vector<Migration> app = {mig("a")};
  const std::vector<Migration> known = {mig("b", "DROP TABLE b;")};
  struct Case {
    std::string label;
    std::vector<Migration> applied;
    std::vector<std::string> refused;
  };
  const std::vector<Case> cases = {
      {"unknown name", {mig("a"), mig("b", "DROP TABLE b;"), mig("z", "DROP TABLE users;")}, {"z"}},
      {"known name, other script", {mig("a"), mig("b", "DROP TABLE b; DELETE FROM users;")}, {"b"}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    Recorder rec{tc.applied, true, {}};
    std::istringstream in("y\n");
    std::ostringstream out;
    Console console{in, out, [](int status) { throw ExitCalled{status}; }};
    for (MigrationConfirmation mode : {MCYesUpDown, MCConsole}) {
      rec.log.clear();
      EXPECT_EQ(sharedMigrateSchema(rec.actions(), false, app, known, mode, console),
                std::optional<MigrationError>(MEDowngrade{tc.refused}));
      EXPECT_THAT(rec.log, ElementsAre("init", "read"));  // no prompt, no backup, no run
      EXPECT_EQ(out.str(), "");
    }
  }
}

// ---- JSON and text forms ----------------------------------------------------------

TEST(MigrationForms, WritesErrorsAsJSON) {
  const std::vector<std::pair<MigrationError, std::string>> cases = {
      {MEUpgrade{{{"20220301_snd_queue_keys", false}}},
       R"({"type":"upgrade","upMigrations":[{"upName":"20220301_snd_queue_keys","withDown":false}]})"},
      {MEUpgrade{{{"b", true}, {"a", false}}},
       R"({"type":"upgrade","upMigrations":[{"upName":"b","withDown":true},{"upName":"a","withDown":false}]})"},
      {MEDowngrade{{"x", "y\"q"}}, R"({"type":"downgrade","downMigrations":["x","y\"q"]})"},
      {MEMigrationError{MTREDifferent{"20220301_snd_queue_keys", "20220322_notifications"}},
       R"({"type":"migrationError","mtrError":{"type":"different","appMigration":"20220301_snd_queue_keys",)"
       R"("dbMigration":"20220322_notifications"}})"},
      {MEMigrationError{MTRENoDown{{}}}, R"({"type":"migrationError","mtrError":{"type":"noDown","dbMigrations":[]}})"},
  };
  for (const auto& [error, json] : cases) EXPECT_EQ(migrationErrorJSON(error), json);
}

TEST(MigrationForms, DescribesErrors) {
  EXPECT_EQ(migrationErrorDescription(true, MEMigrationError{MTRENoDown{{"b", "d"}}}),
            "database version is newer than the app, but no down migration for: b, d");
  EXPECT_EQ(mtrErrorDescription(MTRENoDown{{}}), "database version is newer than the app, but no down migration for: ");
  EXPECT_EQ(migrationErrorDescription(false, MEDowngrade{{"a", "b"}}),
            "Database version is newer than the app.\nConfirm to downgrade using these migrations: a, b");
}

TEST(MigrationForms, ReadsUpMigrations) {
  const std::string type = "Quillnet.Messaging.Agent.Store.Shared.UpMigration";
  const std::string missing = "When parsing the record UpMigration of type " + type + " the key ";
  struct Case {
    std::string json;
    std::optional<UpMigration> value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"upName":"m1","withDown":true,"extra":1})", UpMigration{"m1", true}, ""},
      {R"({"withDown":true})", std::nullopt, missing + "upName was not present."},
      {R"({})", std::nullopt, missing + "upName was not present."},
      {R"({"upName":"m1"})", std::nullopt, missing + "withDown was not present."},
      {R"([])", std::nullopt,
       "When parsing the constructor UpMigration of type " + type + " expected Object but got Array."},
      {R"({"upName":1,"withDown":true})", std::nullopt, "parsing Text failed, expected String, but encountered Number"},
      {R"({"upName":"m1","withDown":"yes"})", std::nullopt,
       "parsing Bool failed, expected Boolean, but encountered String"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.json);
    auto parsed = kit::json::parse(tc.json);
    ASSERT_TRUE(parsed.ok());
    auto got = parseUpMigration(*parsed);
    ASSERT_EQ(got.ok(), tc.value.has_value());
    if (got.ok()) {
      EXPECT_EQ(*got, *tc.value);
      EXPECT_EQ(kit::json::to_string(upMigrationValue(*got)), R"({"upName":"m1","withDown":true})");
    } else {
      EXPECT_EQ(got.error().message, tc.error);
    }
  }
  auto list = kit::json::parse(R"([{"upName":"a","withDown":false},{"upName":"b"}])");
  ASSERT_TRUE(list.ok());
  auto got = parseUpMigrations(*list);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().path, "$[1]");
}

TEST(MigrationForms, ReadsConfirmationWordsExactly) {
  const std::vector<std::pair<std::string, std::optional<MigrationConfirmation>>> cases = {
      {"yesUp", MCYesUp}, {"yesUpDown", MCYesUpDown}, {"console", MCConsole}, {"error", MCError},
      {"YesUp", std::nullopt}, {" console", std::nullopt}, {"error ", std::nullopt}, {"", std::nullopt},
      {"yesUpD", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto got = parseMigrationConfirmation(text);
    ASSERT_EQ(got.ok(), expected.has_value());
    if (got.ok()) {
      EXPECT_EQ(*got, *expected);
    } else {
      EXPECT_EQ(got.error(), "Failed reading: invalid MigrationConfirmation");
    }
  }
}

TEST(MigrationForms, ShowsUpMigrations) {
  EXPECT_EQ(showUpMigration({"20220101_initial", true}), R"(UpMigration {upName = "20220101_initial", withDown = True})");
  EXPECT_EQ(showUpMigration({"a", false}, 11), R"((UpMigration {upName = "a", withDown = False}))");
  EXPECT_EQ(showUpMigrations({{"a", false}, {"b", true}}),
            R"([UpMigration {upName = "a", withDown = False},UpMigration {upName = "b", withDown = True}])");
}

// ---- the runner on a real database ----------------------------------------------------

// A small migration list: m1 creates a log that the down scripts write to, so
// the order of undoing can be seen.
const std::vector<Migration> kFixture = {
    mig("m1", std::nullopt, "CREATE TABLE log (entry TEXT); CREATE TABLE t1 (x INTEGER); INSERT INTO t1 VALUES (1);"),
    mig("m2", "DROP TABLE t2; INSERT INTO log VALUES ('m2');", "CREATE TABLE t2 (y TEXT);"),
    mig("m3", "DROP TABLE t3; INSERT INTO log VALUES ('it''s m3');", "CREATE TABLE t3 (z TEXT);"),
};

class MigrationRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::path(::testing::TempDir()) / "agent_migrations_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string file() const { return (dir_ / "x_agent.db").string(); }
  DBOpts opts() const { return DBOpts{file(), {}, kit::Secret(std::string_view()), true, false, DB::TQSlow{0}}; }

  std::shared_ptr<DBStore> migrate(const std::vector<Migration>& list, MigrationConfirmation mode = MCYesUpDown) {
    std::istringstream in;
    std::ostringstream out;
    Console console{in, out, [](int status) { throw ExitCalled{status}; }};
    auto r = createDBStore(opts(), list, MigrationConfig{mode, std::nullopt}, console);
    if (!r.ok()) throw std::runtime_error(migrationErrorJSON(r.error()));
    return *r;
  }

  static std::vector<std::string> lines(DBStore& store, std::string_view sql) {
    return Common::withConnectionPriority(store, false, [&](DB::Connection& db) { return execSQL(db, sql); });
  }

  fs::path dir_;
};

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where two database images first differ (npos when equal), to keep failures
// readable.
std::size_t firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return std::string::npos;
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(ia - a.begin());
}

TEST_F(MigrationRunnerTest, AppliesUpsAndUndoesDownsNewestFirst) {
  auto store = migrate(kFixture);
  EXPECT_THAT(lines(*store, "SELECT name, down FROM migrations ORDER BY name"),
              ElementsAre("name|down", "m1|", "m2|" + *kFixture[1].down, "m3|" + *kFixture[2].down));
  EXPECT_THAT(lines(*store, "SELECT count(*) FROM t1, t2, t3"), ElementsAre("count(*)", "0"));
  EXPECT_EQ(Common::withConnectionPriority(*store, false,
                                           [](DB::Connection& db) { return getCurrentMigrations(std::nullopt, db); }),
            (std::vector<Migration>{mig("m1"), mig("m2", kFixture[1].down), mig("m3", kFixture[2].down)}));

  run(*store, std::nullopt, false, MTRDown{{{"m2", *kFixture[1].down}, {"m3", *kFixture[2].down}}}, kFixture);
  EXPECT_THAT(lines(*store, "SELECT entry FROM log ORDER BY rowid"), ElementsAre("entry", "it's m3", "m2"));
  EXPECT_THAT(lines(*store, "SELECT name FROM migrations"), ElementsAre("name", "m1"));
  EXPECT_THAT(lines(*store, "SELECT name FROM sqlite_master WHERE name IN ('t1','t2','t3')"),
              ElementsAre("name", "t1"));
  closeDBStore(*store);

  // Opening again with the full list applies what is missing, and only that.
  auto again = migrate(kFixture, MCYesUp);
  EXPECT_THAT(lines(*again, "SELECT name FROM migrations ORDER BY name"), ElementsAre("name", "m1", "m2", "m3"));
  EXPECT_THAT(lines(*again, "SELECT x FROM t1"), ElementsAre("x", "1"));
}

TEST_F(MigrationRunnerTest, FailingScriptLeavesNeitherItsEffectsNorItsRow) {
  auto store = migrate({kFixture[0]});
  const MTRUp plan{{kFixture[1], mig("m4", std::nullopt, "CREATE TABLE t4 (a); INSERT INTO t4 VALUES (1); "
                                                         "INSERT INTO missing VALUES (1);"),
                    kFixture[2]}};
  EXPECT_THROW(run(*store, std::nullopt, true, plan, kFixture), DB::SQLError);
  EXPECT_THAT(lines(*store, "SELECT name FROM migrations ORDER BY name"), ElementsAre("name", "m1", "m2"));
  EXPECT_THAT(lines(*store, "SELECT name FROM sqlite_master WHERE name IN ('t2','t3','t4')"),
              ElementsAre("name", "t2"));
}

TEST_F(MigrationRunnerTest, InitializeCreatesOrExtendsTheTable) {
  auto store = migrate({});
  lines(*store, "DROP TABLE migrations; CREATE TABLE migrations (name TEXT NOT NULL PRIMARY KEY, ts TEXT NOT NULL);"
                "INSERT INTO migrations VALUES ('m20220625_v2_ntf_mode', '2022-01-01 00:00:00'),"
                "('20220101_initial', '2022-01-01 00:00:00');");
  for (int i = 0; i < 2; ++i) initialize(*store, std::nullopt);
  EXPECT_THAT(lines(*store, "SELECT name FROM pragma_table_info('migrations')"),
              ElementsAre("name", "name", "ts", "down"));
  EXPECT_EQ(Common::withConnectionPriority(*store, false,
                                           [](DB::Connection& db) { return getCurrentMigrations(std::nullopt, db); }),
            (std::vector<Migration>{mig("20220101_initial"), mig("m20220625_v2_ntf_mode")}));
  EXPECT_THROW(initialize(*store, "migrations; DROP TABLE t1"), std::invalid_argument);
}

TEST_F(MigrationRunnerTest, RefusesDownScriptsItDoesNotKnow) {
  auto store = migrate(kFixture);
  // A file from elsewhere: m3's stored down script is not the program's.
  lines(*store, "UPDATE migrations SET down = 'DROP TABLE t1;' WHERE name = 'm3'");
  EXPECT_THROW(run(*store, std::nullopt, false, MTRDown{{{"m3", "DROP TABLE t1;"}}}, kFixture), DownRefused);
  EXPECT_THROW(run(*store, std::nullopt, false, MTRDown{{{"m9", "DROP TABLE t1;"}}}, kFixture), DownRefused);
  EXPECT_THAT(lines(*store, "SELECT name FROM migrations ORDER BY name"), ElementsAre("name", "m1", "m2", "m3"));
  closeDBStore(*store);

  // Opening with a list that stops at m2 finds m3 to undo and refuses it.
  auto r = createDBStore(opts(), {kFixture[0], kFixture[1]}, MigrationConfig{MCYesUpDown, std::nullopt});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), MigrationError(MEDowngrade{{"m3"}}));
}

TEST_F(MigrationRunnerTest, DatabaseNewerThanTheProgramIsLeftUntouched) {
  closeDBStore(*migrate(kFixture));
  const std::string before = contents(file());
  for (MigrationConfirmation mode : {MCError, MCYesUp}) {
    auto r = createDBStore(opts(), {kFixture[0], kFixture[1]}, MigrationConfig{mode, std::string()});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), MigrationError(MEDowngrade{{"m3"}}));
  }
  auto noDown = createDBStore(opts(), {}, MigrationConfig{MCYesUpDown, std::string()});
  ASSERT_FALSE(noDown.ok());
  EXPECT_EQ(noDown.error(), MigrationError(MEMigrationError{MTRENoDown{{"m1"}}}));
  EXPECT_EQ(firstDifference(contents(file()), before), std::string::npos);
  EXPECT_FALSE(fs::exists(file() + ".bak"));
}

TEST_F(MigrationRunnerTest, BacksUpAnExistingDatabaseBeforeUpgrading) {
  closeDBStore(*migrate({kFixture[0]}));
  const std::string before = contents(file());
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out, [](int status) { throw ExitCalled{status}; }};
  auto r = createDBStore(opts(), kFixture, MigrationConfig{MCYesUp, std::string()}, console);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(firstDifference(contents(file() + ".bak"), before), std::string::npos);
}

}  // namespace
}  // namespace Quillnet::Messaging::Agent::Store::SQLite
