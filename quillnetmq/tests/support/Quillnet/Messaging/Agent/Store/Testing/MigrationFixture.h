// A fixture for tests of a database's migrations: a temporary directory, a
// store opened at a prefix of the program's migration list, SQL run through
// execSQL (read, or written in one transaction), single migrations run up
// and down, and a dump of the schema to compare before and after.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Common.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"

namespace Quillnet::Messaging::Agent::Store::Testing {

// Empty when the two listings are equal; otherwise the first line where they
// differ, from each side.
inline std::string firstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (g == got.end() && w == want.end()) return "";
  return "got:  " + (g == got.end() ? std::string("(end)") : *g) +
         "\nwant: " + (w == want.end() ? std::string("(end)") : *w);
}

// How the tests of one database open it.
struct MigrationFixtureOptions {
  const std::vector<SQLite::Migrations::Migration>& migrations;  // the program's list, oldest first
  std::string dirPrefix;                                          // of the temporary directory's name
  std::string file;                                               // the database file opened by default
  std::vector<SQLite::SQLiteFuncDef> functions;                   // SQL functions of every connection
  SQLite::Migrations::MigrationConfirmation confirmation;
};

class MigrationFixture : public ::testing::Test {
 protected:
  explicit MigrationFixture(MigrationFixtureOptions options) : options_(std::move(options)) {}

  void SetUp() override {
    std::string templ = (std::filesystem::path(::testing::TempDir()) / (options_.dirPrefix + "_XXXXXX")).string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    close();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // ---- the list ----

  const std::vector<SQLite::Migrations::Migration>& list() const { return options_.migrations; }
  std::vector<SQLite::Migrations::Migration> firstMigrations(std::size_t n) const {
    return {list().begin(), list().begin() + static_cast<std::ptrdiff_t>(n)};
  }
  std::size_t indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < list().size(); ++i) {
      if (list()[i].name == name) return i;
    }
    throw std::out_of_range(std::string(name));
  }
  // The migrations before the named one, and up to it inclusive.
  std::vector<SQLite::Migrations::Migration> before(std::string_view name) const {
    return firstMigrations(indexOf(name));
  }
  std::vector<SQLite::Migrations::Migration> through(std::string_view name) const {
    return firstMigrations(indexOf(name) + 1);
  }

  // ---- the store ----

  // Opens `file` in the test's directory (the default file when empty),
  // creating it when missing, and brings it to `migrations`. A refused or
  // failed migration throws with the error's description; so does a
  // question on the console.
  SQLite::DBStore& open(const std::vector<SQLite::Migrations::Migration>& migrations, const std::string& file = "") {
    close();
    std::istringstream in;
    const SQLite::Migrations::Console console{in, consoleOutput_,
                                              [](int) { throw std::logic_error("asked on the console"); }};
    const SQLite::DBOpts opts{path(file.empty() ? options_.file : file), options_.functions,
                              kit::Secret(std::string_view()), true, false, SQLite::DB::TQSlow{0}};
    const SQLite::Migrations::MigrationConfig config{options_.confirmation, std::nullopt};
    auto r = SQLite::createDBStore(opts, migrations, config, console);
    if (!r.ok()) throw std::runtime_error(SQLite::Migrations::migrationErrorJSON(r.error()));
    store_ = *r;
    return *store_;
  }
  // The default file at the version just before migration `name`, and up to
  // and including it.
  SQLite::DBStore& openBefore(std::string_view name) { return open(before(name)); }
  SQLite::DBStore& openThrough(std::string_view name) { return open(through(name)); }

  void close() {
    if (store_) SQLite::closeDBStore(*store_);
    store_.reset();
  }

  std::string path(const std::string& file) const { return (dir_ / file).string(); }

  // ---- SQL ----

  // The header line, then one line per row, values joined by "|".
  std::vector<std::string> sql(std::string_view text) {
    return SQLite::Common::withConnectionPriority(
        *store_, false, [&](SQLite::DB::Connection& db) { return SQLite::execSQL(db, text); });
  }
  // The rows alone.
  std::vector<std::string> rows(std::string_view text) {
    std::vector<std::string> lines = sql(text);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
  // Runs `text` in one transaction (deferred foreign keys are checked at its end).
  void write(std::string_view text) {
    SQLite::Common::runStoreTransaction(*store_, false,
                                        [&](SQLite::DB::Connection& db) { SQLite::execSQL(db, text); });
  }

  // ---- single migrations ----

  void up(std::size_t i) {
    SQLite::Migrations::run(*store_, std::nullopt, false, SQLite::Migrations::MTRUp{{list()[i]}}, list());
  }
  // Runs the down script the program carries for migration `i`.
  void down(std::size_t i) {
    const SQLite::Migrations::Migration& m = list()[i];
    SQLite::Migrations::run(*store_, std::nullopt, false,
                            SQLite::Migrations::MTRDown{{SQLite::Migrations::DownMigration{m.name, *m.down}}}, list());
  }
  // How many migrations the file records.
  std::size_t applied() { return std::stoul(sql("SELECT count(*) AS n FROM migrations").at(1)); }
  // Runs the migrations after the applied ones, up to position `end`.
  void upTo(std::size_t end) {
    for (std::size_t i = applied(); i < end; ++i) up(i);
  }

  // ---- the schema ----

  // Every stored definition, and what SQLite makes of it: columns, foreign
  // keys and indexes of every table. The stored texts of the tables in
  // `rebuilt` and of their indexes are left out: a rebuild writes the shape
  // anew, so only what SQLite reads from the text is compared for them.
  std::vector<std::string> schema(const std::set<std::string>& rebuilt = {}) {
    std::vector<std::string> all;
    for (const std::string& row :
         sql("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name != 'migrations' ORDER BY type, name")) {
      std::string tbl = row.substr(row.find('|') + 1);
      tbl = tbl.substr(tbl.find('|') + 1);
      tbl = tbl.substr(0, tbl.find('|'));
      all.push_back(rebuilt.count(tbl) ? row.substr(0, row.rfind('|')) : row);
    }
    for (std::string_view query : {
             "SELECT m.name, p.* FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table' "
             "ORDER BY m.name, p.cid",
             "SELECT m.name, f.* FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' "
             "ORDER BY m.name, f.id, f.seq",
             "SELECT m.name, l.name, l.\"unique\", l.origin, l.partial, i.* FROM sqlite_master m, "
             "pragma_index_list(m.name) l, pragma_index_info(l.name) i WHERE m.type = 'table' "
             "ORDER BY m.name, l.name, i.seqno",
         }) {
      auto lines = sql(query);
      all.insert(all.end(), lines.begin(), lines.end());
    }
    return all;
  }

  MigrationFixtureOptions options_;
  std::filesystem::path dir_;
  std::shared_ptr<SQLite::DBStore> store_;
  std::ostringstream consoleOutput_;  // what the opens wrote on their console
};

}  // namespace Quillnet::Messaging::Agent::Store::Testing
