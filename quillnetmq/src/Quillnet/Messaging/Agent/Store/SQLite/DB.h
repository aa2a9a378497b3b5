// The timed database connection: every store statement runs through it.
//
// A Connection wraps one open SQLCipher handle. Each statement operation
// (query, query_, execute, execute_, executeMany) measures how long the whole
// call took, row decoding included, and keeps per-statement statistics in
// memory, keyed by the exact SQL text: successful runs slower than the
// tracking threshold, their longest and running average duration, and every
// failure counted under its text. Failures are recorded and then rethrown
// unchanged.
//
// Failures are exceptions: SQLError for a failed SQLite call, ConversionFailed
// for a column that does not decode. Values only ever reach SQL as bound
// parameters.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kit/expected.h"
#include "kit/json/value.h"
#include "kit/sql.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::DB {

// The camel-case name of a primary SQLite result code: "ErrorBusy",
// "ErrorMisuse", "ErrorNoMemory", "ErrorNotADatabase", ...
std::string resultCodeName(int code);

// A failed SQLite call: SQLite's result code and message and the name of the
// call that failed ("open", "exec", "prepare", "bind", "step").
class SQLError : public std::exception {
 public:
  SQLError(kit::sql::Error error, std::string function);

  int code() const noexcept { return error_.code(); }  // the primary result code
  const kit::sql::Error& error() const noexcept { return error_; }
  const std::string& message() const noexcept { return error_.message(); }
  const std::string& function() const noexcept { return function_; }
  // SQLError {sqlError = ErrorBusy, sqlErrorDetails = "database is locked", sqlFunction = "step"}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  kit::sql::Error error_;
  std::string function_;
  std::string text_;
};

// ---- column values ----------------------------------------------------------

struct SQLNull {
  friend bool operator==(SQLNull, SQLNull) = default;
};
struct SQLBlob {
  std::string bytes;
  friend bool operator==(const SQLBlob&, const SQLBlob&) = default;
};
// One column value or parameter: NULL, INTEGER, FLOAT, TEXT or BLOB.
using SQLData = std::variant<SQLNull, std::int64_t, double, std::string, SQLBlob>;
using Row = std::vector<SQLData>;
using Params = std::vector<SQLData>;

// "INTEGER", "FLOAT", "TEXT", "BLOB" or "NULL".
std::string_view sqlTypeName(const SQLData& value) noexcept;

// A column that does not convert to the type read.
class ConversionFailed : public std::exception {
 public:
  ConversionFailed(std::string errSQLType, std::string errTargetType, std::string errMessage);

  std::string errSQLType;
  std::string errTargetType;
  std::string errMessage;

  // ConversionFailed {errSQLType = "TEXT", errTargetType = "T", errMessage = "invalid text: x"}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

template <class T>
using FieldResult = kit::Expected<T, ConversionFailed>;

// Decodes a TEXT column with `parse` (text -> optional value), untouched.
template <class T, class Parse>
FieldResult<T> fromTextField_(std::string_view targetType, Parse&& parse, const SQLData& field) {
  if (const auto* text = std::get_if<std::string>(&field)) {
    std::optional<T> value = parse(std::string_view(*text));
    if (value) return std::move(*value);
    return ConversionFailed("TEXT", std::string(targetType), "invalid text: " + *text);
  }
  return ConversionFailed(std::string(sqlTypeName(field)), std::string(targetType), "expecting SQLText column type");
}

// Decodes a BLOB column with `decode` (bytes -> value or error message).
template <class T, class Decode>
FieldResult<T> blobFieldDecoder(std::string_view targetType, Decode&& decode, const SQLData& field) {
  if (const auto* blob = std::get_if<SQLBlob>(&field)) {
    kit::Expected<T, std::string> value = decode(std::string_view(blob->bytes));
    if (value) return std::move(value).value();
    return ConversionFailed("BLOB", std::string(targetType), "couldn't parse field: " + value.error());
  }
  return ConversionFailed(std::string(sqlTypeName(field)), std::string(targetType), "expecting SQLBlob column type");
}

// The value of a decoded field, or the conversion failure thrown (which
// fails the row, and so the statement that read it).
template <class T>
T orThrow(FieldResult<T> result) {
  if (!result) throw std::move(result).error();
  return std::move(result).value();
}

// ---- slow-query statistics --------------------------------------------------

// Which successful statements are recorded: those that took strictly longer
// than `threshold` microseconds.
struct TQSlow {
  std::int64_t threshold = 0;
};
using QueryTracking = TQSlow;

struct SlowQueryStats {
  std::int64_t count = 0;    // recorded successful runs
  std::int64_t timeMax = 0;  // microseconds
  std::int64_t timeAvg = 0;  // microseconds, running integer average
  std::map<std::string, std::int64_t> errs;  // failure text -> times
  friend bool operator==(const SlowQueryStats&, const SlowQueryStats&) = default;
};

// SlowQueryStats {count = 1, timeMax = 5, timeAvg = 5, errs = fromList []};
// enclosed in parentheses at precedence 11 or higher.
std::string showSlowQueryStats(const SlowQueryStats& stats, int precedence = 0);
// {"count":1,"timeMax":5,"timeAvg":5,"errs":{}}
std::string slowQueryStatsJSON(const SlowQueryStats& stats);
kit::json::Value slowQueryStatsValue(const SlowQueryStats& stats);

// A JSON reading failure: its text and the path of the failing value ("$",
// "$.errs.x").
struct JSONReadError {
  std::string path;
  std::string message;
  friend bool operator==(const JSONReadError&, const JSONReadError&) = default;
};

// The JSON type a failure names: "Null", "Boolean", "Number", "String",
// "Array" or "Object".
std::string_view jsonKindName(const kit::json::Value& v);

// The members of one JSON record, with the standard failure texts.
class RecordReader {
 public:
  // Fails unless `value` is an object: "When parsing the constructor <C> of
  // type <T> expected Object but got <kind>."
  static kit::Expected<RecordReader, JSONReadError> open(const kit::json::Value& value, std::string_view constructor,
                                                         std::string_view type);
  // The member `key`, or "When parsing the record <C> of type <T> the key
  // <key> was not present."
  kit::Expected<const kit::json::Value*, JSONReadError> member(std::string_view key) const;

 private:
  RecordReader(const kit::json::Object& object, std::string_view constructor, std::string_view type)
      : object_(&object), constructor_(constructor), type_(type) {}
  const kit::json::Object* object_;
  std::string_view constructor_;
  std::string_view type_;
};

kit::Expected<SlowQueryStats, JSONReadError> parseSlowQueryStats(const kit::json::Value& value);

// Statistics by statement text, in byte order of the texts. Every update is
// one atomic step; readers take a consistent snapshot.
class SlowQueries {
 public:
  std::map<std::string, SlowQueryStats> snapshot() const;
  // A successful run of `elapsed` microseconds.
  void recordSuccess(std::string_view sql, std::int64_t elapsed);
  // A failed run with the failure's text.
  void recordFailure(std::string_view sql, std::string_view failure);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, SlowQueryStats, std::less<>> stats_;
};

// Nanoseconds since the Unix epoch on the real-time clock; replaceable in a
// Connection so that durations can be chosen in tests.
using Clock = std::function<std::int64_t()>;
std::int64_t realTimeNanos() noexcept;

// The text under which a failure is counted: what() of an exception.
std::string failureText(std::exception_ptr failure);

// Runs `action` once, timing it with `clock`; records the run in `stats`
// (a success only above the threshold, a failure always) and passes the
// result or the failure on.
template <class F>
auto timeIt(const QueryTracking& tracking, SlowQueries& stats, const Clock& clock, std::string_view sql,
            F&& action) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  const std::int64_t start = clock();
  auto finish = [&] {
    const std::int64_t elapsed = (clock() - start) / 1000;  // truncates toward zero
    if (elapsed > tracking.threshold) stats.recordSuccess(sql, elapsed);
  };
  try {
    if constexpr (std::is_void_v<R>) {
      action();
      finish();
    } else {
      R result = action();
      finish();
      return result;
    }
  } catch (...) {
    stats.recordFailure(sql, failureText(std::current_exception()));
    throw;
  }
}

// ---- the connection ---------------------------------------------------------

struct Connection {
  kit::sql::Database sqliteConnection;
  QueryTracking trackingMode;
  std::shared_ptr<SlowQueries> slowQueries = std::make_shared<SlowQueries>();
  Clock clock = realTimeNanos;
};

namespace detail {
// The untimed statement calls: prepare, bind `params` (if any), step through
// the rows handing each to `onRow` (if any).
void runStatement(kit::sql::Database& db, std::string_view sql, const Params* params,
                  const std::function<void(const Row&)>* onRow);
void runMany(kit::sql::Database& db, std::string_view sql, const std::vector<Params>& rows);
}  // namespace detail

namespace detail {
template <class Decode>
auto queryRows(Connection& db, std::string_view sql, const Params* params, Decode& decode) {
  using T = std::decay_t<std::invoke_result_t<Decode&, const Row&>>;
  return timeIt(db.trackingMode, *db.slowQueries, db.clock, sql, [&] {
    std::vector<T> rows;
    std::function<void(const Row&)> onRow = [&](const Row& row) { rows.push_back(decode(row)); };
    runStatement(db.sqliteConnection, sql, params, &onRow);
    return rows;
  });
}
}  // namespace detail

// Rows of a query, each decoded by `decode` (a callable taking const Row&,
// which throws to fail the statement).
template <class Decode>
auto query(Connection& db, std::string_view sql, const Params& params, Decode&& decode) {
  return detail::queryRows(db, sql, &params, decode);
}

template <class Decode>
auto query_(Connection& db, std::string_view sql, Decode&& decode) {
  return detail::queryRows(db, sql, nullptr, decode);
}

void execute(Connection& db, std::string_view sql, const Params& params);
void execute_(Connection& db, std::string_view sql);
void executeMany(Connection& db, std::string_view sql, const std::vector<Params>& rows);

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::DB
