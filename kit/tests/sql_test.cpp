#include "kit/sql.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>

namespace kit::sql {
namespace {

using namespace std::string_view_literals;
namespace fs = std::filesystem;

// The success value, or a test failure with SQLite's message.
template <class T>
T take(Result<T> r) {
  if (!r) throw std::runtime_error("unexpected SQL error: " + r.error().message());
  return std::move(r).value();
}
void take(Result<void> r) {
  if (!r) throw std::runtime_error("unexpected SQL error: " + r.error().message());
}

std::string header_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(16, '\0');
  in.read(bytes.data(), 16);
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

Secret secret(std::string_view text) { return Secret(text); }

std::vector<std::byte> bytes_of(std::string_view text) {
  auto span = std::as_bytes(std::span<const char>(text.data(), text.size()));
  return {span.begin(), span.end()};
}

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::path(::testing::TempDir()) / "kit_sql_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path file(std::string_view name) const { return dir_ / name; }

  fs::path dir_;
};

constexpr auto kHeader = "SQLite format 3\0"sv;

TEST_F(SqlTest, KeyedDatabaseHidesHeaderAndNeedsItsKey) {
  const Secret key = secret("correct horse battery staple");
  {
    auto db = take(Database::open(file("k.db"), key));
    take(db.exec_script("CREATE TABLE t (x TEXT);"));
    take(db.execute("INSERT INTO t (x) VALUES (?1)", "hello"));
  }
  std::string header = header_of(file("k.db"));
  ASSERT_EQ(header.size(), 16u);
  EXPECT_NE(header, kHeader);

  {  // No key: the first read fails.
    auto db = take(Database::open(file("k.db")));
    auto r = db.query_value<std::int64_t>("SELECT count(*) FROM sqlite_master");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), SQLITE_NOTADB);
    EXPECT_EQ(r.error().message(), "file is not a database");
  }
  {  // Wrong key: the first read fails with SQLite's exact message.
    auto db = take(Database::open(file("k.db"), secret("wrong")));
    auto r = db.query_value<std::string>("SELECT x FROM t");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), SQLITE_NOTADB);
    EXPECT_EQ(r.error().extended_code(), SQLITE_NOTADB);
    EXPECT_EQ(r.error().message(), "file is not a database");
    kit::Error converted = r.error();
    EXPECT_EQ(converted.text(), "file is not a database");
    kit::Result<std::optional<std::string>> as_kit = std::move(r);
    ASSERT_FALSE(as_kit);
    EXPECT_EQ(as_kit.error().text(), "file is not a database");
  }
  {  // Right key: the data round-trips.
    auto db = take(Database::open(file("k.db"), key));
    EXPECT_EQ(take(db.query_value<std::string>("SELECT x FROM t")), "hello");
  }
}

TEST_F(SqlTest, UnkeyedDatabaseHasPlainHeader) {
  {
    auto db = take(Database::open(file("plain.db"), Secret()));
    take(db.exec_script("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
  }
  EXPECT_EQ(header_of(file("plain.db")), kHeader);
}

TEST_F(SqlTest, RawKeyWorksAndDiffersFromPassphrase) {
  const std::string hex = "2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99";
  {
    auto db = take(Database::open(file("raw.db"), Secret("x'" + hex + "'")));
    take(db.exec_script("CREATE TABLE t (x); INSERT INTO t VALUES (42);"));
  }
  EXPECT_NE(header_of(file("raw.db")), kHeader);
  {
    auto db = take(Database::open(file("raw.db"), Secret("x'" + hex + "'")));
    EXPECT_EQ(take(db.query_value<int>("SELECT x FROM t")), 42);
  }
  {  // The same hex digits as a passphrase derive another key.
    auto db = take(Database::open(file("raw.db"), Secret(hex)));
    auto r = db.query_value<int>("SELECT x FROM t");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), SQLITE_NOTADB);
  }
  {  // And a passphrase database is not readable with the raw form.
    auto db = take(Database::open(file("pass.db"), Secret(hex)));
    take(db.exec_script("CREATE TABLE t (x);"));
  }
  auto db = take(Database::open(file("pass.db"), Secret("x'" + hex + "'")));
  EXPECT_FALSE(db.query_value<int>("SELECT count(*) FROM t"));
}

TEST_F(SqlTest, RekeyChangesTheKey) {
  {
    auto db = take(Database::open(file("r.db"), secret("old")));
    take(db.exec_script("CREATE TABLE t (x); INSERT INTO t VALUES ('v');"));
    take(db.rekey(secret("new")));
    EXPECT_EQ(db.rekey(Secret()).error().code(), SQLITE_MISUSE);
  }
  EXPECT_FALSE(take(Database::open(file("r.db"), secret("old"))).query_value<std::string>("SELECT x FROM t"));
  auto db = take(Database::open(file("r.db"), secret("new")));
  EXPECT_EQ(take(db.query_value<std::string>("SELECT x FROM t")), "v");
  auto plain = take(Database::open(file("p.db")));
  EXPECT_EQ(plain.rekey(secret("k")).error().code(), SQLITE_MISUSE);
}

TEST_F(SqlTest, ReadOnlyAndMissingFiles) {
  auto missing = Database::open(file("missing.db"), {.read_only = true});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), SQLITE_CANTOPEN);
  EXPECT_FALSE(Database::open(file("missing.db"), {.create = false}));
  EXPECT_FALSE(fs::exists(file("missing.db")));

  take(take(Database::open(file("ro.db"))).exec_script("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
  auto db = take(Database::open(file("ro.db"), {.read_only = true}));
  EXPECT_EQ(take(db.query_value<int>("SELECT x FROM t")), 1);
  auto r = db.execute("INSERT INTO t VALUES (2)");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), SQLITE_READONLY);
}

TEST_F(SqlTest, FileNamesAreNeverUris) {
  struct Cwd {
    fs::path old = fs::current_path();
    ~Cwd() { fs::current_path(old); }
  };
  {
    Cwd cwd;
    fs::current_path(dir_);
    auto db = take(Database::open("file:u.db?mode=memory"));
    take(db.exec_script("CREATE TABLE t (x);"));
  }
  EXPECT_TRUE(fs::exists(file("file:u.db?mode=memory")));
  EXPECT_FALSE(fs::exists(file("u.db")));
}

TEST_F(SqlTest, EveryTypeRoundTrips) {
  auto db = take(Database::open(file("types.db")));
  take(db.exec_script("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n);"));
  const std::string text_with_nul("a\0b\0", 4);
  const std::vector<std::byte> not_utf8 = bytes_of("\xff\xfe\x00\x80\xc3"sv);
  const std::int64_t values[] = {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0};
  for (std::int64_t v : values) {
    std::optional<std::string> none;
    take(db.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)", v, 2.5, text_with_nul, not_utf8, none));
  }
  take(db.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)", std::optional<int>(7), -0.125, ""sv,
                  as_blob(""), std::nullopt));

  auto st = take(db.query("SELECT i, r, s, b, n FROM t ORDER BY rowid"));
  ASSERT_EQ(st.column_count(), 5);
  EXPECT_EQ(st.column_name(0), "i");
  EXPECT_EQ(st.column_name(4), "n");
  for (std::int64_t v : values) {
    ASSERT_TRUE(take(st.step()));
    EXPECT_EQ(st.column_type(0), SQLITE_INTEGER);
    EXPECT_EQ(st.get<std::int64_t>(0), v);
    EXPECT_EQ(st.column_type(1), SQLITE_FLOAT);
    EXPECT_EQ(st.get<double>(1), 2.5);
    EXPECT_EQ(st.column_type(2), SQLITE_TEXT);
    EXPECT_EQ(st.get<std::string>(2), text_with_nul);
    EXPECT_EQ(st.column_type(3), SQLITE_BLOB);
    EXPECT_EQ(st.get<std::vector<std::byte>>(3), not_utf8);
    EXPECT_TRUE(st.is_null(4));
    EXPECT_EQ(st.get<std::optional<std::string>>(4), std::nullopt);
    EXPECT_EQ(st.get<std::optional<std::int64_t>>(0), v);
  }
  ASSERT_TRUE(take(st.step()));
  EXPECT_EQ(st.get<int>(0), 7);
  EXPECT_EQ(st.get<double>(1), -0.125);
  EXPECT_EQ(st.column_type(2), SQLITE_TEXT);  // empty text is not NULL
  EXPECT_EQ(st.get<std::string_view>(2), "");
  EXPECT_EQ(st.column_type(3), SQLITE_BLOB);  // nor is an empty blob
  EXPECT_TRUE(st.column_blob(3).empty());
  EXPECT_TRUE(st.is_null(4));
  EXPECT_FALSE(take(st.step()));
}

TEST_F(SqlTest, IntegerAndBoolBindings) {
  auto db = take(Database::open(file("ints.db")));
  EXPECT_EQ(take(db.query_value<bool>("SELECT ?1", true)), true);
  EXPECT_EQ(take(db.query_value<std::uint64_t>("SELECT ?1", std::uint64_t{INT64_MAX})), std::uint64_t{INT64_MAX});
  auto too_big = db.query_value<int>("SELECT ?1", std::uint64_t{INT64_MAX} + 1);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().code(), SQLITE_RANGE);
  std::vector<std::uint8_t> raw = {0, 1, 255};
  EXPECT_EQ(take(db.query_value<std::vector<unsigned char>>("SELECT ?1", raw)), raw);
  EXPECT_EQ(take(db.query_value<std::string>("SELECT typeof(?1)", raw)), "blob");
}

TEST_F(SqlTest, NumberedParametersOutOfOrderAndReused) {
  auto db = take(Database::open(file("p.db")));
  auto st = take(db.query("SELECT ?2, ?1, ?2 || ?1", "a", "b"));
  EXPECT_EQ(st.parameter_count(), 2);
  ASSERT_TRUE(take(st.step()));
  EXPECT_EQ(st.get<std::string>(0), "b");
  EXPECT_EQ(st.get<std::string>(1), "a");
  EXPECT_EQ(st.get<std::string>(2), "ba");

  auto wrong = db.query("SELECT ?1, ?2", 1);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code(), SQLITE_RANGE);
  auto beyond = take(db.prepare("SELECT ?1"));
  auto r = beyond.bind_int64(2, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), SQLITE_RANGE);
  EXPECT_EQ(r.error().message(), "column index out of range");
}

TEST_F(SqlTest, StatementCacheResetsAndNeverSharesAStatement) {
  auto db = take(Database::open(file("c.db")));
  take(db.exec_script("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
  const std::string sql = "SELECT x, ?1 FROM t ORDER BY x";
  sqlite3_stmt* first = nullptr;
  {
    auto st = take(db.query(sql, "bound"));
    first = st.raw();
    ASSERT_TRUE(take(st.step()));
    EXPECT_EQ(st.get<int>(0), 1);
    ASSERT_TRUE(take(st.step()));
  }
  EXPECT_EQ(db.cached_statements(), 1u);
  {
    auto st = take(db.prepare(sql));
    EXPECT_EQ(st.raw(), first);  // from the cache
    EXPECT_EQ(db.cached_statements(), 0u);
    ASSERT_TRUE(take(st.step()));
    EXPECT_EQ(st.get<int>(0), 1);  // from the first row again
    EXPECT_TRUE(st.is_null(1));    // bindings cleared

    // Nested use of the same SQL while the first is still stepping.
    auto inner = take(db.query(sql, 7));
    EXPECT_NE(inner.raw(), st.raw());
    int rows = 0;
    while (take(inner.step())) {
      EXPECT_EQ(inner.get<int>(1), 7);
      ++rows;
    }
    EXPECT_EQ(rows, 3);
    ASSERT_TRUE(take(st.step()));
    EXPECT_EQ(st.get<int>(0), 2);
  }
  EXPECT_EQ(db.cached_statements(), 1u);  // one idle statement per SQL text

  // Bounded, least recently used out first.
  auto small = take(Database::open(file("c.db"), {.cache_capacity = 2}));
  for (auto text : {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 1"}) take(small.execute(text));
  EXPECT_EQ(small.cached_statements(), 2u);
  auto none = take(Database::open(file("c.db"), {.cache_capacity = 0}));
  take(none.execute("SELECT 1"));
  EXPECT_EQ(none.cached_statements(), 0u);
}

TEST_F(SqlTest, PrepareTakesExactlyOneStatement) {
  auto db = take(Database::open(file("one.db")));
  EXPECT_EQ(take(db.query_value<int>("SELECT 1; -- trailing comment\n ; ")), 1);
  auto two = db.prepare("SELECT 1; SELECT 2");
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().code(), SQLITE_MISUSE);
  EXPECT_FALSE(db.prepare("  -- nothing"));
  auto bad = db.prepare("SELEC 1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), SQLITE_ERROR);
  EXPECT_EQ(bad.error().message(), "near \"SELEC\": syntax error");
}

TEST_F(SqlTest, BusySurfacesAsBusyError) {
  auto a = take(Database::open(file("busy.db")));
  take(a.exec_script("CREATE TABLE t (x);"));
  auto b = take(Database::open(file("busy.db"), {.busy_timeout = std::chrono::milliseconds(50)}));

  auto tx = take(a.transaction(Behavior::immediate));
  take(a.execute("INSERT INTO t VALUES (1)"));
  auto write = b.execute("INSERT INTO t VALUES (2)");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().code(), SQLITE_BUSY);
  EXPECT_TRUE(write.error().is_busy());
  EXPECT_EQ(write.error().message(), "database is locked");
  auto begin = b.begin(Behavior::immediate);
  ASSERT_FALSE(begin);
  EXPECT_TRUE(begin.error().is_busy());
  take(tx.commit());

  take(b.execute("INSERT INTO t VALUES (2)"));
  EXPECT_EQ(take(a.query_value<int>("SELECT count(*) FROM t")), 2);

  // An exclusive transaction blocks readers too.
  take(a.begin(Behavior::exclusive));
  take(a.execute("INSERT INTO t VALUES (3)"));
  auto read = b.query_value<int>("SELECT count(*) FROM t");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().is_busy());
  take(a.rollback());
  EXPECT_EQ(take(b.query_value<int>("SELECT count(*) FROM t")), 2);
}

TEST_F(SqlTest, ConstraintViolationReportsCodeAndMessage) {
  auto db = take(Database::open(file("cons.db")));
  take(db.exec_script("CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT NOT NULL);"));
  take(db.execute("INSERT INTO t VALUES (?1, ?2)", "a", "1"));
  auto dup = db.execute("INSERT INTO t VALUES (?1, ?2)", "a", "2");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().code(), SQLITE_CONSTRAINT);
  EXPECT_EQ(dup.error().extended_code(), SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(dup.error().message(), "UNIQUE constraint failed: t.k");
  auto null = db.execute("INSERT INTO t VALUES (?1, ?2)", "b", std::nullopt);
  ASSERT_FALSE(null);
  EXPECT_EQ(null.error().extended_code(), SQLITE_CONSTRAINT_NOTNULL);
  EXPECT_EQ(null.error().message(), "NOT NULL constraint failed: t.v");
  // The statement that failed is reusable from the cache.
  take(db.execute("INSERT INTO t VALUES (?1, ?2)", "b", "2"));
  EXPECT_EQ(db.changes(), 1);
}

TEST_F(SqlTest, TransactionGuardRollsBackUnlessCommitted) {
  auto db = take(Database::open(file("tx.db")));
  take(db.exec_script("CREATE TABLE t (x INTEGER PRIMARY KEY);"));
  {
    auto tx = take(db.transaction());
    take(db.execute("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(db.in_transaction());
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(take(db.query_value<int>("SELECT count(*) FROM t")), 0);
  {
    auto tx = take(db.transaction(Behavior::immediate));
    take(db.execute("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(db.last_insert_rowid(), 2);
    take(tx.commit());
    EXPECT_FALSE(tx.active());
    EXPECT_EQ(tx.commit().error().code(), SQLITE_MISUSE);
  }
  {
    auto tx = take(db.transaction(Behavior::exclusive));
    take(db.execute("INSERT INTO t VALUES (3)"));
    take(tx.rollback());
  }
  take(db.begin());
  take(db.execute("INSERT INTO t VALUES (4)"));
  take(db.commit());
  EXPECT_EQ(take(db.query_value<std::string>("SELECT group_concat(x) FROM t")), "2,4");
}

TEST_F(SqlTest, BoundTextIsDataNotSql) {
  auto db = take(Database::open(file("inj.db")));
  take(db.exec_script("CREATE TABLE t (x TEXT);"));
  const std::string evil = "'); DROP TABLE t; --";
  take(db.execute("INSERT INTO t (x) VALUES (?1)", evil));
  EXPECT_EQ(take(db.query_value<std::string>("SELECT x FROM t")), evil);
  EXPECT_EQ(take(db.query_value<int>("SELECT count(*) FROM sqlite_master WHERE name = 't'")), 1);
}

TEST_F(SqlTest, ScalarFunction) {
  auto db = take(Database::open(file("fn.db")));
  int calls = 0;
  take(db.create_function("reverse_bytes", 1, true, [&calls](Context& ctx, std::span<sqlite3_value* const> args) {
    ++calls;
    Value v(args[0]);
    if (v.is_null()) return ctx.result_null();
    if (v.type() == SQLITE_BLOB) {
      std::vector<std::byte> out(v.blob().rbegin(), v.blob().rend());
      return ctx.result_blob(out);
    }
    std::string text(v.text());
    if (text == "fail") return ctx.result_error("cannot reverse this", SQLITE_CONSTRAINT);
    if (text == "throw") throw std::runtime_error("thrown inside");
    return ctx.result_text(std::string(text.rbegin(), text.rend()));
  }));
  EXPECT_EQ(take(db.query_value<std::string>("SELECT reverse_bytes(?1)", "abc")), "cba");
  EXPECT_EQ(take(db.query_value<std::vector<std::byte>>("SELECT reverse_bytes(x'0102')")), bytes_of("\x02\x01"));
  EXPECT_EQ(take(db.query_value<std::optional<std::string>>("SELECT reverse_bytes(NULL)")),
            std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
  auto failed = db.query_value<std::string>("SELECT reverse_bytes('fail')");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), SQLITE_CONSTRAINT);
  EXPECT_EQ(failed.error().message(), "cannot reverse this");
  auto thrown = db.query_value<std::string>("SELECT reverse_bytes('throw')");
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().message(), "thrown inside");
  EXPECT_EQ(calls, 5);
  EXPECT_FALSE(db.query_value<std::string>("SELECT reverse_bytes(1, 2)"));  // wrong arity
  // Deterministic functions may appear in indexes.
  take(db.exec_script("CREATE TABLE t (x TEXT); CREATE INDEX t_rev ON t (reverse_bytes(x));"));
  auto bad = db.create_function("f", 1000, false, [](Context& ctx, auto) { ctx.result_null(); });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), SQLITE_MISUSE);
}

// A plain C aggregate: the sum of its argument, kept in SQLite's aggregate context.
void sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* total = static_cast<std::int64_t*>(sqlite3_aggregate_context(ctx, sizeof(std::int64_t)));
  if (total != nullptr) *total += sqlite3_value_int64(argv[0]);
}
void sum_final(sqlite3_context* ctx) {
  auto* total = static_cast<std::int64_t*>(sqlite3_aggregate_context(ctx, 0));
  sqlite3_result_int64(ctx, total != nullptr ? *total : -1);
}
void twice(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_int64(ctx, 2 * sqlite3_value_int64(argv[0]));
}

TEST_F(SqlTest, StaticCallbacksAndScriptRows) {
  auto db = take(Database::open(file("static.db")));
  take(db.create_static_function("twice", 1, SQLITE_DETERMINISTIC, twice, nullptr, nullptr));
  take(db.create_static_function("c_sum", 1, 0, nullptr, sum_step, sum_final));
  EXPECT_EQ(take(db.query_value<std::int64_t>("SELECT twice(21)")), 42);
  take(db.exec_script("CREATE TABLE n (x INTEGER); INSERT INTO n VALUES (1), (2), (4);"));
  EXPECT_EQ(take(db.query_value<std::int64_t>("SELECT c_sum(x) FROM n")), 7);
  EXPECT_EQ(take(db.query_value<std::int64_t>("SELECT c_sum(x) FROM n WHERE x > 9")), -1);  // no step ran
  auto arity = db.query_value<std::int64_t>("SELECT twice(1, 2)");
  ASSERT_FALSE(arity);
  EXPECT_EQ(arity.error().code(), SQLITE_ERROR);
  auto bad = db.create_static_function("twice", 1000, 0, twice, nullptr, nullptr);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), SQLITE_MISUSE);

  std::vector<std::string> lines;
  auto collect = [&lines](std::span<const char* const> names, std::span<const char* const> values) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
      line += std::string(i ? "|" : "") + names[i] + "=" + (values[i] ? values[i] : "<null>");
    }
    lines.push_back(line);
  };
  take(db.exec_script_rows("SELECT x, NULL AS y FROM n WHERE x < 3; SELECT 'z' AS z;", collect));
  EXPECT_EQ(lines, (std::vector<std::string>{"x=1|y=<null>", "x=2|y=<null>", "z=z"}));
  lines.clear();
  auto failed = db.exec_script_rows("SELECT 1 AS a; SELECT * FROM missing;", collect);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), SQLITE_ERROR);
  EXPECT_EQ(lines, std::vector<std::string>{"a=1"});
  EXPECT_THROW((void)db.exec_script_rows("SELECT 1", [](auto, auto) { throw std::runtime_error("stop"); }),
               std::runtime_error);
}

TEST_F(SqlTest, LinkedLibraryIsSqlcipher46WithModernSql) {
  auto db = take(Database::open(file("modern.db"), secret("k")));
  auto version = take(db.query_value<std::string>("PRAGMA cipher_version"));
  ASSERT_TRUE(version);
  ASSERT_TRUE(version->starts_with("4.")) << *version;
  EXPECT_GE(std::atoi(version->c_str() + 2), 6) << *version;
  EXPECT_GE(sqlite3_libversion_number(), 3046000);

  take(db.exec_script(R"sql(
    CREATE TABLE s (id INTEGER PRIMARY KEY, name TEXT NOT NULL, extra TEXT, n INTEGER) STRICT;
    ALTER TABLE s DROP COLUMN extra;
    CREATE TABLE u (id INTEGER PRIMARY KEY, delta INTEGER) STRICT;
  )sql"));
  auto strict = db.execute("INSERT INTO s (name, n) VALUES ('a', 'not a number')");
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().extended_code(), SQLITE_CONSTRAINT_DATATYPE);
  EXPECT_EQ(take(db.query_value<std::int64_t>("INSERT INTO s (name, n) VALUES (?1, ?2) RETURNING id", "a", 1)), 1);
  take(db.execute("INSERT INTO s (name, n) VALUES ('b', 2), ('c', 3)"));
  take(db.execute("INSERT INTO u VALUES (2, 10), (3, 100)"));
  take(db.execute("UPDATE s SET n = s.n + u.delta FROM u WHERE u.id = s.id"));
  EXPECT_EQ(take(db.query_value<std::string>(
                "SELECT group_concat(total, ',') FROM (SELECT sum(n) OVER (ORDER BY id) AS total FROM s)")),
            "1,13,116");
  EXPECT_EQ(take(db.query_value<int>("SELECT count(*) FROM pragma_table_info('s') WHERE name = 'extra'")), 0);

  take(db.exec_script("CREATE VIRTUAL TABLE docs USING fts5(body);"));
  take(db.execute("INSERT INTO docs (body) VALUES (?1), (?2)", "the quick brown fox", "lazy dogs sleep"));
  EXPECT_EQ(take(db.query_value<std::string>("SELECT body FROM docs WHERE docs MATCH ?1", "quick")),
            "the quick brown fox");
}

TEST_F(SqlTest, ClosedAndMovedHandles) {
  auto db = take(Database::open(file("m.db")));
  take(db.exec_script("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2);"));
  auto st = take(db.query("SELECT x FROM t"));
  ASSERT_TRUE(take(st.step()));
  Database moved = std::move(db);
  EXPECT_FALSE(db.is_open());  // NOLINT: testing the moved-from state
  EXPECT_EQ(db.execute("SELECT 1").error().code(), SQLITE_MISUSE);
  ASSERT_TRUE(take(st.step()));  // statements survive the move of their handle
  moved.close();
  EXPECT_FALSE(moved.is_open());
  auto after = st.step();  // a statement outliving its handle only errs, and is finalized safely
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message(), "database is closed");
  moved.close();
}

TEST_F(SqlTest, ExecScriptRunsEveryStatement) {
  auto db = take(Database::open(file("s.db")));
  take(db.exec_script("CREATE TABLE a (x); -- comment\nCREATE TABLE b (y);\nINSERT INTO a VALUES (1);\n"
                      "SELECT * FROM a;\nINSERT INTO b SELECT x + 1 FROM a;"));
  EXPECT_EQ(take(db.query_value<int>("SELECT y FROM b")), 2);
  auto failing = db.exec_script("INSERT INTO a VALUES (5); INSERT INTO missing VALUES (1);");
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().message(), "no such table: missing");
  EXPECT_EQ(take(db.query_value<int>("SELECT count(*) FROM a")), 2);  // no implicit transaction
  EXPECT_EQ(db.exec_script("SELECT ?1").error().code(), SQLITE_MISUSE);
}

TEST_F(SqlTest, StrictReadsCheckIndexTypeAndRange) {
  auto db = take(Database::open(file("strict.db")));
  auto st = take(db.query("SELECT 300 AS n, NULL AS z, 'text' AS s, x'01ff' AS b, 2.5 AS r, -1 AS neg, ?1 AS big",
                          std::int64_t{2147483648}));
  ASSERT_TRUE(take(st.step()));

  EXPECT_EQ(take(st.read<std::int64_t>(0)), 300);
  EXPECT_EQ(take(st.read<std::int16_t>(0)), 300);
  EXPECT_EQ(take(st.read<std::optional<std::int32_t>>(0)), 300);
  EXPECT_EQ(take(st.read<std::optional<std::string>>(1)), std::nullopt);
  EXPECT_EQ(take(st.read<std::string>(2)), "text");
  EXPECT_EQ(take(st.read<std::vector<unsigned char>>(3)), (std::vector<unsigned char>{0x01, 0xff}));
  EXPECT_EQ(take(st.read<double>(4)), 2.5);
  EXPECT_EQ(take(st.read<double>(0)), 300.0);
  EXPECT_EQ(take(st.read<std::int32_t>(5)), -1);

  struct Case {
    const char* what;
    Error (*read)(const Statement&);  // the error of a failing read
    ErrorKind kind;
    int column;
    std::optional<std::int64_t> value;
    std::string_view message;
  };
  const Case cases[] = {
      {"u8 of 300", [](const Statement& s) { return s.read<std::uint8_t>(0).error(); },
       ErrorKind::OutOfRange, 0, 300, "integer 300 at column 0 out of range for u8"},
      {"u32 of -1", [](const Statement& s) { return s.read<std::uint32_t>(5).error(); },
       ErrorKind::OutOfRange, 5, -1, "integer -1 at column 5 out of range for u32"},
      {"optional i32 of 2^31",
       [](const Statement& s) { return s.read<std::optional<std::int32_t>>(6).error(); },
       ErrorKind::OutOfRange, 6, 2147483648, "integer 2147483648 at column 6 out of range for i32"},
      {"i64 of NULL", [](const Statement& s) { return s.read<std::int64_t>(1).error(); },
       ErrorKind::ColumnType, 1, std::nullopt, "invalid column type at column 1 (z): NULL, expected i64"},
      {"text of NULL", [](const Statement& s) { return s.read<std::string>(1).error(); },
       ErrorKind::ColumnType, 1, std::nullopt, "invalid column type at column 1 (z): NULL, expected TEXT"},
      {"i64 of text", [](const Statement& s) { return s.read<std::int64_t>(2).error(); },
       ErrorKind::ColumnType, 2, std::nullopt, "invalid column type at column 2 (s): TEXT, expected i64"},
      {"i64 of real", [](const Statement& s) { return s.read<std::optional<std::int64_t>>(4).error(); },
       ErrorKind::ColumnType, 4, std::nullopt, "invalid column type at column 4 (r): REAL, expected i64"},
      {"text of integer", [](const Statement& s) { return s.read<std::string>(0).error(); },
       ErrorKind::ColumnType, 0, std::nullopt, "invalid column type at column 0 (n): INTEGER, expected TEXT"},
      {"blob of text", [](const Statement& s) { return s.read<std::vector<std::byte>>(2).error(); },
       ErrorKind::ColumnType, 2, std::nullopt, "invalid column type at column 2 (s): TEXT, expected BLOB"},
      {"beyond the row", [](const Statement& s) { return s.read<std::optional<std::string>>(7).error(); },
       ErrorKind::ColumnIndex, 7, std::nullopt, "column index 7 out of range: the row has 7 columns"},
      {"negative index", [](const Statement& s) { return s.read<std::int64_t>(-1).error(); },
       ErrorKind::ColumnIndex, -1, std::nullopt, "column index -1 out of range: the row has 7 columns"},
  };
  for (const auto& c : cases) {
    const Error e = c.read(st);
    EXPECT_EQ(e.kind(), c.kind) << c.what;
    EXPECT_EQ(e.column(), c.column) << c.what;
    EXPECT_EQ(e.value(), c.value) << c.what;
    EXPECT_EQ(e.message(), c.message) << c.what;
  }
}

TEST_F(SqlTest, SingleRowReadsAndReturningSteps) {
  auto db = take(Database::open(file("rows.db")));
  take(db.exec_script("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT, g INTEGER);"
                      "INSERT INTO t VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 2);"));
  const auto text = [](const Statement& row) { return row.read<std::string>(0); };

  EXPECT_EQ(take(take(db.query("SELECT v FROM t WHERE k = ?1", 1)).one_row(text)), "a");
  EXPECT_EQ(take(take(db.query("SELECT v FROM t WHERE k = ?1", 2)).optional_row(text)), "b");
  EXPECT_EQ(take(take(db.query("SELECT v FROM t WHERE k = ?1", 9)).optional_row(text)), std::nullopt);

  auto none = take(db.query("SELECT v FROM t WHERE k = ?1", 9)).one_row(text);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), ErrorKind::NoRows);
  EXPECT_EQ(none.error().message(), "query returned no rows");
  for (bool optional : {false, true}) {
    auto st = take(db.query("SELECT v FROM t WHERE g = ?1", 2));
    const Error e = optional ? st.optional_row(text).error() : st.one_row(text).error();
    EXPECT_EQ(e.kind(), ErrorKind::TooManyRows);
    EXPECT_EQ(e.message(), "query returned more than one row");
  }
  // The row reader's own error comes first.
  auto bad = take(db.query("SELECT g FROM t WHERE k = ?1", 1)).one_row(text);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::ColumnType);

  // RETURNING: the changed row comes back as the statement's row.
  auto renamed = take(db.query("UPDATE t SET v = ?1 WHERE k = ?2 RETURNING g", "z", 1))
                     .one_row([](const Statement& row) { return row.read<std::int64_t>(0); });
  EXPECT_EQ(take(std::move(renamed)), 1);
  EXPECT_EQ(take(db.query_value<std::string>("SELECT v FROM t WHERE k = 1")), "z");
  auto deleted = take(db.query("DELETE FROM t WHERE k = ?1 RETURNING v", 9)).optional_row(text);
  EXPECT_EQ(take(std::move(deleted)), std::nullopt);
  // SQLite makes every change at the first step: a second returned row is an
  // error, but both rows are gone.
  auto two = take(db.query("DELETE FROM t WHERE g = ?1 RETURNING v", 2)).optional_row(text);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().kind(), ErrorKind::TooManyRows);
  EXPECT_EQ(take(db.query_value<int>("SELECT count(*) FROM t")), 1);
}

TEST_F(SqlTest, ExecuteCountsChangedRowsAndParameterCountHasItsKind) {
  auto db = take(Database::open(file("exec.db")));
  take(db.exec_script("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'b');"));
  EXPECT_EQ(take(take(db.query("UPDATE t SET v = ?1", "x")).execute()), 2);
  EXPECT_EQ(take(take(db.query("UPDATE t SET v = ?1 WHERE k = ?2", "y", 7)).execute()), 0);
  EXPECT_EQ(take(take(db.query_uncached("DELETE FROM t WHERE k = ?1", 1)).execute()), 1);

  auto wrong = db.query("UPDATE t SET v = ?1 WHERE k = ?2", "y");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), ErrorKind::ParameterCount);
  EXPECT_EQ(wrong.error().code(), SQLITE_RANGE);
  EXPECT_EQ(wrong.error().message(), "statement has 2 parameters, 1 given: UPDATE t SET v = ?1 WHERE k = ?2");
  EXPECT_EQ(take(db.query_value<std::string>("SELECT v FROM t WHERE k = 2")), "x");  // nothing ran
  EXPECT_EQ(db.query_uncached("SELECT ?1, ?2", 1, 2, 3).error().kind(), ErrorKind::ParameterCount);
}

TEST_F(SqlTest, UncachedStatementsStayOutOfTheCache) {
  auto db = take(Database::open(file("unc.db"), {.cache_capacity = 2}));
  take(db.exec_script("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2);"));
  sqlite3_stmt* cached = nullptr;
  {
    auto st = take(db.prepare("SELECT x FROM t"));
    cached = st.raw();
  }
  ASSERT_EQ(db.cached_statements(), 1u);
  {
    auto st = take(db.prepare_uncached("SELECT x FROM t"));
    EXPECT_NE(st.raw(), cached);             // the idle cached one is not taken
    EXPECT_EQ(db.cached_statements(), 1u);   // and stays idle
    ASSERT_TRUE(take(st.step()));
    EXPECT_EQ(st.get<int>(0), 1);
  }
  EXPECT_EQ(db.cached_statements(), 1u);  // the uncached one was finalized
  take(take(db.query_uncached("SELECT ?1", 5)).run());
  EXPECT_EQ(db.cached_statements(), 1u);
  // SQLite keeps no statement of ours beyond the cached one.
  int open_statements = 0;
  for (sqlite3_stmt* st = sqlite3_next_stmt(db.raw(), nullptr); st != nullptr; st = sqlite3_next_stmt(db.raw(), st)) {
    ++open_statements;
  }
  EXPECT_EQ(open_statements, 1);
}

TEST_F(SqlTest, CacheReplacesTheLeastRecentlyUsed) {
  auto db = take(Database::open(file("lru.db"), {.cache_capacity = 2}));
  const auto use = [&](const char* sql) { take(take(db.prepare(sql)).run()); };
  // The SQL texts of the statements SQLite holds for the handle: the idle cached ones.
  const auto held = [&] {
    std::set<std::string> texts;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.raw(), nullptr); st; st = sqlite3_next_stmt(db.raw(), st)) {
      texts.insert(sqlite3_sql(st));
    }
    return texts;
  };
  use("SELECT 'a'");
  use("SELECT 'b'");
  use("SELECT 'a'");  // used again: now the most recent
  use("SELECT 'c'");  // replaces b, the least recently used
  EXPECT_EQ(held(), (std::set<std::string>{"SELECT 'a'", "SELECT 'c'"}));
  use("SELECT 'b'");  // replaces a
  EXPECT_EQ(held(), (std::set<std::string>{"SELECT 'b'", "SELECT 'c'"}));
}

TEST_F(SqlTest, TransactCommitsOrRollsBackAndNests) {
  auto db = take(Database::open(file("atomic.db")));
  take(db.exec_script("CREATE TABLE t (x INTEGER PRIMARY KEY);"));
  const auto insert = [&](int x) { return db.execute("INSERT INTO t VALUES (?1)", x); };
  const auto all = [&] { return take(db.query_value<std::string>("SELECT ifnull(group_concat(x), '') FROM t")); };

  take(db.transact([&]() -> Result<void> {
    if (auto r = insert(1); !r) return r;
    EXPECT_TRUE(db.in_transaction());
    return insert(2);
  }));
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(all(), "1,2");

  // A failing statement rolls back the writes before it.
  auto dup = db.transact([&]() -> Result<void> {
    if (auto r = insert(3); !r) return r;
    return insert(1);
  });
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().code(), SQLITE_CONSTRAINT);
  EXPECT_EQ(all(), "1,2");

  // Any result type: a kit::Result error rolls back too, a value comes through.
  kit::Result<int> refused = db.transact([&]() -> kit::Result<int> {
    (void)insert(4);
    return kit::Error("refused by the caller");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "refused by the caller");
  kit::Result<int> seven = db.transact([&]() -> kit::Result<int> { return 7; });
  EXPECT_EQ(*seven, 7);
  EXPECT_EQ(all(), "1,2");

  // An exception leaving the body rolls back.
  EXPECT_THROW((void)db.transact([&]() -> Result<void> {
    (void)insert(5);
    throw std::runtime_error("fault");
  }), std::runtime_error);
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(all(), "1,2");

  // Nested: a failing inner body undoes only its own writes.
  take(db.transact([&]() -> Result<void> {
    if (auto r = insert(6); !r) return r;
    auto inner = db.transact([&]() -> Result<void> {
      (void)insert(7);
      return Error::unchanged_rows();
    });
    EXPECT_EQ(inner.error().kind(), ErrorKind::UnchangedRows);
    EXPECT_TRUE(db.in_transaction());
    return db.transact([&] { return insert(8); });
  }));
  EXPECT_EQ(all(), "1,2,6,8");

  // A failing outer body undoes the inner bodies that succeeded.
  auto outer = db.transact([&]() -> Result<void> {
    take(db.transact([&] { return insert(9); }));
    return Error::no_rows();
  });
  EXPECT_EQ(outer.error().kind(), ErrorKind::NoRows);
  EXPECT_EQ(all(), "1,2,6,8");

  // Inside a transaction opened by hand it is a savepoint of that transaction.
  take(db.begin());
  take(db.transact([&] { return insert(10); }));
  EXPECT_TRUE(db.in_transaction());
  take(db.rollback());
  EXPECT_EQ(all(), "1,2,6,8");

  // BEGIN IMMEDIATE takes the write lock: a busy database fails before the body runs.
  take(db.set_busy_timeout(std::chrono::milliseconds(20)));
  auto other = take(Database::open(file("atomic.db"), {.busy_timeout = std::chrono::milliseconds(20)}));
  auto lock = take(other.transaction(Behavior::immediate));
  bool ran = false;
  auto busy = db.transact([&]() -> Result<void> {
    ran = true;
    return {};
  });
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().is_busy());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kit::sql
