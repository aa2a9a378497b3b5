// The process-wide logger: one JSON object a line.
//
// A record has a level, a target, a message, the call site and named fields.
// It is formatted at once in the calling thread and handed to one background
// writer thread that appends the lines to the installed file descriptor in
// large writes, in the order in which the write() calls returned. A log call
// never blocks on I/O, never throws and never fails; a failed write is
// reported on standard error and the lines are dropped.
//
// Call sites use the macros. Each namespace that logs declares its module path,
// which is the default target and the "module" member of its records:
//
//   inline constexpr std::string_view kLogModule = "wispline::setup::wizard";
//   KIT_LOG_INFO("Starting up", {"version", version}, {"features", features});
//   KIT_LOG_ERROR_T("wispline", "CRITICAL FAILURE", {"error", error.text()});
//
// Field values are only evaluated when the level passes the installed limit.
//
// Line layout: members in ascending byte order of their names; "level",
// "message", "target", "timestamp" (ms since the Unix epoch) always; "file",
// "line", "module" on error and warning records; one member per field. A field
// named like one of those members is replaced by it. Texts are escaped as in
// JSON's compact form ('"', '\\', \b \f \n \r \t, other bytes below 0x20 as
// \u00xx); every invalid UTF-8 sequence in a text becomes U+FFFD. Doubles take
// the shortest form that reads back exactly, with ".0" added to whole numbers;
// NaN and infinities are written as null.
//
// Crash records: once installed, a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT), std::terminate or crash() writes an error record with
// target "panic", message "thread '{name}' {report}" and the fields
// "backtrace" and "thread_name", synchronously, after the lines queued before
// it; then the crash goes on as it would without the logger. Reports:
//   "received signal SIGSEGV" (and so on for the other signals)
//   "panicked at 'uncaught exception: {what()}'"
//   "panicked at 'uncaught exception of unknown type'"
//   "panicked at 'std::terminate called without an active exception'"
//   "panicked at '{report}', {file}:{line}" (crash())
// The thread name is the system's name of the thread; "main" for the main
// thread and "unnamed" for any other thread while it has none of its own (a
// thread starts with its creator's name, at first the program's short name).
// The crash path does work that is not async-signal-safe (formatting,
// symbolising the backtrace); it is a best effort made when the process is
// going down anyway, bounded in time where it waits for the writer.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kit::log {

enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

// A field value captured in debug form: written as a JSON string.
struct DebugText {
  std::string text;
};

// A field value. Texts are viewed, not copied: a Value lives for one call.
class Value {
 public:
  enum class Kind : std::uint8_t { Text, Signed, Unsigned, Double, Bool };

  Value() noexcept : Value(std::string_view{}) {}
  Value(std::string_view text) noexcept : kind_(Kind::Text), text_(text) {}  // NOLINT: implicit by design
  Value(const char* text) noexcept : Value(std::string_view(text)) {}          // NOLINT
  Value(const std::string& text) noexcept : Value(std::string_view(text)) {}   // NOLINT
  Value(const DebugText& debug) noexcept : Value(std::string_view(debug.text)) {}  // NOLINT
  Value(bool value) noexcept : kind_(Kind::Bool), bool_(value) {}            // NOLINT
  template <std::signed_integral T>
    requires(!std::same_as<T, char>)
  Value(T value) noexcept : kind_(Kind::Signed), signed_(value) {}  // NOLINT
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T value) noexcept : kind_(Kind::Unsigned), unsigned_(value) {}  // NOLINT
  template <std::floating_point T>
  Value(T value) noexcept : kind_(Kind::Double), double_(static_cast<double>(value)) {}  // NOLINT

  Kind kind() const noexcept { return kind_; }
  std::string_view text() const noexcept { return text_; }
  std::int64_t as_signed() const noexcept { return signed_; }
  std::uint64_t as_unsigned() const noexcept { return unsigned_; }
  double as_double() const noexcept { return double_; }
  bool as_bool() const noexcept { return bool_; }

 private:
  Kind kind_;
  union {
    std::string_view text_;
    std::int64_t signed_;
    std::uint64_t unsigned_;
    double double_;
    bool bool_;
  };
};

struct Field {
  std::string_view name;
  Value value;
};

// Where a logging call is: module path, source file, line.
struct Location {
  std::string_view module;
  std::string_view file;
  std::uint32_t line = 0;
};

namespace detail {
// The installed level limit; 0 while no logger is installed.
extern std::atomic<std::uint8_t> g_limit;
}  // namespace detail

// Whether a record at `level` would be written. Before install(), nothing is.
inline bool enabled(Level level) noexcept {
  return static_cast<std::uint8_t>(level) <= detail::g_limit.load(std::memory_order_relaxed);
}

// Formats one record and queues its line. Records above the limit are dropped.
void write(Level level, std::string_view target, std::string_view message, const Location& location,
           std::initializer_list<Field> fields) noexcept;

// The file and line of a call, taken where the call is written. (The
// compilers' builtins serve where std::source_location is not available.)
struct CallSite {
  const char* file;
  unsigned line;
  static constexpr CallSite here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
    return {file, line};
  }
};

// Installs the process-wide logger writing to `fd` (which it keeps open for
// the rest of the process) with level limit `limit`, starts the writer thread,
// installs the crash handlers and flushes the queue at exit. A second
// installation is a crash: "failed to initialize the logger: " and the reason.
void install(int fd, Level limit, CallSite where = CallSite::here());

// Waits until every line queued before the call is written. Returns at once
// when no logger is installed.
void flush() noexcept;

// Installs the terminate handler and the fatal-signal handlers that write
// crash records (install() calls this). Installing again changes nothing.
void install_crash_handlers();

// Stops the process with a crash report: "thread '{name}' panicked at
// '{report}', {file}:{line}" and the backtrace on standard error, the crash
// record in the log when one is installed, then std::abort().
[[noreturn]] void crash(std::string_view report,
                        CallSite where = CallSite::here()) noexcept;

}  // namespace kit::log

#define KIT_LOG_RECORD_(lvl, tgt, msg, ...)                                                          \
  do {                                                                                               \
    if (::kit::log::enabled(lvl)) {                                                                  \
      ::kit::log::write(lvl, tgt, msg, ::kit::log::Location{kLogModule, __FILE__, __LINE__},         \
                        {__VA_ARGS__});                                                              \
    }                                                                                                \
  } while (false)

#define KIT_LOG_ERROR(msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Error, kLogModule, msg __VA_OPT__(, ) __VA_ARGS__)
#define KIT_LOG_WARN(msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Warn, kLogModule, msg __VA_OPT__(, ) __VA_ARGS__)
#define KIT_LOG_INFO(msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Info, kLogModule, msg __VA_OPT__(, ) __VA_ARGS__)
#define KIT_LOG_DEBUG(msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Debug, kLogModule, msg __VA_OPT__(, ) __VA_ARGS__)
#define KIT_LOG_TRACE(msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Trace, kLogModule, msg __VA_OPT__(, ) __VA_ARGS__)

#define KIT_LOG_ERROR_T(target, msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Error, target, msg __VA_OPT__(, ) __VA_ARGS__)
#define KIT_LOG_WARN_T(target, msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Warn, target, msg __VA_OPT__(, ) __VA_ARGS__)
#define KIT_LOG_INFO_T(target, msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Info, target, msg __VA_OPT__(, ) __VA_ARGS__)
#define KIT_LOG_DEBUG_T(target, msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Debug, target, msg __VA_OPT__(, ) __VA_ARGS__)
#define KIT_LOG_TRACE_T(target, msg, ...) \
  KIT_LOG_RECORD_(::kit::log::Level::Trace, target, msg __VA_OPT__(, ) __VA_ARGS__)
