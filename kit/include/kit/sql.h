// kit::sql: a thin wrapper over SQLCipher (SQLite with encryption).
//
//   auto db = kit::sql::Database::open(path, key);          // key: const kit::Secret&
//   if (!db) return db.error();                              // kit::sql::Error
//   db->exec_script("CREATE TABLE IF NOT EXISTS kvs (k TEXT PRIMARY KEY, v BLOB);");
//   db->execute("INSERT INTO kvs (k, v) VALUES (?1, ?2)", key_text, kit::sql::as_blob(bytes));
//   auto v = db->query_value<std::string>("SELECT v FROM kvs WHERE k = ?1", key_text);
//   auto st = db->query("SELECT k, v FROM kvs WHERE k > ?1", from);
//   while (true) {
//     auto row = st->step();  if (!row) return row.error();  if (!*row) break;
//     use(st->get<std::string>(0), st->get<std::optional<std::string>>(1));
//   }
//   auto tx = db->transaction(kit::sql::Behavior::immediate);   // rolls back unless committed
//   ...; if (auto r = tx->commit(); !r) return r.error();
//
// Errors: every fallible call returns kit::sql::Result<T> (Result<void> for
// none), which holds a value or a kit::sql::Error: SQLite's primary and
// extended result codes and its message (sqlite3_errmsg of the handle at the
// time of failure, else sqlite3_errstr of the code). Match on code()
// (SQLITE_NOTADB, SQLITE_BUSY, SQLITE_CONSTRAINT, ...); is_busy() covers
// SQLITE_BUSY and SQLITE_LOCKED, for retries. Both convert to kit::Error /
// kit::Result<T> (text = SQLite's message) for the layers above. Errors of
// the wrapper itself use SQLITE_MISUSE (closed handle, several statements in
// prepare), SQLITE_RANGE (unsigned value too large) and SQLITE_TOOBIG; its
// checks of parameters, rows and columns have a kind() of their own
// (ParameterCount, ColumnIndex, ColumnType, OutOfRange with the column and
// the value, NoRows, TooManyRows, UnchangedRows):
//
//   auto st = db->query("SELECT v FROM kvs WHERE k = ?1", key_text);  // then check st
//   auto v = st->optional_row([](const Statement& row) { return row.read<std::string>(0); });
//   auto del = db->query_uncached("DELETE FROM kvs WHERE k = ?1", key_text);  // then check del
//   auto changed = del->execute();  // the number of rows deleted
//
// Atomic groups of writes: db->transact([&]() -> Result<void> { ...; return {}; })
// commits when the body succeeds and rolls back when it fails; nested calls
// become savepoints.
//
// Keys: open() keys the handle with sqlite3_key_v2(db, "main", bytes, len),
// the same semantics as `PRAGMA key = '<bytes>'` without building SQL text: a
// passphrase goes through SQLCipher's KDF, the form x'<64 hex digits>' is a
// raw key. An empty key opens a plain, unencrypted database. The key is only
// checked on the first read (a wrong key fails there with SQLITE_NOTADB "file
// is not a database"); open() itself reads nothing.
//
// File names are paths, never URIs (no SQLITE_OPEN_URI; a relative path
// beginning with "file:" is opened as "./file:..."). Handles are opened with
// SQLITE_OPEN_NOMUTEX: a Database and its Statements are NOT thread-safe; one
// owner (thread or strand) at a time uses them.
//
// Parameters are numbered, ?1, ?2, ...; the variadic helpers bind their
// arguments to ?1..?N in order and insist that N is the statement's parameter
// count. Bindable: integers and bool (INTEGER), floating point (REAL; NaN
// binds NULL, as in SQLite), anything convertible to std::string_view (TEXT,
// bytes kept as given, embedded NULs included), contiguous ranges of
// std::byte / unsigned char / uint8_t and Blob (BLOB), std::nullopt and
// nullptr (NULL), std::optional<T> (NULL when empty).
//
// Statements come from a per-handle cache keyed by SQL text (LRU, bounded by
// OpenOptions::cache_capacity; prepare_uncached() bypasses it for statements
// run too rarely to deserve a place). A Statement taken from the cache is removed
// from it until the Statement is destroyed, when it is reset, its bindings are
// cleared and it goes back; asking for the same SQL meanwhile prepares a fresh
// one (one idle statement per SQL text is kept). Statements and
// Transactions must be destroyed before their Database is closed or destroyed
// (if not, they are only finalized safely; using them is an error).
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kit/error.h"
#include "kit/secret.h"

namespace kit::sql {

// What failed: SQLite itself, or one of the wrapper's checks on a statement,
// its parameters, its rows or their columns.
enum class ErrorKind : std::uint8_t {
  Sqlite,          // SQLite's result code and message (also the wrapper's misuse errors)
  ParameterCount,  // a statement's parameter count differs from the values given
  ColumnIndex,     // a column index beyond the row
  ColumnType,      // a column holds another type than the one read (NULL included)
  OutOfRange,      // an integer column's value does not fit the integer type read
  NoRows,          // a single-row read found no row
  TooManyRows,     // a single-row read found a second row
  UnchangedRows,   // a statement that must change a row changed none
};

class Error {
 public:
  // `extended` is an (extended) SQLite result code; code() is its low byte.
  Error(int extended, std::string message) : extended_(extended), message_(std::move(message)) {}

  // The wrapper's own kinds. Their code(): SQLITE_RANGE for ParameterCount
  // and ColumnIndex, SQLITE_MISMATCH for ColumnType and OutOfRange,
  // SQLITE_NOTFOUND for NoRows, SQLITE_ERROR for TooManyRows and UnchangedRows.
  static Error parameter_count(int expected, std::size_t given, std::string_view sql);
  static Error column_index(int column, int column_count);
  // `found` is SQLite's fundamental type of the value (SQLITE_INTEGER, ...).
  static Error column_type(int column, std::string_view name, int found, std::string_view expected);
  static Error out_of_range(int column, std::int64_t value, std::string_view expected);
  static Error no_rows();
  static Error too_many_rows();
  static Error unchanged_rows();

  ErrorKind kind() const noexcept { return kind_; }
  int code() const noexcept { return extended_ & 0xff; }
  int extended_code() const noexcept { return extended_; }
  const std::string& message() const noexcept { return message_; }
  bool is(int primary_code) const noexcept { return code() == primary_code; }
  // SQLITE_BUSY or SQLITE_LOCKED: another connection holds a lock; retry later.
  bool is_busy() const noexcept { return code() == SQLITE_BUSY || code() == SQLITE_LOCKED; }
  // The column of a ColumnIndex, ColumnType or OutOfRange error.
  std::optional<int> column() const noexcept { return column_; }
  // The stored value of an OutOfRange error.
  std::optional<std::int64_t> value() const noexcept { return value_; }

  kit::Error to_error() const { return kit::Error(message_); }
  operator kit::Error() const { return to_error(); }  // NOLINT: implicit by design

  friend std::ostream& operator<<(std::ostream& out, const Error& e) { return out << e.message_; }

 private:
  Error(ErrorKind kind, int extended, std::string message) : Error(extended, std::move(message)) { kind_ = kind; }

  ErrorKind kind_ = ErrorKind::Sqlite;
  int extended_;
  std::string message_;
  std::optional<int> column_;
  std::optional<std::int64_t> value_;
};

// A value or a database Error; converts to kit::Result at the layer's edge.
template <class T>
class [[nodiscard]] Result : public kit::Expected<T, Error> {
 public:
  using kit::Expected<T, Error>::Expected;

  operator kit::Result<T>() && {  // NOLINT: implicit by design
    if (this->ok()) return kit::Result<T>(std::move(*this).value());
    return kit::Result<T>(this->error().to_error());
  }
};

template <>
class [[nodiscard]] Result<void> : public kit::Expected<void, Error> {
 public:
  using kit::Expected<void, Error>::Expected;

  operator kit::Result<void>() const {  // NOLINT: implicit by design
    if (ok()) return {};
    return kit::Result<void>(error().to_error());
  }
};

// Bytes to bind as a BLOB (a std::string_view binds as TEXT).
struct Blob {
  std::span<const std::byte> bytes;
};
inline Blob as_blob(std::string_view bytes) noexcept {
  return {std::as_bytes(std::span<const char>(bytes.data(), bytes.size()))};
}

namespace detail {
struct Connection;
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
concept ByteRange = std::ranges::contiguous_range<const T> && std::ranges::sized_range<const T> &&
                    (std::same_as<std::ranges::range_value_t<const T>, std::byte> ||
                     std::same_as<std::ranges::range_value_t<const T>, unsigned char>);
template <class> inline constexpr bool dependent_false = false;
// Types that view into a statement's row, and so cannot outlive it.
template <class T>
inline constexpr bool is_view = std::is_same_v<T, std::string_view> || std::is_same_v<T, std::span<const std::byte>>;
template <class T> inline constexpr bool is_view<std::optional<T>> = is_view<T>;
}  // namespace detail

// A prepared statement. Move-only; on destruction it goes back to its cache.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binding, 1-based index (?1 is index 1).
  Result<void> bind_null(int index);
  Result<void> bind_int64(int index, std::int64_t value);
  Result<void> bind_double(int index, double value);
  Result<void> bind_text(int index, std::string_view text);
  Result<void> bind_blob(int index, std::span<const std::byte> bytes);
  template <class T> Result<void> bind(int index, const T& value);
  // Binds args to ?1..?N; N must equal parameter_count().
  template <class... A> Result<void> bind_all(const A&... args);
  int parameter_count() const noexcept;

  // One step: true with a row to read, false when done.
  Result<bool> step();
  // Steps until done, ignoring rows.
  Result<void> run();
  // Back to before the first step, with all bindings cleared.
  void reset() noexcept;

  // Columns of the current row, 0-based. Views stay valid until the next
  // step(), reset() or a conversion of the same column.
  int column_count() const noexcept;
  std::string_view column_name(int index) const noexcept;
  int column_type(int index) const noexcept;  // SQLITE_INTEGER, _FLOAT, _TEXT, _BLOB, _NULL
  bool is_null(int index) const noexcept { return column_type(index) == SQLITE_NULL; }
  std::int64_t column_int64(int index) const noexcept;
  double column_double(int index) const noexcept;
  std::string_view column_text(int index) const noexcept;
  std::span<const std::byte> column_blob(int index) const noexcept;
  // Typed read: integers (static_cast from int64), bool, floating point,
  // std::string, std::string_view, std::vector<std::byte | unsigned char>,
  // std::span<const std::byte>, std::optional<T> (nullopt for NULL).
  template <class T> T get(int index) const;
  // Strict typed read: an index beyond the row is a ColumnIndex error; an
  // integer type needs an INTEGER value that fits it (else ColumnType, or
  // OutOfRange with the column and the value); floating point INTEGER or
  // REAL; std::string TEXT; std::vector<std::byte | unsigned char> BLOB.
  // NULL is a ColumnType error unless T is std::optional<U> (nullopt).
  template <class T> Result<T> read(int index) const;

  // Single-row reads: step for the first row, read it with `read_row` (a
  // callable taking `const Statement&` and returning Result<R>), then step
  // once more: a second row is a TooManyRows error. Without a row, one_row()
  // fails with NoRows and optional_row() gives nullopt.
  template <class F> auto one_row(F&& read_row);
  template <class F> auto optional_row(F&& read_row);

  // Steps until done and gives the number of rows the statement changed
  // (for INSERT, UPDATE and DELETE).
  Result<std::int64_t> execute();

  const std::string& sql() const noexcept { return sql_; }
  sqlite3_stmt* raw() const noexcept { return stmt_; }

 private:
  friend class Database;
  Statement(std::weak_ptr<detail::Connection> conn, std::string sql, sqlite3_stmt* stmt, bool cached) noexcept
      : conn_(std::move(conn)), sql_(std::move(sql)), stmt_(stmt), cached_(cached) {}
  Error error(int rc) const;
  void release() noexcept;
  // Nothing when `index` is a column of the row, else the ColumnIndex error.
  std::optional<Error> check_index(int index) const;
  Error type_error(int index, std::string_view expected) const;

  std::weak_ptr<detail::Connection> conn_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
  bool cached_ = true;  // goes back to the cache when destroyed, else finalized
};

enum class Behavior { deferred, immediate, exclusive };

// Rolls back on destruction unless committed or rolled back.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept
      : conn_(std::move(other.conn_)), active_(std::exchange(other.active_, false)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // On failure (e.g. SQLITE_BUSY) the transaction stays active: retry or drop.
  Result<void> commit();
  Result<void> rollback();
  bool active() const noexcept { return active_; }

 private:
  friend class Database;
  explicit Transaction(std::weak_ptr<detail::Connection> conn) : conn_(std::move(conn)), active_(true) {}
  Result<void> finish(const char* sql);
  std::weak_ptr<detail::Connection> conn_;
  bool active_;
};

// A value handed to a scalar SQL function.
class Value {
 public:
  explicit Value(sqlite3_value* value) noexcept : value_(value) {}
  int type() const noexcept { return sqlite3_value_type(value_); }
  bool is_null() const noexcept { return type() == SQLITE_NULL; }
  std::int64_t int64() const noexcept { return sqlite3_value_int64(value_); }
  double real() const noexcept { return sqlite3_value_double(value_); }
  std::string_view text() const noexcept;
  std::span<const std::byte> blob() const noexcept;
  sqlite3_value* raw() const noexcept { return value_; }

 private:
  sqlite3_value* value_;
};

// Where a scalar SQL function puts its result (NULL when it sets none).
class Context {
 public:
  explicit Context(sqlite3_context* context) noexcept : context_(context) {}
  void result_null() noexcept;
  void result_int64(std::int64_t value) noexcept;
  void result_double(double value) noexcept;
  void result_text(std::string_view text) noexcept;
  void result_blob(std::span<const std::byte> bytes) noexcept;
  // The statement fails with this message and code.
  void result_error(std::string_view message, int code = SQLITE_ERROR) noexcept;
  sqlite3_context* raw() const noexcept { return context_; }

 private:
  sqlite3_context* context_;
};

// An exception escaping the callable becomes an SQL error with its what().
using ScalarFunction = std::function<void(Context&, std::span<sqlite3_value* const> args)>;

struct OpenOptions {
  bool read_only = false;                             // else read-write
  bool create = true;                                 // create a missing file (read-write only)
  std::chrono::milliseconds busy_timeout{5000};       // sqlite3_busy_timeout
  std::size_t cache_capacity = 64;                    // cached statements; 0: none
};

class Database {
 public:
  // Opens (and keys, unless `key` is empty) the database file at `path`.
  static Result<Database> open(const std::filesystem::path& path, const kit::Secret& key,
                               OpenOptions options = {});
  // Opens without a key: a plain database.
  static Result<Database> open(const std::filesystem::path& path, OpenOptions options = {});

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();  // close()

  // Finalizes the cached statements and closes the handle; later calls fail
  // with SQLITE_MISUSE. Closing a closed handle does nothing.
  void close() noexcept;
  bool is_open() const noexcept { return conn_ != nullptr; }

  // Changes the key of an encrypted database (sqlite3_rekey_v2): it cannot
  // encrypt a plain database, nor decrypt one (an empty key is refused).
  Result<void> rekey(const kit::Secret& key);
  Result<void> set_busy_timeout(std::chrono::milliseconds timeout);

  // Several statements without parameters, e.g. a schema script.
  Result<void> exec_script(std::string_view sql);
  // One statement (trailing blanks, ';' and comments allowed), from the cache.
  Result<Statement> prepare(std::string_view sql);
  // The same, prepared anew and finalized when destroyed, for statements run
  // too rarely to take a place in the cache.
  Result<Statement> prepare_uncached(std::string_view sql);
  // prepare + bind_all: ready to step().
  template <class... A> Result<Statement> query(std::string_view sql, const A&... args);
  // prepare_uncached + bind_all.
  template <class... A> Result<Statement> query_uncached(std::string_view sql, const A&... args);
  // prepare + bind_all + run.
  template <class... A> Result<void> execute(std::string_view sql, const A&... args);
  // First column of the first row, nullopt when there is no row.
  template <class T, class... A> Result<std::optional<T>> query_value(std::string_view sql, const A&... args);

  Result<void> begin(Behavior behavior = Behavior::deferred);
  Result<void> commit();
  Result<void> rollback();
  Result<Transaction> transaction(Behavior behavior = Behavior::deferred);
  bool in_transaction() const noexcept;  // !sqlite3_get_autocommit

  // Runs `body` (a callable returning kit::sql::Result<T> or kit::Result<T>)
  // so that all of its writes happen or none does. Outside a transaction it
  // opens one (BEGIN with `behavior`) and commits it when `body` succeeds;
  // inside one it uses a savepoint, released on success, so calls nest. An
  // error from `body`, or an exception leaving it, rolls back what `body`
  // wrote and is passed on; a failing BEGIN, SAVEPOINT or COMMIT (after which
  // everything is rolled back) is returned as the body's result type.
  template <class F> auto transact(F&& body, Behavior behavior = Behavior::immediate);

  Result<void> create_function(std::string_view name, int arg_count, bool deterministic, ScalarFunction fn);

  // Registers fixed C callbacks as they are (sqlite3_create_function_v2 with
  // no user data and no destroy callback): `scalar` for a scalar function, or
  // `step` and `final` for an aggregate. For callbacks that are plain
  // functions of the program, which need no box to live in. `flags` are
  // SQLite's (SQLITE_DETERMINISTIC, ...); no encoding bit means UTF-8.
  // A failure keeps SQLite's result code in code().
  using ScalarCallback = void (*)(sqlite3_context*, int, sqlite3_value**);
  using FinalCallback = void (*)(sqlite3_context*);
  Result<void> create_static_function(std::string_view name, int arg_count, int flags, ScalarCallback scalar,
                                      ScalarCallback step, FinalCallback final);

  // Runs several statements (sqlite3_exec), handing each result row to
  // `on_row` with the column names and the values as text (nullptr for
  // NULL). Rows already handed over stay handed over when a later
  // statement fails. An exception leaving `on_row` aborts the script and
  // is passed on.
  using RowCallback =
      std::function<void(std::span<const char* const> names, std::span<const char* const> values)>;
  Result<void> exec_script_rows(std::string_view sql, const RowCallback& on_row);

  std::int64_t last_insert_rowid() const noexcept;
  std::int64_t changes() const noexcept;  // rows changed by the last INSERT/UPDATE/DELETE
  std::size_t cached_statements() const noexcept;
  sqlite3* raw() const noexcept;

 private:
  // One level of transact(): a transaction of its own or a savepoint.
  class Atomic {
   public:
    static Result<Atomic> begin(Database& db, Behavior behavior);
    Atomic(Atomic&& other) noexcept
        : conn_(std::move(other.conn_)), savepoint_(other.savepoint_), active_(std::exchange(other.active_, false)) {}
    Atomic& operator=(Atomic&&) = delete;
    Atomic(const Atomic&) = delete;
    ~Atomic() { rollback(); }
    // COMMIT or RELEASE; when that fails, everything is rolled back.
    Result<void> commit();
    // ROLLBACK, or ROLLBACK TO and RELEASE of the savepoint; errors ignored.
    void rollback() noexcept;

   private:
    Atomic(std::weak_ptr<detail::Connection> conn, bool savepoint) noexcept
        : conn_(std::move(conn)), savepoint_(savepoint), active_(true) {}
    std::weak_ptr<detail::Connection> conn_;
    bool savepoint_;
    bool active_;
  };

  explicit Database(std::shared_ptr<detail::Connection> conn) noexcept : conn_(std::move(conn)) {}
  Result<Statement> prepare_statement(std::string_view sql, bool cached);
  std::shared_ptr<detail::Connection> conn_;
};

// ---- templates ----

template <class T>
Result<void> Statement::bind(int index, const T& value) {
  if constexpr (detail::is_optional<T>::value) {
    if (!value) return bind_null(index);
    return bind(index, *value);
  } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t>) {
    return bind_null(index);
  } else if constexpr (std::is_same_v<T, bool>) {
    return bind_int64(index, value ? 1 : 0);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (value > static_cast<T>(INT64_MAX)) return Error(SQLITE_RANGE, "integer too large for SQLite");
    }
    return bind_int64(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return bind_double(index, static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return bind_text(index, std::string_view(value));
  } else if constexpr (std::is_same_v<T, Blob>) {
    return bind_blob(index, value.bytes);
  } else if constexpr (detail::ByteRange<T>) {
    return bind_blob(index, std::span<const std::byte>(
                                reinterpret_cast<const std::byte*>(std::ranges::data(value)),
                                std::ranges::size(value)));
  } else {
    static_assert(detail::dependent_false<T>, "no SQL binding for this type");
  }
}

template <class... A>
Result<void> Statement::bind_all(const A&... args) {
  if (parameter_count() != static_cast<int>(sizeof...(A))) {
    return Error::parameter_count(parameter_count(), sizeof...(A), sql_);
  }
  int index = 0;
  Result<void> result;
  (void)((result = bind(++index, args), result.ok()) && ...);
  return result;
}

template <class T>
T Statement::get(int index) const {
  if constexpr (detail::is_optional<T>::value) {
    if (is_null(index)) return std::nullopt;
    return get<typename T::value_type>(index);
  } else if constexpr (std::is_same_v<T, bool>) {
    return column_int64(index) != 0;
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(column_int64(index));
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(column_double(index));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return T(column_text(index));
  } else if constexpr (std::is_same_v<T, std::span<const std::byte>>) {
    return column_blob(index);
  } else if constexpr (std::is_same_v<T, std::vector<std::byte>> || std::is_same_v<T, std::vector<unsigned char>>) {
    auto bytes = column_blob(index);
    auto* first = reinterpret_cast<const typename T::value_type*>(bytes.data());
    return T(first, first + bytes.size());
  } else {
    static_assert(detail::dependent_false<T>, "no SQL column conversion to this type");
  }
}

namespace detail {

template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_signed_v<I>) return "signed integer";
  else return "unsigned integer";
}

template <class I>
constexpr bool fits(std::int64_t value) noexcept {
  if constexpr (std::is_signed_v<I>) {
    return value >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
           value <= static_cast<std::int64_t>(std::numeric_limits<I>::max());
  } else {
    return value >= 0 && static_cast<std::uint64_t>(value) <= std::numeric_limits<I>::max();
  }
}

template <class R> struct is_sql_result : std::false_type {};
template <class T> struct is_sql_result<Result<T>> : std::true_type {};

// An error as the result type of a transact() body.
template <class R>
R failure(Error error) {
  if constexpr (is_sql_result<R>::value) {
    return R(std::move(error));
  } else {
    return R(error.to_error());
  }
}

}  // namespace detail

template <class T>
Result<T> Statement::read(int index) const {
  if constexpr (detail::is_optional<T>::value) {
    if (auto bad = check_index(index)) return std::move(*bad);
    if (is_null(index)) return T();
    auto inner = read<typename T::value_type>(index);
    if (!inner) return std::move(inner).error();
    return T(std::move(inner).value());
  } else {
    if (auto bad = check_index(index)) return std::move(*bad);
    const int type = column_type(index);
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if (type != SQLITE_INTEGER) return type_error(index, detail::integer_name<T>());
      const std::int64_t value = column_int64(index);
      if (!detail::fits<T>(value)) return Error::out_of_range(index, value, detail::integer_name<T>());
      return static_cast<T>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
      if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return type_error(index, "REAL");
      return static_cast<T>(column_double(index));
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (type != SQLITE_TEXT) return type_error(index, "TEXT");
      return std::string(column_text(index));
    } else if constexpr (std::is_same_v<T, std::vector<std::byte>> ||
                         std::is_same_v<T, std::vector<unsigned char>>) {
      if (type != SQLITE_BLOB) return type_error(index, "BLOB");
      return get<T>(index);
    } else {
      static_assert(detail::dependent_false<T>, "no strict SQL column read for this type");
    }
  }
}

template <class F>
auto Statement::one_row(F&& read_row) {
  using R = typename std::invoke_result_t<F&, const Statement&>::value_type;
  using Out = Result<R>;
  auto first = step();
  if (!first) return Out(std::move(first).error());
  if (!*first) return Out(Error::no_rows());
  Out row = std::invoke(read_row, std::as_const(*this));
  if (!row) return row;
  auto second = step();
  if (!second) return Out(std::move(second).error());
  if (*second) return Out(Error::too_many_rows());
  return row;
}

template <class F>
auto Statement::optional_row(F&& read_row) {
  using R = typename std::invoke_result_t<F&, const Statement&>::value_type;
  using Out = Result<std::optional<R>>;
  auto first = step();
  if (!first) return Out(std::move(first).error());
  if (!*first) return Out(std::optional<R>());
  auto row = std::invoke(read_row, std::as_const(*this));
  if (!row) return Out(std::move(row).error());
  auto second = step();
  if (!second) return Out(std::move(second).error());
  if (*second) return Out(Error::too_many_rows());
  return Out(std::optional<R>(std::move(row).value()));
}

template <class... A>
Result<Statement> Database::query(std::string_view sql, const A&... args) {
  auto st = prepare(sql);
  if (!st) return st;
  if (auto r = st->bind_all(args...); !r) return std::move(r).error();
  return st;
}

template <class... A>
Result<Statement> Database::query_uncached(std::string_view sql, const A&... args) {
  auto st = prepare_uncached(sql);
  if (!st) return st;
  if (auto r = st->bind_all(args...); !r) return std::move(r).error();
  return st;
}

template <class F>
auto Database::transact(F&& body, Behavior behavior) {
  using R = std::invoke_result_t<F&>;
  auto atomic = Atomic::begin(*this, behavior);
  if (!atomic) return detail::failure<R>(std::move(atomic).error());
  R result = std::invoke(body);  // an exception rolls back in ~Atomic
  if (!result) {
    atomic->rollback();
    return result;
  }
  if (auto done = atomic->commit(); !done) return detail::failure<R>(std::move(done).error());
  return result;
}

template <class... A>
Result<void> Database::execute(std::string_view sql, const A&... args) {
  auto st = query(sql, args...);
  if (!st) return std::move(st).error();
  return st->run();
}

template <class T, class... A>
Result<std::optional<T>> Database::query_value(std::string_view sql, const A&... args) {
  static_assert(!detail::is_view<T>, "query_value would return a view into a released statement");
  auto st = query(sql, args...);
  if (!st) return std::move(st).error();
  auto row = st->step();
  if (!row) return std::move(row).error();
  if (!*row) return std::optional<T>();
  return std::optional<T>(st->template get<T>(0));
}

}  // namespace kit::sql
