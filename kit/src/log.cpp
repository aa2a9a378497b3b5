#include "kit/log.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kit/backtrace.h"
#include "kit/utf8.h"

namespace kit::log {

inline constexpr std::string_view kLogModule = "kit::log";

namespace detail {
std::atomic<std::uint8_t> g_limit{0};
}  // namespace detail

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------- formatting

std::string_view level_text(Level level) noexcept {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

std::int64_t now_ms() noexcept {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out += '"';
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const utf8::Decoded step = utf8::decode(text, i);
      if (step.code_point != utf8::kInvalid) {
        i += step.length;
        continue;
      }
      out.append(text.data() + plain, i - plain);
      out += utf8::kReplacement;
      i += step.length;
      plain = i;
      continue;
    }
    out.append(text.data() + plain, i - plain);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
    ++i;
    plain = i;
  }
  out.append(text.data() + plain, n - plain);
  out += '"';
}

void append_value(std::string& out, const Value& value) {
  char buffer[32];
  std::to_chars_result result{buffer, std::errc{}};
  switch (value.kind()) {
    case Value::Kind::Text:
      append_string(out, value.text());
      return;
    case Value::Kind::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Signed:
      result = std::to_chars(buffer, std::end(buffer), value.as_signed());
      break;
    case Value::Kind::Unsigned:
      result = std::to_chars(buffer, std::end(buffer), value.as_unsigned());
      break;
    case Value::Kind::Double: {
      if (!std::isfinite(value.as_double())) {
        out += "null";
        return;
      }
      result = std::to_chars(buffer, std::end(buffer), value.as_double());
      // A whole number keeps a ".0" so that it reads back as a floating-point value.
      if (std::all_of(buffer, result.ptr, [](char c) { return c == '-' || (c >= '0' && c <= '9'); })) {
        *result.ptr++ = '.';
        *result.ptr++ = '0';
      }
      break;
    }
  }
  out.append(buffer, result.ptr);
}

// The fields first, then the fixed members, sorted by name; of members with
// the same name the last one given wins, so a fixed member replaces a field.
void format_record(std::string& out, Level level, std::string_view target, std::string_view message,
                   const Location& location, std::initializer_list<Field> fields, std::int64_t timestamp) {
  constexpr std::size_t kFixed = 7;
  Field local[24];
  std::vector<Field> heap;
  Field* members = local;
  if (fields.size() + kFixed > std::size(local)) {
    heap.resize(fields.size() + kFixed);
    members = heap.data();
  }
  std::size_t n = 0;
  for (const Field& field : fields) members[n++] = field;
  members[n++] = {"level", level_text(level)};
  members[n++] = {"message", message};
  members[n++] = {"target", target};
  members[n++] = {"timestamp", timestamp};
  if (level <= Level::Warn) {
    members[n++] = {"file", location.file};
    members[n++] = {"line", location.line};
    members[n++] = {"module", location.module};
  }
  // Insertion sort: stable, and quick for the handful of members a record has.
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = i; j > 0 && members[j].name < members[j - 1].name; --j) {
      std::swap(members[j], members[j - 1]);
    }
  }
  out += '{';
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 1 < n && members[i + 1].name == members[i].name) continue;
    if (!first) out += ',';
    first = false;
    append_string(out, members[i].name);
    out += ':';
    append_value(out, members[i].value);
  }
  out += "}\n";
}

// ---------------------------------------------------------------- writing

pid_t current_tid() noexcept { return static_cast<pid_t>(::gettid()); }

// Writes every byte; a failure is reported on standard error and the rest dropped.
void write_all(int fd, std::string_view bytes, bool report = true) noexcept {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (report) {
        try {
          std::string text = fmt::format("failed to write the log file: {}\n",
                                         std::error_code(errno, std::generic_category()).message());
          write_all(STDERR_FILENO, text, false);
        } catch (...) {
        }
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A writer keeps at most this much buffer memory after a burst.
constexpr std::size_t kKeptBuffer = 1 << 20;

struct State {
  explicit State(int descriptor) : fd(descriptor) {}

  const int fd;
  std::mutex mutex;
  std::condition_variable wake_writer;
  std::condition_variable lines_written;
  std::string pending;          // lines handed over, not yet taken by the writer
  std::uint64_t queued = 0;     // lines handed over so far
  std::uint64_t written = 0;    // lines written (or dropped by a failed write) so far
  bool writer_asleep = false;
  int flush_waiters = 0;
  std::atomic<pid_t> writer_tid{0};
};

// Created once by install() and kept for the life of the process, so that
// threads still logging during exit never see it go away.
std::atomic<State*> g_state{nullptr};
std::atomic<bool> g_installed{false};

// An alternate signal stack for the calling thread, so that a stack overflow
// can still run the crash handler. A stack that is already set (by a sanitizer
// runtime, say) is left alone.
class AltStack {
 public:
  AltStack() noexcept {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size_ = std::max<std::size_t>(static_cast<std::size_t>(::sysconf(_SC_SIGSTKSZ)), 256 * 1024);
    void* memory = ::mmap(nullptr, page_ + size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    ::mprotect(memory, page_, PROT_NONE);  // guard page below the stack
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page_;
    stack.ss_size = size_;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(memory, page_ + size_);
      return;
    }
    memory_ = memory;
  }
  ~AltStack() {
    if (!memory_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory_, page_ + size_);
  }
  AltStack(const AltStack&) = delete;
  AltStack& operator=(const AltStack&) = delete;

 private:
  void* memory_ = nullptr;
  std::size_t page_ = 0;
  std::size_t size_ = 0;
};

void ensure_alt_stack() noexcept {
  thread_local AltStack stack;
}

void writer_main(State* state) {
  ::pthread_setname_np(::pthread_self(), "kit-log-writer");
  state->writer_tid.store(current_tid());
  ensure_alt_stack();
  std::string batch;
  std::unique_lock lock(state->mutex);
  for (;;) {
    while (state->pending.empty()) {
      state->writer_asleep = true;
      state->wake_writer.wait(lock);
    }
    state->writer_asleep = false;
    batch.swap(state->pending);
    const std::uint64_t upto = state->queued;
    lock.unlock();
    write_all(state->fd, batch);
    if (batch.capacity() > kKeptBuffer) {
      batch = std::string();
    } else {
      batch.clear();
    }
    lock.lock();
    state->written = upto;
    if (state->flush_waiters > 0) state->lines_written.notify_all();
  }
}

// ---------------------------------------------------------------- crashes

struct FatalSignal {
  int number;
  const char* name;
  struct sigaction previous;
};

FatalSignal g_fatal_signals[] = {
    {SIGSEGV, "SIGSEGV", {}}, {SIGBUS, "SIGBUS", {}}, {SIGFPE, "SIGFPE", {}},
    {SIGILL, "SIGILL", {}},   {SIGABRT, "SIGABRT", {}},
};

std::terminate_handler g_previous_terminate = nullptr;

// The thread whose crash is being recorded. One crash record per process:
// a crash inside the crash path (the abort() after a terminate, a fault while
// formatting) goes on without another record.
std::atomic<pid_t> g_crashing_tid{0};

enum class Claim { kFirst, kSameThread, kOtherThread };

Claim claim_crash() noexcept {
  pid_t expected = 0;
  const pid_t self = current_tid();
  if (g_crashing_tid.compare_exchange_strong(expected, self)) return Claim::kFirst;
  return expected == self ? Claim::kSameThread : Claim::kOtherThread;
}

// Another thread is recording its crash and will end the process; give it time.
void wait_for_other_crash() noexcept {
  for (int i = 0; i < 1000; ++i) {
    struct timespec step{0, 10'000'000};
    ::nanosleep(&step, nullptr);
  }
}

std::string thread_name() {
  char buffer[64] = {};
  if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) != 0) buffer[0] = '\0';
  std::string_view name(buffer);
  // The kernel keeps 15 bytes of a name; a thread that was never named
  // carries the program's short name (inherited from the main thread).
  std::string_view program(program_invocation_short_name);
  if (name.empty() || name == program.substr(0, 15)) return current_tid() == ::getpid() ? "main" : "unnamed";
  return std::string(name);
}

// Lets the writer put out the lines queued before the crash, without waiting
// for ever: the crashing thread may be the writer, or hold the queue lock.
void drain_before_crash(State& state) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::unique_lock lock(state.mutex, std::defer_lock);
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(1ms);
  }
  if (state.writer_tid.load() == current_tid()) {
    std::string rest;
    rest.swap(state.pending);
    lock.unlock();
    write_all(state.fd, rest);
    return;
  }
  const std::uint64_t target = state.queued;
  ++state.flush_waiters;
  state.lines_written.wait_until(lock, deadline, [&] { return state.written >= target; });
  --state.flush_waiters;
}

void write_crash_record(std::string_view report, const std::string& thread,
                        const std::string& backtrace) noexcept {
  State* state = g_state.load(std::memory_order_acquire);
  if (!state) return;
  try {
    std::string message = fmt::format("thread '{}' {}", thread, report);
    std::string line;
    format_record(line, Level::Error, "panic", message, Location{kLogModule, __FILE__, __LINE__},
                  {{"backtrace", backtrace}, {"thread_name", thread}}, now_ms());
    drain_before_crash(*state);
    write_all(state->fd, line);
  } catch (...) {
  }
}

void record_crash(std::string_view report) noexcept {
  try {
    const Backtrace backtrace = Backtrace::capture(1);
    write_crash_record(report, thread_name(), backtrace.to_string());
  } catch (...) {
  }
}

void on_fatal_signal(int number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  FatalSignal* signal = std::find_if(std::begin(g_fatal_signals), std::end(g_fatal_signals),
                                     [&](const FatalSignal& s) { return s.number == number; });
  switch (claim_crash()) {
    case Claim::kFirst:
      try {
        record_crash(fmt::format("received signal {}", signal->name));
      } catch (...) {
      }
      break;
    case Claim::kSameThread: break;
    case Claim::kOtherThread: wait_for_other_crash(); break;
  }
  // Hand the signal to whatever handled it before: the default action, or an
  // earlier handler. A fault repeats when the handler returns; a signal that
  // was sent (kill, raise, abort) is sent again and delivered on return.
  ::sigaction(number, &signal->previous, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(number);
  errno = saved_errno;
}

std::string terminate_report() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      return fmt::format("panicked at 'uncaught exception: {}'", e.what());
    } catch (...) {
      return "panicked at 'uncaught exception of unknown type'";
    }
  }
  return "panicked at 'std::terminate called without an active exception'";
}

[[noreturn]] void on_terminate() noexcept {
  switch (claim_crash()) {
    case Claim::kFirst:
      try {
        record_crash(terminate_report());
      } catch (...) {
      }
      break;
    case Claim::kSameThread: break;
    case Claim::kOtherThread: wait_for_other_crash(); break;
  }
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

void write(Level level, std::string_view target, std::string_view message, const Location& location,
           std::initializer_list<Field> fields) noexcept {
  if (!enabled(level)) return;
  State* state = g_state.load(std::memory_order_acquire);
  if (!state) return;
  try {
    ensure_alt_stack();
    thread_local std::string line;
    line.clear();
    format_record(line, level, target, message, location, fields, now_ms());
    bool wake;
    {
      std::lock_guard lock(state->mutex);
      state->pending += line;
      ++state->queued;
      wake = state->writer_asleep;
      state->writer_asleep = false;
    }
    if (wake) state->wake_writer.notify_one();
    if (line.capacity() > kKeptBuffer) line = std::string();
  } catch (...) {
    // Out of memory: the record is lost, the caller goes on.
  }
}

void flush() noexcept {
  State* state = g_state.load(std::memory_order_acquire);
  if (!state) return;
  try {
    std::unique_lock lock(state->mutex);
    const std::uint64_t target = state->queued;
    ++state->flush_waiters;
    state->lines_written.wait(lock, [&] { return state->written >= target; });
    --state->flush_waiters;
  } catch (...) {
  }
}

void install(int fd, Level limit, CallSite where) {
  if (g_installed.exchange(true)) {
    crash("failed to initialize the logger: a logger is already installed", where);
  }
  auto* state = new State(fd);
  try {
    std::thread(writer_main, state).detach();
  } catch (const std::system_error& e) {
    crash(fmt::format("failed to initialize the logger: {}", e.what()), where);
  }
  g_state.store(state, std::memory_order_release);
  ensure_alt_stack();
  install_crash_handlers();
  std::atexit([] { flush(); });
  detail::g_limit.store(static_cast<std::uint8_t>(limit), std::memory_order_release);
}

void install_crash_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_previous_terminate = std::set_terminate(on_terminate);
    for (FatalSignal& signal : g_fatal_signals) {
      struct sigaction action{};
      action.sa_sigaction = on_fatal_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      ::sigaction(signal.number, &action, &signal.previous);
    }
  });
}

void crash(std::string_view report, CallSite where) noexcept {
  const Claim claim = claim_crash();
  try {
    std::string text = fmt::format("panicked at '{}', {}:{}", report, where.file, where.line);
    std::string thread = thread_name();
    std::string backtrace = Backtrace::capture().to_string();
    if (claim == Claim::kFirst) write_crash_record(text, thread, backtrace);
    std::string shown = fmt::format("thread '{}' {}\n", thread, text);
    if (!backtrace.empty()) shown += fmt::format("stack backtrace:\n{}\n", backtrace);
    write_all(STDERR_FILENO, shown, false);
  } catch (...) {
    write_all(STDERR_FILENO, "crash while reporting a crash\n", false);
  }
  std::abort();
}

}  // namespace kit::log
