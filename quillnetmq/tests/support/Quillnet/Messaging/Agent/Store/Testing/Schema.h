// Reading a store's database in tests, and comparing its tables with an
// expected schema: columns with their types, NULL rules, defaults and primary
// key positions, foreign keys, UNIQUE constraints, explicit indexes, CHECKs
// and table options, each difference reported as one readable line.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Common.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"

namespace Quillnet::Messaging::Agent::Store::Testing {

// ---- values and texts ---------------------------------------------------------------

inline std::string join(const std::vector<std::string>& items, std::string_view sep = ", ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

inline std::optional<std::string> optText(const SQLite::DB::SQLData& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}
// The text of a TEXT value, or the name of the value's type.
inline std::string text(const SQLite::DB::SQLData& v) {
  return optText(v).value_or(std::string(SQLite::DB::sqlTypeName(v)));
}
// The number of an INTEGER value; anything else is a test failure.
inline std::int64_t number(const SQLite::DB::SQLData& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
  ADD_FAILURE() << "expected an INTEGER, found " << SQLite::DB::sqlTypeName(v);
  return -1;
}
inline bool isNull(const SQLite::DB::SQLData& v) { return std::holds_alternative<SQLite::DB::SQLNull>(v); }

inline std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The SQL text with comments and identifier quotes removed, upper-cased,
// whitespace collapsed and no space next to parentheses and commas, so that
// constraints can be found however the definition is laid out. Text
// literals are kept as they are.
inline std::string normalized(std::string_view sql) {
  std::string out;
  bool space = false;
  auto put = [&](char c) {
    if (c == ' ') {
      space = true;
      return;
    }
    const bool tight = c == '(' || c == ')' || c == ',';
    if (space && !tight && !out.empty() && out.back() != '(' && out.back() != ',') out += ' ';
    space = false;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  };
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') {
      const std::size_t end = sql.find('\'', i + 1);
      const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      if (space && !out.empty() && out.back() != '(' && out.back() != ',') out += ' ';
      space = false;
      out.append(sql.substr(i, stop - i));
      i = stop - 1;
    } else if (c == '"' || c == '`' || c == '[' || c == ']') {
      continue;
    } else if (sql.substr(i, 2) == "--") {
      i = std::min(sql.find('\n', i), sql.size());
      put(' ');
    } else if (sql.substr(i, 2) == "/*") {
      i = std::min(sql.find("*/", i + 2) + 1, sql.size());
      put(' ');
    } else {
      put(std::isspace(static_cast<unsigned char>(c)) ? ' ' : c);
    }
  }
  return out;
}

inline std::size_t occurrences(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The current UTC time to the second, as SQLite's datetime('now') writes it.
inline std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// ---- reading the database -----------------------------------------------------------

inline std::vector<SQLite::DB::Row> rows(SQLite::DBStore& store, std::string_view sql,
                                         const SQLite::DB::Params& params = {}) {
  return SQLite::Common::withConnectionPriority(store, false, [&](SQLite::DB::Connection& db) {
    return SQLite::DB::query(db, sql, params, [](const SQLite::DB::Row& r) { return r; });
  });
}

// The one INTEGER that `sql` selects; anything else is a test failure.
inline std::int64_t count(SQLite::DBStore& store, std::string_view sql, const SQLite::DB::Params& params = {}) {
  const auto r = rows(store, sql, params);
  if (r.size() != 1 || r[0].size() != 1) {
    ADD_FAILURE() << "not one value: " << sql;
    return -1;
  }
  return number(r[0][0]);
}

// The first column of every row, as text.
inline std::vector<std::string> column(SQLite::DBStore& store, std::string_view sql,
                                       const SQLite::DB::Params& params = {}) {
  std::vector<std::string> out;
  for (const auto& r : rows(store, sql, params)) out.push_back(text(r[0]));
  return out;
}

// Checks that every table but sqlite_sequence is STRICT and that its stored
// definition says so at its end: ") STRICT", or ") WITHOUT ROWID, STRICT"
// for a table without row ids. Gives the number of tables seen.
inline std::size_t expectEveryTableStrict(SQLite::DBStore& store) {
  const auto tables = rows(store,
                           "SELECT m.name, m.sql, l.wr, l.strict FROM sqlite_master m "
                           "JOIN pragma_table_list l ON l.schema = 'main' AND l.name = m.name "
                           "WHERE m.type = 'table' AND m.name <> 'sqlite_sequence'");
  for (const auto& r : tables) {
    const std::string name = text(r[0]), sql = text(r[1]);
    SCOPED_TRACE(name);
    EXPECT_EQ(number(r[3]), 1) << "not STRICT";
    std::string lower = sql;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (number(r[2]) != 0) {
      EXPECT_THAT(sql, ::testing::EndsWith(", STRICT"));
      EXPECT_THAT(lower, ::testing::EndsWith(") without rowid, strict"));
    } else {
      EXPECT_THAT(sql, ::testing::EndsWith(") STRICT"));
    }
  }
  return tables.size();
}

// Checks the rows of the migrations table of a database that `list` created:
// the migrations of `names` in order, each stamped between `startedAt` and
// `finishedAt` (UTC, to the second), the first `withoutDown` with no down
// script and every later one with the down script `list` carries for it.
inline void expectMigrationsRecorded(SQLite::DBStore& store, const std::vector<std::string>& names,
                                     const std::vector<SQLite::Migrations::Migration>& list, std::size_t withoutDown,
                                     const std::string& startedAt, const std::string& finishedAt) {
  ASSERT_EQ(list.size(), names.size());
  const auto stored = rows(store, "SELECT name, ts, down FROM migrations ORDER BY rowid");
  ASSERT_EQ(stored.size(), names.size());
  const std::regex tsForm(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d+)?)");
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(std::to_string(i + 1) + " " + names[i]);
    EXPECT_EQ(text(stored[i][0]), names[i]);  // applied oldest first
    const std::string ts = text(stored[i][1]);
    EXPECT_TRUE(std::regex_match(ts, tsForm)) << ts;
    EXPECT_GE(ts.substr(0, 19), startedAt);
    EXPECT_LE(ts.substr(0, 19), finishedAt);
    if (i < withoutDown) {
      EXPECT_TRUE(isNull(stored[i][2])) << "down " << text(stored[i][2]);
    } else {
      EXPECT_FALSE(isNull(stored[i][2])) << "no down script";
      EXPECT_EQ(optText(stored[i][2]), list[i].down);
    }
  }
}

// ---- the expected schema ------------------------------------------------------------

// How a column refuses NULL: by a NOT NULL constraint, or by a CHECK that it
// is not NULL (the form of columns added to tables that may hold rows).
enum Nulls { kNullable, kNotNull, kCheckNotNull };

struct ExpectedColumn {
  std::string name;
  std::string type;
  Nulls nulls;                      // as pragma table_info and the definition show it
  std::optional<std::string> dflt;  // the default's text, as pragma table_info shows it
  int pk;                           // position in the primary key, 0 when not part of it
};

struct ExpectedForeignKey {
  std::vector<std::string> from;
  std::string table;
  std::vector<std::string> to;  // empty: the referenced table's primary key, unnamed
  std::string onDelete;
  std::string onUpdate;
  bool deferred = false;  // DEFERRABLE INITIALLY DEFERRED
};

struct ExpectedIndex {
  std::string name;
  bool unique;
  std::vector<std::string> columns;  // in key order, each ascending
};

struct ExpectedTable {
  std::string name;
  bool withoutRowid;
  bool autoincrement;
  std::vector<ExpectedColumn> columns;  // in stored order
  std::vector<ExpectedForeignKey> foreignKeys;
  std::vector<std::vector<std::string>> uniques;  // UNIQUE constraints (column or table)
  int onConflictFail;                             // constraints declared ON CONFLICT FAIL
  std::vector<ExpectedIndex> indexes;                 // explicitly created indexes
};

inline std::string describe(const ExpectedForeignKey& fk) {
  std::string s = "(" + join(fk.from) + ") -> " + fk.table;
  if (!fk.to.empty()) s += " (" + join(fk.to) + ")";
  return s + " ON DELETE " + fk.onDelete + " ON UPDATE " + fk.onUpdate;
}

// Every difference between the store's tables and `expected`, one line each,
// empty when they agree. Besides the expected tables only sqlite_sequence may
// exist. Columns compare to the letter as pragma table_info shows them (an
// INTEGER PRIMARY KEY of a rowid table is not NOT NULL unless declared so);
// a column kept from NULL by a CHECK must have "CHECK (column NOT NULL)" and
// no other column may have a CHECK that it is not NULL in any spelling, and
// those are the table's only CHECKs. Foreign keys compare as sets, with their
// target columns as written (none for an unnamed primary key); the deferred
// ones and the ON CONFLICT FAIL clauses are counted in the definition.
inline std::vector<std::string> schemaDifferences(SQLite::DBStore& store, const std::vector<ExpectedTable>& expected) {
  std::vector<std::string> diffs;
  std::map<std::string, std::string> sqlOf;
  for (const auto& r : rows(store, "SELECT name, sql FROM sqlite_master WHERE type = 'table'"))
    sqlOf[text(r[0])] = text(r[1]);
  std::set<std::string> expectedNames = {"sqlite_sequence"};

  for (const ExpectedTable& t : expected) {
    expectedNames.insert(t.name);
    const std::string where = "table `" + t.name + "`: ";
    if (!sqlOf.count(t.name)) {
      diffs.push_back(where + "missing");
      continue;
    }
    const std::string sql = normalized(sqlOf[t.name]);

    const auto flags = rows(store, "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?", {t.name});
    if (flags.size() == 1 && (number(flags[0][0]) != 0) != t.withoutRowid)
      diffs.push_back(where + (t.withoutRowid ? "should be WITHOUT ROWID" : "should not be WITHOUT ROWID"));
    if ((sql.find("AUTOINCREMENT") != std::string::npos) != t.autoincrement)
      diffs.push_back(where + (t.autoincrement ? "AUTOINCREMENT missing" : "unexpected AUTOINCREMENT"));
    const std::size_t fails = occurrences(sql, "ON CONFLICT FAIL");
    if (fails != static_cast<std::size_t>(t.onConflictFail))
      diffs.push_back(where + std::to_string(fails) + " constraints ON CONFLICT FAIL, expected " +
                      std::to_string(t.onConflictFail));

    // Columns: order first, then each column's attributes.
    std::vector<std::string> names, expectedColumns;
    std::map<std::string, SQLite::DB::Row> found;
    for (const auto& r : rows(store,
                              "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
                              {t.name})) {
      names.push_back(text(r[0]));
      found.emplace(text(r[0]), r);
    }
    for (const ExpectedColumn& c : t.columns) expectedColumns.push_back(c.name);
    if (names != expectedColumns)
      diffs.push_back(where + "columns (" + join(names) + "), expected (" + join(expectedColumns) + ")");
    std::size_t checks = 0;
    for (const ExpectedColumn& want : t.columns) {
      checks += want.nulls == kCheckNotNull ? 1 : 0;
      auto it = found.find(want.name);
      if (it == found.end()) continue;
      const SQLite::DB::Row& got = it->second;
      const std::string col = where + "column `" + want.name + "`: ";
      if (text(got[1]) != want.type) diffs.push_back(col + "type " + text(got[1]) + ", expected " + want.type);
      if ((number(got[2]) != 0) != (want.nulls == kNotNull))
        diffs.push_back(col + (want.nulls == kNotNull ? "should be NOT NULL" : "should not be NOT NULL"));
      const std::string c = upper(want.name);
      if (want.nulls == kCheckNotNull) {
        if (sql.find("CHECK(" + c + " NOT NULL)") == std::string::npos)
          diffs.push_back(col + "CHECK (" + want.name + " NOT NULL) missing");
      } else {
        for (const std::string& form :
             {"CHECK(" + c + " NOT NULL)", "CHECK(" + c + " IS NOT NULL)", "CHECK(" + c + " NOTNULL)"})
          if (sql.find(form) != std::string::npos) diffs.push_back(col + "unexpected CHECK not NULL");
      }
      const auto dflt = optText(got[3]);
      if (dflt != want.dflt)
        diffs.push_back(col + "default " + dflt.value_or("none") + ", expected " + want.dflt.value_or("none"));
      if (number(got[4]) != want.pk)
        diffs.push_back(col + "primary key position " + std::to_string(number(got[4])) + ", expected " +
                        std::to_string(want.pk));
    }
    if (occurrences(sql, "CHECK(") != checks)
      diffs.push_back(where + std::to_string(occurrences(sql, "CHECK(")) + " CHECK constraints, expected " +
                      std::to_string(checks));

    // Foreign keys as sets (SQLite numbers them in reverse order of declaration).
    std::map<std::int64_t, ExpectedForeignKey> byId;
    for (const auto& r : rows(store,
                              "SELECT id, \"table\", \"from\", \"to\", on_delete, on_update "
                              "FROM pragma_foreign_key_list(?) ORDER BY id, seq",
                              {t.name})) {
      ExpectedForeignKey& fk = byId[number(r[0])];
      fk.table = text(r[1]);
      fk.from.push_back(text(r[2]));
      if (auto to = optText(r[3])) fk.to.push_back(*to);
      fk.onDelete = text(r[4]);
      fk.onUpdate = text(r[5]);
    }
    std::multiset<std::string> gotFks, wantFks;
    for (const auto& [id, fk] : byId) gotFks.insert(describe(fk));
    std::size_t deferred = 0;
    for (const ExpectedForeignKey& fk : t.foreignKeys) {
      wantFks.insert(describe(fk));
      deferred += fk.deferred ? 1 : 0;
    }
    for (const std::string& fk : wantFks)
      if (!gotFks.count(fk)) diffs.push_back(where + "missing foreign key " + fk);
    for (const std::string& fk : gotFks)
      if (!wantFks.count(fk)) diffs.push_back(where + "unexpected foreign key " + fk);
    if (occurrences(sql, "DEFERRABLE INITIALLY DEFERRED") != deferred)
      diffs.push_back(where + std::to_string(occurrences(sql, "DEFERRABLE INITIALLY DEFERRED")) +
                      " deferred foreign keys, expected " + std::to_string(deferred));

    // Indexes: explicit ones by name, UNIQUE constraints by their columns;
    // none partial, no column descending.
    std::map<std::string, ExpectedIndex> explicitIndexes;
    std::multiset<std::string> gotUniques, wantUniques;
    for (const auto& r : rows(store, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)", {t.name})) {
      ExpectedIndex index{text(r[0]), number(r[1]) != 0, {}};
      const std::string at = where + "index `" + index.name + "`: ";
      for (const auto& c : rows(store, "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno",
                                {index.name})) {
        index.columns.push_back(optText(c[0]).value_or("<expression>"));
        if (number(c[1]) != 0) diffs.push_back(at + "column `" + index.columns.back() + "` is DESC");
      }
      if (number(r[3]) != 0) diffs.push_back(at + "is partial");
      const std::string origin = text(r[2]);
      if (origin == "c") explicitIndexes.emplace(index.name, index);
      if (origin == "u") gotUniques.insert(join(index.columns));
    }
    for (const auto& u : t.uniques) wantUniques.insert(join(u));
    for (const std::string& u : wantUniques)
      if (!gotUniques.count(u)) diffs.push_back(where + "missing UNIQUE (" + u + ")");
    for (const std::string& u : gotUniques)
      if (!wantUniques.count(u)) diffs.push_back(where + "unexpected UNIQUE (" + u + ")");
    for (const ExpectedIndex& want : t.indexes) {
      auto it = explicitIndexes.find(want.name);
      if (it == explicitIndexes.end()) {
        diffs.push_back(where + "missing index `" + want.name + "`");
        continue;
      }
      const std::string at = where + "index `" + want.name + "`: ";
      if (it->second.unique != want.unique)
        diffs.push_back(at + (want.unique ? "should be UNIQUE" : "should not be UNIQUE"));
      if (it->second.columns != want.columns)
        diffs.push_back(at + "on (" + join(it->second.columns) + "), expected (" + join(want.columns) + ")");
      explicitIndexes.erase(it);
    }
    for (const auto& [name, index] : explicitIndexes) diffs.push_back(where + "unexpected index `" + name + "`");
  }
  for (const auto& [name, sql] : sqlOf)
    if (!expectedNames.count(name)) diffs.push_back("unexpected table `" + name + "`");
  return diffs;
}

}  // namespace Quillnet::Messaging::Agent::Store::Testing
