#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"

#include <time.h>

#include <climits>
#include <limits>

#include "kit/json/write.h"
#include "kit/utf8.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::DB {

std::string resultCodeName(int code) {
  switch (code) {
    case SQLITE_OK: return "ErrorOK";
    case SQLITE_ERROR: return "ErrorError";
    case SQLITE_INTERNAL: return "ErrorInternal";
    case SQLITE_PERM: return "ErrorPermission";
    case SQLITE_ABORT: return "ErrorAbort";
    case SQLITE_BUSY: return "ErrorBusy";
    case SQLITE_LOCKED: return "ErrorLocked";
    case SQLITE_NOMEM: return "ErrorNoMemory";
    case SQLITE_READONLY: return "ErrorReadOnly";
    case SQLITE_INTERRUPT: return "ErrorInterrupt";
    case SQLITE_IOERR: return "ErrorIO";
    case SQLITE_CORRUPT: return "ErrorCorrupt";
    case SQLITE_NOTFOUND: return "ErrorNotFound";
    case SQLITE_FULL: return "ErrorFull";
    case SQLITE_CANTOPEN: return "ErrorCantOpen";
    case SQLITE_PROTOCOL: return "ErrorProtocol";
    case SQLITE_EMPTY: return "ErrorEmpty";
    case SQLITE_SCHEMA: return "ErrorSchema";
    case SQLITE_TOOBIG: return "ErrorTooBig";
    case SQLITE_CONSTRAINT: return "ErrorConstraint";
    case SQLITE_MISMATCH: return "ErrorMismatch";
    case SQLITE_MISUSE: return "ErrorMisuse";
    case SQLITE_NOLFS: return "ErrorNoLargeFileSupport";
    case SQLITE_AUTH: return "ErrorAuthorization";
    case SQLITE_FORMAT: return "ErrorFormat";
    case SQLITE_RANGE: return "ErrorRange";
    case SQLITE_NOTADB: return "ErrorNotADatabase";
    case SQLITE_NOTICE: return "ErrorNotice";
    case SQLITE_WARNING: return "ErrorWarning";
    case SQLITE_ROW: return "ErrorRow";
    case SQLITE_DONE: return "ErrorDone";
    default: return "ErrorCode " + std::to_string(code);
  }
}

namespace {

// A text as a quoted string literal: '"' and '\' escaped, control characters
// and everything from DEL up as decimal code points ("\233"), with "\&"
// where a digit follows a numeric escape.
std::string literal(std::string_view text) {
  std::string out = "\"";
  bool numeric = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const kit::utf8::Decoded d = kit::utf8::decode(text, pos);
    const char32_t cp = d.code_point == kit::utf8::kInvalid ? 0xFFFD : d.code_point;
    const bool digit = cp >= '0' && cp <= '9';
    if (numeric && digit) out += "\\&";
    numeric = false;
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (cp < 0x20 || cp >= 0x7F) {
          out += "\\" + std::to_string(static_cast<std::uint32_t>(cp));
          numeric = true;
        } else {
          out += static_cast<char>(cp);
        }
    }
    pos += d.length;
  }
  return out + "\"";
}

// Floor division (toward negative infinity).
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}


constexpr std::string_view kStatsType = "Quillnet.Messaging.Agent.Store.SQLite.DB.SlowQueryStats";

kit::Expected<std::int64_t, JSONReadError> readInt64(const kit::json::Value& v, std::string path) {
  if (v.is_int()) return v.as_int();
  if (v.is_uint()) {
    return JSONReadError{std::move(path), "parsing Int64 failed, value is either floating or will cause over or "
                                          "underflow " + std::to_string(v.as_uint())};
  }
  if (v.is_float()) {
    return JSONReadError{std::move(path), "parsing Int64 failed, value is either floating or will cause over or "
                                          "underflow " + v.as_number().text};
  }
  return JSONReadError{std::move(path),
                       "parsing Int64 failed, expected Number, but encountered " + std::string(jsonKindName(v))};
}

void bindAll(kit::sql::Statement& st, std::string_view sql, const Params& params) {
  if (st.parameter_count() != static_cast<int>(params.size())) {
    throw SQLError(kit::sql::Error::parameter_count(st.parameter_count(), params.size(), sql), "bind");
  }
  int index = 0;
  for (const SQLData& p : params) {
    ++index;
    kit::sql::Result<void> r = std::visit(
        [&](const auto& v) -> kit::sql::Result<void> {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, SQLNull>) {
            return st.bind_null(index);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            return st.bind_int64(index, v);
          } else if constexpr (std::is_same_v<V, double>) {
            return st.bind_double(index, v);
          } else if constexpr (std::is_same_v<V, std::string>) {
            return st.bind_text(index, v);
          } else {
            return st.bind(index, kit::sql::as_blob(v.bytes));
          }
        },
        p);
    if (!r) throw SQLError(std::move(r).error(), "bind");
  }
}

Row readRow(const kit::sql::Statement& st) {
  Row row;
  const int n = st.column_count();
  row.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (st.column_type(i)) {
      case SQLITE_INTEGER: row.emplace_back(st.column_int64(i)); break;
      case SQLITE_FLOAT: row.emplace_back(st.column_double(i)); break;
      case SQLITE_TEXT: row.emplace_back(std::string(st.column_text(i))); break;
      case SQLITE_BLOB: {
        auto bytes = st.column_blob(i);
        row.emplace_back(SQLBlob{std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
        break;
      }
      default: row.emplace_back(SQLNull{}); break;
    }
  }
  return row;
}

kit::sql::Statement prepared(kit::sql::Database& db, std::string_view sql) {
  auto st = db.prepare(sql);
  if (!st) throw SQLError(std::move(st).error(), "prepare");
  return std::move(st).value();
}

bool stepOnce(kit::sql::Statement& st) {
  auto more = st.step();
  if (!more) throw SQLError(std::move(more).error(), "step");
  return *more;
}

}  // namespace

SQLError::SQLError(kit::sql::Error error, std::string function)
    : error_(std::move(error)), function_(std::move(function)) {
  text_ = "SQLError {sqlError = " + resultCodeName(error_.code()) + ", sqlErrorDetails = " +
          literal(error_.message()) + ", sqlFunction = " + literal(function_) + "}";
}

std::string_view sqlTypeName(const SQLData& value) noexcept {
  switch (value.index()) {
    case 1: return "INTEGER";
    case 2: return "FLOAT";
    case 3: return "TEXT";
    case 4: return "BLOB";
    default: return "NULL";
  }
}

ConversionFailed::ConversionFailed(std::string sqlType, std::string targetType, std::string message)
    : errSQLType(std::move(sqlType)), errTargetType(std::move(targetType)), errMessage(std::move(message)) {
  text_ = "ConversionFailed {errSQLType = " + literal(errSQLType) + ", errTargetType = " + literal(errTargetType) +
          ", errMessage = " + literal(errMessage) + "}";
}

std::string showSlowQueryStats(const SlowQueryStats& stats, int precedence) {
  std::string errs = "fromList [";
  bool first = true;
  for (const auto& [text, n] : stats.errs) {
    if (!first) errs += ",";
    first = false;
    errs += "(" + literal(text) + "," + std::to_string(n) + ")";
  }
  errs += "]";
  std::string out = "SlowQueryStats {count = " + std::to_string(stats.count) +
                    ", timeMax = " + std::to_string(stats.timeMax) + ", timeAvg = " + std::to_string(stats.timeAvg) +
                    ", errs = " + errs + "}";
  return precedence >= 11 ? "(" + out + ")" : out;
}

kit::json::Value slowQueryStatsValue(const SlowQueryStats& stats) {
  kit::json::Object errs;
  for (const auto& [text, n] : stats.errs) errs.push_back({text, kit::json::Value(n)});
  return kit::json::Object{{"count", stats.count},
                           {"timeMax", stats.timeMax},
                           {"timeAvg", stats.timeAvg},
                           {"errs", std::move(errs)}};
}

std::string slowQueryStatsJSON(const SlowQueryStats& stats) {
  return kit::json::to_string(slowQueryStatsValue(stats));
}

kit::Expected<SlowQueryStats, JSONReadError> parseSlowQueryStats(const kit::json::Value& value) {
  auto record = RecordReader::open(value, "SlowQueryStats", kStatsType);
  if (!record) return std::move(record).error();
  auto member = [&](std::string_view key) { return record->member(key); };
  SlowQueryStats stats;
  const std::pair<std::string_view, std::int64_t*> numbers[] = {
      {"count", &stats.count}, {"timeMax", &stats.timeMax}, {"timeAvg", &stats.timeAvg}};
  for (const auto& [key, field] : numbers) {
    auto v = member(key);
    if (!v) return std::move(v).error();
    auto n = readInt64(**v, "$." + std::string(key));
    if (!n) return std::move(n).error();
    *field = *n;
  }
  auto errs = member("errs");
  if (!errs) return std::move(errs).error();
  if (!(*errs)->is_object()) {
    return JSONReadError{"$.errs", "parsing Map failed, expected Object, but encountered " +
                                       std::string(jsonKindName(**errs))};
  }
  for (const kit::json::Member& m : (*errs)->as_object()) {
    auto n = readInt64(m.value, "$.errs." + m.key);
    if (!n) return std::move(n).error();
    stats.errs[m.key] = *n;  // a repeated key keeps its last value
  }
  return stats;
}

std::map<std::string, SlowQueryStats> SlowQueries::snapshot() const {
  std::lock_guard lock(mutex_);
  return {stats_.begin(), stats_.end()};
}

void SlowQueries::recordSuccess(std::string_view sql, std::int64_t elapsed) {
  std::lock_guard lock(mutex_);
  auto it = stats_.find(sql);
  if (it == stats_.end()) {
    stats_.emplace(std::string(sql), SlowQueryStats{1, elapsed, elapsed, {}});
    return;
  }
  SlowQueryStats& s = it->second;
  const std::int64_t c = s.count;
  s.timeAvg = floorDiv(s.timeAvg * c + elapsed, c + 1);
  s.timeMax = elapsed >= s.timeMax ? elapsed : s.timeMax;
  s.count = c + 1;
}

void SlowQueries::recordFailure(std::string_view sql, std::string_view failure) {
  std::lock_guard lock(mutex_);
  auto it = stats_.find(sql);
  if (it == stats_.end()) it = stats_.emplace(std::string(sql), SlowQueryStats{}).first;
  auto& errs = it->second.errs;
  auto e = errs.find(std::string(failure));
  if (e == errs.end()) {
    errs.emplace(std::string(failure), 1);
  } else {
    ++e->second;
  }
}

std::int64_t realTimeNanos() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

namespace detail {

void runStatement(kit::sql::Database& db, std::string_view sql, const Params* params,
                  const std::function<void(const Row&)>* onRow) {
  kit::sql::Statement st = prepared(db, sql);
  if (params != nullptr) bindAll(st, sql, *params);
  if (onRow == nullptr) {
    (void)stepOnce(st);
    return;
  }
  while (stepOnce(st)) (*onRow)(readRow(st));
}

void runMany(kit::sql::Database& db, std::string_view sql, const std::vector<Params>& rows) {
  kit::sql::Statement st = prepared(db, sql);
  for (const Params& params : rows) {
    st.reset();
    bindAll(st, sql, params);
    (void)stepOnce(st);
  }
}

}  // namespace detail

void execute(Connection& db, std::string_view sql, const Params& params) {
  timeIt(db.trackingMode, *db.slowQueries, db.clock, sql,
         [&] { detail::runStatement(db.sqliteConnection, sql, &params, nullptr); });
}

void execute_(Connection& db, std::string_view sql) {
  timeIt(db.trackingMode, *db.slowQueries, db.clock, sql,
         [&] { detail::runStatement(db.sqliteConnection, sql, nullptr, nullptr); });
}

void executeMany(Connection& db, std::string_view sql, const std::vector<Params>& rows) {
  timeIt(db.trackingMode, *db.slowQueries, db.clock, sql, [&] { detail::runMany(db.sqliteConnection, sql, rows); });
}


std::string_view jsonKindName(const kit::json::Value& v) {
  switch (v.kind()) {
    case kit::json::Kind::Null: return "Null";
    case kit::json::Kind::Bool: return "Boolean";
    case kit::json::Kind::Int:
    case kit::json::Kind::UInt:
    case kit::json::Kind::Float: return "Number";
    case kit::json::Kind::String: return "String";
    case kit::json::Kind::Array: return "Array";
    case kit::json::Kind::Object: return "Object";
  }
  return "Null";
}

kit::Expected<RecordReader, JSONReadError> RecordReader::open(const kit::json::Value& value,
                                                              std::string_view constructor, std::string_view type) {
  if (!value.is_object()) {
    return JSONReadError{"$", "When parsing the constructor " + std::string(constructor) + " of type " +
                                  std::string(type) + " expected Object but got " +
                                  std::string(jsonKindName(value)) + "."};
  }
  return RecordReader(value.as_object(), constructor, type);
}

kit::Expected<const kit::json::Value*, JSONReadError> RecordReader::member(std::string_view key) const {
  const kit::json::Value* v = kit::json::find(*object_, key);
  if (v == nullptr) {
    return JSONReadError{"$", "When parsing the record " + std::string(constructor_) + " of type " +
                                  std::string(type_) + " the key " + std::string(key) + " was not present."};
  }
  return v;
}

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::DB
