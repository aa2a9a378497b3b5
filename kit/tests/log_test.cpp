#include "kit/log.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/backtrace.h"

namespace {

constexpr std::string_view kLogModule = "kit::log::tests";

namespace fs = std::filesystem;
namespace json = boost::json;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line break>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> keys_of(const json::object& object) {
  std::vector<std::string> keys;
  for (const auto& member : object) keys.emplace_back(member.key());
  return keys;
}

// A string member as text; anything else shows what it is instead.
std::string str(const json::value& value) {
  if (value.is_string()) return std::string(value.get_string());
  return "<not a string: " + json::serialize(value) + ">";
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A directory shared by a test process and the children its death tests start
// (they inherit the environment); removed by the process that made it.
class TempDirEnvironment : public testing::Environment {
 public:
  static fs::path dir() {
    if (const char* existing = std::getenv("KIT_LOG_TEST_DIR")) return existing;
    std::string pattern = testing::TempDir() + "kit_log_test_XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("KIT_LOG_TEST_DIR", pattern.c_str(), 1);
    owned_ = pattern;
    return pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!owned_.empty()) fs::remove_all(owned_, ignored);
  }

 private:
  static inline fs::path owned_;
};

const auto* const g_environment = testing::AddGlobalTestEnvironment(new TempDirEnvironment);

int open_log(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
}

// The logger of this process for the tests that do not crash: installed once,
// limit Info. Each test reads only the lines its own body adds.
class LogTest : public testing::Test {
 protected:
  static const fs::path& log_path() {
    static const fs::path path = [] {
      fs::path p = TempDirEnvironment::dir() / ("shared-" + std::to_string(::getpid()) + ".log");
      int fd = open_log(p);
      if (fd < 0) std::abort();
      kit::log::install(fd, kit::log::Level::Info);
      return p;
    }();
    return path;
  }

  template <class Body>
  std::vector<std::string> lines_of(Body&& body) {
    const fs::path& path = log_path();
    kit::log::flush();
    const auto before = fs::file_size(path);
    body();
    kit::log::flush();
    return split_lines(read_file(path).substr(before));
  }

  // The one line written by `body`.
  template <class Body>
  std::string line_of(Body&& body) {
    std::vector<std::string> lines = lines_of(body);
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? std::string() : lines.front();
  }
};

TEST_F(LogTest, RecordLayoutIsExact) {
  const std::string features = R"(["backtraces", "logger"])";
  const std::int64_t before = now_ms();
  std::string line = line_of([&] {
    KIT_LOG_INFO("Starting up", {"version", "v1.0.0-alpha.3-dirty"}, {"features", features});
  });
  const std::int64_t after = now_ms();

  const std::string head =
      R"({"features":"[\"backtraces\", \"logger\"]","level":"INFO","message":"Starting up",)"
      R"("target":"kit::log::tests","timestamp":)";
  const std::string tail = R"(,"version":"v1.0.0-alpha.3-dirty"})";
  ASSERT_EQ(line.substr(0, head.size()), head);
  ASSERT_GT(line.size(), head.size() + tail.size());
  ASSERT_EQ(line.substr(line.size() - tail.size()), tail);
  const std::string timestamp = line.substr(head.size(), line.size() - head.size() - tail.size());
  ASSERT_THAT(timestamp, testing::MatchesRegex("[0-9]+"));
  EXPECT_GE(std::stoll(timestamp), before);
  EXPECT_LE(std::stoll(timestamp), after);
}

TEST_F(LogTest, CallSiteOnlyOnErrorAndWarning) {
  struct Case {
    std::string_view level;
    std::string_view target;
    bool call_site;
    int (*log)();  // logs one record, returns the line of the call
  };
  const Case cases[] = {
      {"ERROR", "wispline", true,
       [] {
         const int line = __LINE__ + 1;
         KIT_LOG_ERROR_T("wispline", "CRITICAL FAILURE", {"error", "disk full"});
         return line;
       }},
      {"WARN", "kit::log::tests", true,
       [] {
         const int line = __LINE__ + 1;
         KIT_LOG_WARN("CRITICAL FAILURE", {"error", "disk full"});
         return line;
       }},
      {"INFO", "wispline", false,
       [] {
         const int line = __LINE__ + 1;
         KIT_LOG_INFO_T("wispline", "CRITICAL FAILURE", {"error", "disk full"});
         return line;
       }},
      {"INFO", "kit::log::tests", false,
       [] {
         const int line = __LINE__ + 1;
         KIT_LOG_INFO("CRITICAL FAILURE", {"error", "disk full"});
         return line;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level) + " " + std::string(c.target));
    int line_number = 0;
    std::string line = line_of([&] { line_number = c.log(); });
    json::object record = json::parse(line).as_object();
    if (c.call_site) {
      EXPECT_THAT(keys_of(record), testing::ElementsAre("error", "file", "level", "line", "message", "module",
                                                        "target", "timestamp"));
      EXPECT_EQ(str(record["file"]), "kit/tests/log_test.cpp");
      EXPECT_EQ(record["line"], line_number);
      EXPECT_EQ(str(record["module"]), "kit::log::tests");
    } else {
      EXPECT_THAT(keys_of(record), testing::ElementsAre("error", "level", "message", "target", "timestamp"));
    }
    EXPECT_EQ(str(record["level"]), c.level);
    EXPECT_EQ(str(record["target"]), c.target);
    EXPECT_EQ(str(record["message"]), "CRITICAL FAILURE");
    EXPECT_EQ(str(record["error"]), "disk full");
  }
}

TEST_F(LogTest, FixedMembersReplaceFieldsOfTheSameName) {
  std::string line = line_of([] {
    KIT_LOG_WARN("real message", {"level", "fake"}, {"message", 1}, {"target", true}, {"file", "x.cpp"},
                 {"line", -1}, {"module", "fake::module"}, {"timestamp", 0}, {"extra", 2}, {"extra", 3});
  });
  for (const char* name : {"\"level\"", "\"message\"", "\"target\"", "\"file\"", "\"line\"", "\"module\"",
                           "\"timestamp\"", "\"extra\""}) {
    std::size_t first = line.find(name);
    EXPECT_NE(first, std::string::npos) << name;
    EXPECT_EQ(line.find(name, first + 1), std::string::npos) << name << " twice in " << line;
  }
  json::object record = json::parse(line).as_object();
  EXPECT_EQ(str(record["level"]), "WARN");
  EXPECT_EQ(str(record["message"]), "real message");
  EXPECT_EQ(str(record["target"]), "kit::log::tests");
  EXPECT_EQ(str(record["file"]), "kit/tests/log_test.cpp");
  EXPECT_EQ(str(record["module"]), "kit::log::tests");
  EXPECT_GT(record["line"].as_int64(), 0);
  EXPECT_GT(record["timestamp"].as_int64(), 0);
  EXPECT_EQ(record["extra"], 3);  // of two fields of one name, the later one
}

TEST_F(LogTest, TextsAreEscapedAsJson) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string written;  // between the quotation marks
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"quotes", R"(say "hi")", R"(say \"hi\")"},
      {"backslash", R"(C:\dir\)", R"(C:\\dir\\)"},
      {"short escapes", "\b\f\n\r\t", R"(\b\f\n\r\t)"},
      {"other controls", std::string("\x00\x01\x1f", 3), R"(\u0000\u0001\u001f)"},
      {"DEL and slash stay", "\x7f/</script>", "\x7f/</script>"},
      {"line separator stays", "a\u2028b\u2029c", "a\u2028b\u2029c"},
      {"non-ASCII stays", "h\u00e9llo \u2713 \U0001F600", "h\u00e9llo \u2713 \U0001F600"},
      {"stray continuation", "a\x80z", "a" + fffd + "z"},
      {"invalid lead", "\xff\xfe", fffd + fffd},
      {"cut two-byte", "a\xc3", "a" + fffd},
      {"cut three-byte is one", "\xe2\x82z", fffd + "z"},
      {"cut four-byte is one", "\xf0\x9f\x98", fffd},
      {"overlong", "\xc0\xaf", fffd + fffd},
      {"overlong three-byte", "\xe0\x80\xaf", fffd + fffd + fffd},
      {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"valid around invalid", "\u00e9\xff\u00e9", "\u00e9" + fffd + "\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = line_of([&] { KIT_LOG_INFO(c.text); });
    const std::string expected = "\"message\":\"" + c.written + "\",\"target\":";
    EXPECT_NE(line.find(expected), std::string::npos) << line;
  }
  // Field names are escaped like any text.
  std::string line = line_of([] { KIT_LOG_INFO("m", {"we\"ird\n", 1}); });
  EXPECT_EQ(line.substr(0, 14), R"({"level":"INFO)");
  EXPECT_NE(line.find(R"("we\"ird\n":1})"), std::string::npos) << line;
}

TEST_F(LogTest, NumbersAndTruthValues) {
  struct Case {
    std::string_view name;
    kit::log::Value value;
    std::string written;
  };
  const kit::log::DebugText debug{"Error { code: 5 }"};
  const Case cases[] = {
      {"int", -5, "-5"},
      {"int64 min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {"uint64 max", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {"unsigned char is a number", static_cast<unsigned char>(200), "200"},
      {"true", true, "true"},
      {"false", false, "false"},
      {"double", 0.1, "0.1"},
      {"whole double", 2.0, "2.0"},
      {"negative zero", -0.0, "-0.0"},
      {"large double", 1e300, "1e+300"},
      {"small double", 1.5e-7, "1.5e-07"},
      {"float widened", 0.5f, "0.5"},
      {"NaN", std::nan(""), "null"},
      {"infinity", -std::numeric_limits<double>::infinity(), "null"},
      {"debug text", debug, R"("Error { code: 5 }")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = line_of([&] { KIT_LOG_INFO("m", {"value", c.value}); });
    const std::string tail = ",\"value\":" + c.written + "}";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    EXPECT_NO_THROW(json::parse(line)) << line;
  }
}

TEST_F(LogTest, DebugAndTraceNeverReachTheFile) {
  int evaluated = 0;
  auto count = [&] { return ++evaluated; };
  std::vector<std::string> lines = lines_of([&] {
    KIT_LOG_DEBUG("Is admin connected?", {"n", count()});
    KIT_LOG_TRACE("trace", {"n", count()});
    KIT_LOG_DEBUG_T("wispline", "Is admin connected?", {"n", count()});
    KIT_LOG_INFO("kept", {"n", count()});
  });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"message\":\"kept\""), std::string::npos) << lines[0];
  EXPECT_EQ(evaluated, 1) << "fields of dropped records are not even evaluated";
  EXPECT_FALSE(kit::log::enabled(kit::log::Level::Debug));
  EXPECT_TRUE(kit::log::enabled(kit::log::Level::Info));
}

TEST_F(LogTest, ConcurrentWritersKeepCallOrderAndWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 5000;
  // Long enough that a torn write would show; with escapes to format.
  const std::string payload = std::string(300, 'x') + "\"\\\n" + std::string(300, 'y');
  std::vector<std::string> lines = lines_of([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int seq = 0; seq < kPerThread; ++seq) {
          KIT_LOG_INFO("tick", {"thread", t}, {"seq", seq}, {"payload", payload});
        }
      });
    }
    for (auto& thread : threads) thread.join();
  });
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPerThread));
  std::vector<std::int64_t> next(kThreads, 0);
  for (const std::string& line : lines) {
    json::object record = json::parse(line).as_object();
    const auto thread = record["thread"].as_int64();
    ASSERT_GE(thread, 0);
    ASSERT_LT(thread, kThreads);
    ASSERT_EQ(record["seq"].as_int64(), next[thread]) << "thread " << thread;
    ASSERT_EQ(record["payload"].as_string(), payload);
    ++next[thread];
  }
}

// ---------------------------------------------------------------- crashes

// The death tests run in a fresh process each, so each installs its own logger.
void start_logger(const fs::path& path) {
  kit::set_backtraces_enabled(true);
  int fd = open_log(path);
  if (fd < 0) std::abort();
  kit::log::install(fd, kit::log::Level::Info);
  KIT_LOG_INFO("before crash");
}

TEST(LogInstallDeathTest, SecondInstallationIsACrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path path = TempDirEnvironment::dir() / "second-install.log";
  EXPECT_DEATH(
      {
        start_logger(path);
        kit::log::install(open_log(TempDirEnvironment::dir() / "other.log"), kit::log::Level::Info);
      },
      "thread 'main' panicked at 'failed to initialize the logger: a logger is already installed', "
      "kit/tests/log_test.cpp:[0-9]+");
  // The first logger records the crash too.
  std::vector<std::string> lines = split_lines(read_file(path));
  ASSERT_EQ(lines.size(), 2u);
  json::object record = json::parse(lines[1]).as_object();
  EXPECT_EQ(str(record["target"]), "panic");
  EXPECT_THAT(str(record["message"]),
              testing::StartsWith("thread 'main' panicked at 'failed to initialize the logger: "));
}

struct CrashCase {
  std::string name;
  void (*crash)();
  std::string thread_name;
  std::string message;  // a regular expression
};

void fault() {
  volatile std::uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

void raise_in_named_thread() {
  std::thread([] {
    ::pthread_setname_np(::pthread_self(), "worker-7");
    ::raise(SIGBUS);
  }).join();
}

void throw_in_unnamed_thread() {
  std::thread([] { throw std::runtime_error("boom"); }).join();
}

void terminate_without_exception() { std::terminate(); }

void crash_with_report() { kit::log::crash("gave up"); }

void call_abort() { std::abort(); }

class LogCrashDeathTest : public testing::TestWithParam<CrashCase> {};

TEST_P(LogCrashDeathTest, WritesOneCrashRecordAfterQueuedLines) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const CrashCase& c = GetParam();
  const fs::path path = TempDirEnvironment::dir() / (c.name + ".log");
  EXPECT_DEATH(
      {
        start_logger(path);
        c.crash();
      },
      "");
  std::vector<std::string> lines = split_lines(read_file(path));
  ASSERT_EQ(lines.size(), 2u) << read_file(path);
  EXPECT_EQ(str(json::parse(lines[0]).as_object()["message"]), "before crash");
  json::object record = json::parse(lines[1]).as_object();
  EXPECT_THAT(keys_of(record), testing::ElementsAre("backtrace", "file", "level", "line", "message", "module",
                                                    "target", "thread_name", "timestamp"));
  EXPECT_EQ(str(record["level"]), "ERROR");
  EXPECT_EQ(str(record["target"]), "panic");
  EXPECT_EQ(str(record["thread_name"]), c.thread_name);
  EXPECT_THAT(str(record["message"]), testing::MatchesRegex(c.message));
  EXPECT_THAT(str(record["backtrace"]), testing::StartsWith("   0: "));
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, LogCrashDeathTest,
    testing::Values(
        CrashCase{"fault", fault, "main", "thread 'main' received signal SIGSEGV"},
        CrashCase{"signal_in_named_thread", raise_in_named_thread, "worker-7",
                  "thread 'worker-7' received signal SIGBUS"},
        CrashCase{"uncaught_exception", throw_in_unnamed_thread, "unnamed",
                  "thread 'unnamed' panicked at 'uncaught exception: boom'"},
        CrashCase{"terminate", terminate_without_exception, "main",
                  "thread 'main' panicked at 'std::terminate called without an active exception'"},
        CrashCase{"crash_report", crash_with_report, "main",
                  "thread 'main' panicked at 'gave up', kit/tests/log_test.cpp:[0-9]+"},
        CrashCase{"abort", call_abort, "main", "thread 'main' received signal SIGABRT"}),
    [](const testing::TestParamInfo<CrashCase>& param) { return param.param.name; });

// The log goes into a FIFO that this process reads only after a pause, so the
// writer is still stuck on the full pipe when the crash comes; the crash
// record must wait for the queued lines instead of cutting in.
TEST(LogSlowSinkDeathTest, CrashRecordComesAfterEveryQueuedLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kLines = 3000;
  const fs::path fifo = TempDirEnvironment::dir() / "slow.fifo";
  const char* parent = std::getenv("KIT_LOG_TEST_FIFO_PARENT");
  const bool in_child = parent != nullptr && std::stol(parent) != ::getpid();
  std::string received;
  std::thread reader;
  if (!in_child) {
    ::setenv("KIT_LOG_TEST_FIFO_PARENT", std::to_string(::getpid()).c_str(), 1);
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    reader = std::thread([&] {
      int fd = ::open(fifo.c_str(), O_RDONLY);
      if (fd < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      char buffer[65536];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
  }
  EXPECT_DEATH(
      {
        kit::set_backtraces_enabled(true);
        kit::log::install(::open(fifo.c_str(), O_WRONLY), kit::log::Level::Info);
        const std::string pad(200, 'p');
        // The first half fills the pipe and stalls the writer; the second
        // half is still in the queue when the crash comes.
        for (int seq = 0; seq < kLines / 2; ++seq) KIT_LOG_INFO("queued", {"seq", seq}, {"pad", pad});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int seq = kLines / 2; seq < kLines; ++seq) KIT_LOG_INFO("queued", {"seq", seq}, {"pad", pad});
        kit::log::crash("after the queue");
      },
      "after the queue");
  // Frees the reader should the child never have opened the FIFO.
  int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) ::close(unblock);
  reader.join();

  std::vector<std::string> lines = split_lines(received);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines + 1));
  for (int seq = 0; seq < kLines; ++seq) {
    ASSERT_EQ(json::parse(lines[static_cast<std::size_t>(seq)]).as_object()["seq"], seq);
  }
  json::object record = json::parse(lines.back()).as_object();
  EXPECT_EQ(str(record["target"]), "panic");
  EXPECT_THAT(str(record["message"]), testing::StartsWith("thread 'main' panicked at 'after the queue'"));
}

TEST(LogCrashReportDeathTest, ShowsReportOnStandardErrorWithoutLogger) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(kit::log::crash("failed to create ./logs/current.log: Permission denied"),
               "thread 'main' panicked at 'failed to create ./logs/current.log: Permission denied', "
               "kit/tests/log_test.cpp:[0-9]+");
}

}  // namespace
