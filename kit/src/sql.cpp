#include "kit/sql.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <list>
#include <unordered_map>

namespace kit::sql {
namespace detail {

// The handle and its idle statements, most recently used first. Statements
// in use are not in here: Statement owns them until it gives them back.
struct Connection {
  sqlite3* db = nullptr;
  bool keyed = false;
  std::size_t capacity = 0;
  std::list<std::pair<std::string, sqlite3_stmt*>> lru;
  std::unordered_map<std::string_view, decltype(lru)::iterator> index;  // views into lru's keys

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    for (auto& entry : lru) sqlite3_finalize(entry.second);
    // _v2: statements still out become a zombie's, freed when they finalize.
    sqlite3_close_v2(db);
  }

  sqlite3_stmt* take(std::string_view sql, std::string& key) {
    auto it = index.find(sql);
    if (it == index.end()) return nullptr;
    auto node = it->second;
    index.erase(it);
    key = std::move(node->first);
    sqlite3_stmt* stmt = node->second;
    lru.erase(node);
    return stmt;
  }

  void give(std::string key, sqlite3_stmt* stmt) noexcept {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (capacity == 0 || index.contains(key)) {
      sqlite3_finalize(stmt);
      return;
    }
    try {
      lru.emplace_front(std::move(key), stmt);
      try {
        index.emplace(lru.front().first, lru.begin());
      } catch (...) {
        lru.pop_front();
        throw;
      }
    } catch (...) {
      sqlite3_finalize(stmt);
      return;
    }
    while (lru.size() > capacity) {
      index.erase(lru.back().first);
      sqlite3_finalize(lru.back().second);
      lru.pop_back();
    }
  }
};

}  // namespace detail

namespace {

// SQLite's error for `rc`: the handle's message when it is about this failure.
Error error_of(sqlite3* db, int rc) {
  if (db != nullptr) {
    int extended = sqlite3_extended_errcode(db);
    if ((extended & 0xff) == (rc & 0xff)) return Error(extended, sqlite3_errmsg(db));
  }
  return Error(rc, sqlite3_errstr(rc));
}

Error closed_error() { return Error(SQLITE_MISUSE, "database is closed"); }
Error too_big() { return Error(SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG)); }

const auto kTransient = reinterpret_cast<sqlite3_destructor_type>(static_cast<std::intptr_t>(-1));
// Bind/result with a null pointer means NULL: empty values point here instead.
const char kEmpty[1] = {0};

struct Finalize {
  void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, Finalize>;

Result<void> exec_plain(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return error_of(db, rc);
  return {};
}

void call_function(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* fn = static_cast<ScalarFunction*>(sqlite3_user_data(context));
  Context ctx(context);
  try {
    (*fn)(ctx, std::span<sqlite3_value* const>(argv, static_cast<std::size_t>(argc)));
  } catch (const std::exception& e) {
    ctx.result_error(e.what());
  } catch (...) {
    ctx.result_error("unknown exception in SQL function");
  }
}

void destroy_function(void* fn) { delete static_cast<ScalarFunction*>(fn); }

}  // namespace

// ---- Error ----

namespace {

std::string_view type_name(int type) noexcept {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    case SQLITE_NULL: return "NULL";
    default: return "unknown type";
  }
}

}  // namespace

Error Error::parameter_count(int expected, std::size_t given, std::string_view sql) {
  return Error(ErrorKind::ParameterCount, SQLITE_RANGE,
               "statement has " + std::to_string(expected) + " parameters, " + std::to_string(given) +
                   " given: " + std::string(sql));
}

Error Error::column_index(int column, int column_count) {
  Error e(ErrorKind::ColumnIndex, SQLITE_RANGE,
          "column index " + std::to_string(column) + " out of range: the row has " + std::to_string(column_count) +
              " columns");
  e.column_ = column;
  return e;
}

Error Error::column_type(int column, std::string_view name, int found, std::string_view expected) {
  std::string text = "invalid column type at column " + std::to_string(column);
  if (!name.empty()) text += " (" + std::string(name) + ")";
  text += ": ";
  text += type_name(found);
  text += ", expected ";
  text += expected;
  Error e(ErrorKind::ColumnType, SQLITE_MISMATCH, std::move(text));
  e.column_ = column;
  return e;
}

Error Error::out_of_range(int column, std::int64_t value, std::string_view expected) {
  Error e(ErrorKind::OutOfRange, SQLITE_MISMATCH,
          "integer " + std::to_string(value) + " at column " + std::to_string(column) + " out of range for " +
              std::string(expected));
  e.column_ = column;
  e.value_ = value;
  return e;
}

Error Error::no_rows() { return Error(ErrorKind::NoRows, SQLITE_NOTFOUND, "query returned no rows"); }
Error Error::too_many_rows() { return Error(ErrorKind::TooManyRows, SQLITE_ERROR, "query returned more than one row"); }
Error Error::unchanged_rows() { return Error(ErrorKind::UnchangedRows, SQLITE_ERROR, "statement changed no rows"); }

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : conn_(std::move(other.conn_)),
      sql_(std::move(other.sql_)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cached_(other.cached_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    conn_ = std::move(other.conn_);
    sql_ = std::move(other.sql_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    cached_ = other.cached_;
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
  if (stmt_ == nullptr) return;
  sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
  auto conn = conn_.lock();
  if (conn && cached_) {
    conn->give(std::move(sql_), stmt);
  } else {
    sqlite3_finalize(stmt);
  }
  conn_.reset();
}

std::optional<Error> Statement::check_index(int index) const {
  const int count = column_count();
  if (index < 0 || index >= count) return Error::column_index(index, count);
  return std::nullopt;
}

Error Statement::type_error(int index, std::string_view expected) const {
  return Error::column_type(index, column_name(index), column_type(index), expected);
}

Result<std::int64_t> Statement::execute() {
  if (auto r = run(); !r) return std::move(r).error();
  return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(stmt_)));
}

Error Statement::error(int rc) const { return error_of(stmt_ ? sqlite3_db_handle(stmt_) : nullptr, rc); }

Result<void> Statement::bind_null(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) return error(rc);
  return {};
}

Result<void> Statement::bind_int64(int index, std::int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) return error(rc);
  return {};
}

Result<void> Statement::bind_double(int index, double value) {
  if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) return error(rc);
  return {};
}

Result<void> Statement::bind_text(int index, std::string_view text) {
  const char* data = text.empty() ? kEmpty : text.data();
  if (int rc = sqlite3_bind_text64(stmt_, index, data, text.size(), kTransient, SQLITE_UTF8); rc != SQLITE_OK) {
    return error(rc);
  }
  return {};
}

Result<void> Statement::bind_blob(int index, std::span<const std::byte> bytes) {
  const void* data = bytes.empty() ? static_cast<const void*>(kEmpty) : bytes.data();
  if (int rc = sqlite3_bind_blob64(stmt_, index, data, bytes.size(), kTransient); rc != SQLITE_OK) return error(rc);
  return {};
}

int Statement::parameter_count() const noexcept { return sqlite3_bind_parameter_count(stmt_); }

Result<bool> Statement::step() {
  if (stmt_ == nullptr) return Error(SQLITE_MISUSE, "statement was moved from");
  if (conn_.expired()) return closed_error();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return error(rc);
}

Result<void> Statement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::move(row).error();
    if (!*row) return {};
  }
}

void Statement::reset() noexcept {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const noexcept { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int index) const noexcept {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? std::string_view(name) : std::string_view();
}

int Statement::column_type(int index) const noexcept { return sqlite3_column_type(stmt_, index); }
std::int64_t Statement::column_int64(int index) const noexcept { return sqlite3_column_int64(stmt_, index); }
double Statement::column_double(int index) const noexcept { return sqlite3_column_double(stmt_, index); }

std::string_view Statement::column_text(int index) const noexcept {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))};
}

std::span<const std::byte> Statement::column_blob(int index) const noexcept {
  const auto* data = static_cast<const std::byte*>(sqlite3_column_blob(stmt_, index));
  if (data == nullptr) return {};
  return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))};
}

// ---- Transaction ----

Transaction::~Transaction() {
  if (!active_) return;
  if (auto conn = conn_.lock(); conn && !sqlite3_get_autocommit(conn->db)) {
    (void)exec_plain(conn->db, "ROLLBACK");
  }
}

Result<void> Transaction::commit() { return finish("COMMIT"); }
Result<void> Transaction::rollback() { return finish("ROLLBACK"); }

Result<void> Transaction::finish(const char* sql) {
  if (!active_) return Error(SQLITE_MISUSE, "transaction is not active");
  auto conn = conn_.lock();
  if (!conn) {
    active_ = false;
    return closed_error();
  }
  auto result = exec_plain(conn->db, sql);
  // Still active when SQLite kept the transaction open (e.g. a busy COMMIT).
  active_ = !sqlite3_get_autocommit(conn->db);
  return result;
}

// ---- Value and Context ----

std::string_view Value::text() const noexcept {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value_));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_value_bytes(value_))};
}

std::span<const std::byte> Value::blob() const noexcept {
  const auto* data = static_cast<const std::byte*>(sqlite3_value_blob(value_));
  if (data == nullptr) return {};
  return {data, static_cast<std::size_t>(sqlite3_value_bytes(value_))};
}

void Context::result_null() noexcept { sqlite3_result_null(context_); }
void Context::result_int64(std::int64_t value) noexcept { sqlite3_result_int64(context_, value); }
void Context::result_double(double value) noexcept { sqlite3_result_double(context_, value); }

void Context::result_text(std::string_view text) noexcept {
  sqlite3_result_text64(context_, text.empty() ? kEmpty : text.data(), text.size(), kTransient, SQLITE_UTF8);
}

void Context::result_blob(std::span<const std::byte> bytes) noexcept {
  sqlite3_result_blob64(context_, bytes.empty() ? static_cast<const void*>(kEmpty) : bytes.data(), bytes.size(),
                        kTransient);
}

void Context::result_error(std::string_view message, int code) noexcept {
  sqlite3_result_error(context_, message.data(), static_cast<int>(std::min<std::size_t>(message.size(), INT_MAX)));
  sqlite3_result_error_code(context_, code);
}

// ---- Database ----

Result<Database> Database::open(const std::filesystem::path& path, OpenOptions options) {
  return open(path, kit::Secret(), options);
}

Result<Database> Database::open(const std::filesystem::path& path, const kit::Secret& key, OpenOptions options) {
  std::string name = path.string();
  if (name.find('\0') != std::string::npos) return Error(SQLITE_CANTOPEN, "file name contains a NUL byte");
  // Never a URI, even if URIs were enabled process-wide.
  if (name.starts_with("file:")) name.insert(0, "./");
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (options.read_only) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0);
  }
  auto conn = std::make_shared<detail::Connection>();
  conn->capacity = options.cache_capacity;
  int rc = sqlite3_open_v2(name.c_str(), &conn->db, flags, nullptr);
  if (rc != SQLITE_OK) return error_of(conn->db, rc);  // conn closes the handle
  if (!key.empty()) {
    if (key.size() > INT_MAX) return too_big();
    rc = sqlite3_key_v2(conn->db, "main", key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) return error_of(conn->db, rc);
    conn->keyed = true;
  }
  Database db(std::move(conn));
  if (auto r = db.set_busy_timeout(options.busy_timeout); !r) return std::move(r).error();
  return db;
}

Database::Database(Database&& other) noexcept : conn_(std::move(other.conn_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    conn_ = std::move(other.conn_);
  }
  return *this;
}

Database::~Database() { close(); }

void Database::close() noexcept { conn_.reset(); }

Result<void> Database::rekey(const kit::Secret& key) {
  if (!conn_) return closed_error();
  if (!conn_->keyed) return Error(SQLITE_MISUSE, "rekey: the database was opened without a key");
  if (key.empty()) return Error(SQLITE_MISUSE, "rekey: an empty key cannot decrypt a database");
  if (key.size() > INT_MAX) return too_big();
  int rc = sqlite3_rekey_v2(conn_->db, "main", key.data(), static_cast<int>(key.size()));
  if (rc != SQLITE_OK) return error_of(conn_->db, rc);
  return {};
}

Result<void> Database::set_busy_timeout(std::chrono::milliseconds timeout) {
  if (!conn_) return closed_error();
  auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
  if (int rc = sqlite3_busy_timeout(conn_->db, static_cast<int>(ms)); rc != SQLITE_OK) return error_of(conn_->db, rc);
  return {};
}

Result<void> Database::exec_script(std::string_view sql) {
  if (!conn_) return closed_error();
  sqlite3* db = conn_->db;
  while (!sql.empty()) {
    if (sql.size() > INT_MAX) return too_big();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (rc != SQLITE_OK) return error_of(db, rc);
    StmtPtr stmt(raw);
    if (stmt) {
      if (sqlite3_bind_parameter_count(raw) != 0) {
        return Error(SQLITE_MISUSE, "exec_script: statement has parameters: " + std::string(sqlite3_sql(raw)));
      }
      while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) return error_of(db, rc);
    }
    if (tail == nullptr || tail == sql.data()) break;
    sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
  }
  return {};
}

Result<Statement> Database::prepare(std::string_view sql) { return prepare_statement(sql, true); }

Result<Statement> Database::prepare_uncached(std::string_view sql) { return prepare_statement(sql, false); }

Result<Statement> Database::prepare_statement(std::string_view sql, bool cached) {
  if (!conn_) return closed_error();
  if (cached) {
    std::string key;
    if (sqlite3_stmt* idle = conn_->take(sql, key)) return Statement(conn_, std::move(key), idle, true);
  }
  if (sql.size() > INT_MAX) return too_big();
  sqlite3* db = conn_->db;
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const unsigned flags = cached ? SQLITE_PREPARE_PERSISTENT : 0;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, &tail);
  if (rc != SQLITE_OK) return error_of(db, rc);
  if (raw == nullptr) return Error(SQLITE_MISUSE, "no SQL statement in: " + std::string(sql));
  StmtPtr stmt(raw);
  // Only blanks, comments and empty statements may follow.
  std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
  while (!rest.empty()) {
    sqlite3_stmt* extra = nullptr;
    const char* next = nullptr;
    rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &extra, &next);
    if (rc != SQLITE_OK) return error_of(db, rc);
    if (extra != nullptr) {
      sqlite3_finalize(extra);
      return Error(SQLITE_MISUSE, "more than one SQL statement in: " + std::string(sql));
    }
    if (next == nullptr || next == rest.data()) break;
    rest.remove_prefix(static_cast<std::size_t>(next - rest.data()));
  }
  return Statement(conn_, std::string(sql), stmt.release(), cached);
}

Result<void> Database::begin(Behavior behavior) {
  if (!conn_) return closed_error();
  switch (behavior) {
    case Behavior::immediate: return exec_plain(conn_->db, "BEGIN IMMEDIATE");
    case Behavior::exclusive: return exec_plain(conn_->db, "BEGIN EXCLUSIVE");
    case Behavior::deferred: break;
  }
  return exec_plain(conn_->db, "BEGIN DEFERRED");
}

Result<void> Database::commit() {
  if (!conn_) return closed_error();
  return exec_plain(conn_->db, "COMMIT");
}

Result<void> Database::rollback() {
  if (!conn_) return closed_error();
  return exec_plain(conn_->db, "ROLLBACK");
}

Result<Transaction> Database::transaction(Behavior behavior) {
  if (auto r = begin(behavior); !r) return std::move(r).error();
  return Transaction(conn_);
}

bool Database::in_transaction() const noexcept { return conn_ && !sqlite3_get_autocommit(conn_->db); }

// Savepoints of nested transact() calls share one name: SQLite releases or
// rolls back to the innermost savepoint of that name.
Result<Database::Atomic> Database::Atomic::begin(Database& db, Behavior behavior) {
  if (!db.conn_) return closed_error();
  if (db.in_transaction()) {
    if (auto r = exec_plain(db.conn_->db, "SAVEPOINT kit_sql_atomic"); !r) return std::move(r).error();
    return Atomic(db.conn_, true);
  }
  if (auto r = db.begin(behavior); !r) return std::move(r).error();
  return Atomic(db.conn_, false);
}

Result<void> Database::Atomic::commit() {
  if (!active_) return Error(SQLITE_MISUSE, "transaction is not active");
  auto conn = conn_.lock();
  if (!conn) {
    active_ = false;
    return closed_error();
  }
  auto result = exec_plain(conn->db, savepoint_ ? "RELEASE kit_sql_atomic" : "COMMIT");
  if (result) {
    active_ = false;
  } else {
    rollback();
  }
  return result;
}

void Database::Atomic::rollback() noexcept {
  if (!active_) return;
  active_ = false;
  auto conn = conn_.lock();
  // SQLite may already have rolled back the whole transaction after an error.
  if (!conn || sqlite3_get_autocommit(conn->db)) return;
  if (savepoint_) {
    (void)exec_plain(conn->db, "ROLLBACK TO kit_sql_atomic");
    (void)exec_plain(conn->db, "RELEASE kit_sql_atomic");
  } else {
    (void)exec_plain(conn->db, "ROLLBACK");
  }
}

Result<void> Database::create_function(std::string_view name, int arg_count, bool deterministic, ScalarFunction fn) {
  if (!conn_) return closed_error();
  if (!fn) return Error(SQLITE_MISUSE, "create_function: empty callable");
  std::string cname(name);
  int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
  auto* box = new ScalarFunction(std::move(fn));
  // SQLite owns `box` from here on, and destroys it on failure too.
  int rc = sqlite3_create_function_v2(conn_->db, cname.c_str(), arg_count, flags, box, call_function, nullptr,
                                      nullptr, destroy_function);
  if (rc != SQLITE_OK) return error_of(conn_->db, rc);
  return {};
}

Result<void> Database::create_static_function(std::string_view name, int arg_count, int flags, ScalarCallback scalar,
                                              ScalarCallback step, FinalCallback final) {
  if (!conn_) return closed_error();
  std::string cname(name);
  int rc = sqlite3_create_function_v2(conn_->db, cname.c_str(), arg_count, flags, nullptr, scalar, step, final,
                                      nullptr);
  if (rc != SQLITE_OK) return error_of(conn_->db, rc);
  return {};
}

namespace {

struct RowSink {
  const Database::RowCallback* on_row;
  std::exception_ptr failure;
};

int pass_row(void* user, int count, char** values, char** names) {
  auto* sink = static_cast<RowSink*>(user);
  try {
    const auto n = static_cast<std::size_t>(count);
    (*sink->on_row)(std::span<const char* const>(names, n), std::span<const char* const>(values, n));
    return 0;
  } catch (...) {
    sink->failure = std::current_exception();
    return 1;  // sqlite3_exec stops with SQLITE_ABORT
  }
}

}  // namespace

Result<void> Database::exec_script_rows(std::string_view sql, const RowCallback& on_row) {
  if (!conn_) return closed_error();
  std::string text(sql);  // sqlite3_exec needs the terminating NUL
  RowSink sink{&on_row, nullptr};
  int rc = sqlite3_exec(conn_->db, text.c_str(), pass_row, &sink, nullptr);
  if (sink.failure) std::rethrow_exception(sink.failure);
  if (rc != SQLITE_OK) return error_of(conn_->db, rc);
  return {};
}

std::int64_t Database::last_insert_rowid() const noexcept { return conn_ ? sqlite3_last_insert_rowid(conn_->db) : 0; }
std::int64_t Database::changes() const noexcept { return conn_ ? sqlite3_changes64(conn_->db) : 0; }
std::size_t Database::cached_statements() const noexcept { return conn_ ? conn_->lru.size() : 0; }
sqlite3* Database::raw() const noexcept { return conn_ ? conn_->db : nullptr; }

}  // namespace kit::sql
