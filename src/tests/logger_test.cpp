#include "main/logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/log.h"

namespace wispline {
namespace {

inline constexpr std::string_view kLogModule = "wispline::tests";

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory per test, shared with the children of its death tests
// (they inherit the environment and re-run the test body up to the statement).
class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    variable_ = "WISPLINE_LOGGER_TEST_DIR_";
    variable_ += testing::UnitTest::GetInstance()->current_test_info()->name();
    if (const char* inherited = std::getenv(variable_.c_str())) {
      dir_ = inherited;
      return;
    }
    std::string pattern = testing::TempDir() + "wispline_logger_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv(variable_.c_str(), pattern.c_str(), 1);
    owned_ = true;
  }
  void TearDown() override {
    if (!owned_) return;
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    ::unsetenv(variable_.c_str());
  }

  fs::path logs() const { return dir_ / "logs"; }
  fs::path current() const { return dir_ / "logs" / "current.log"; }
  fs::path previous() const { return dir_ / "logs" / "previous.log"; }

  // One run's file work, leaving `text` in its log.
  void run(const std::string& text) {
    const int fd = open_log_file(dir_.string());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }

  std::string variable_;
  fs::path dir_;
  bool owned_ = false;
};

TEST_F(LoggerTest, EachRunKeepsOnlyThePreviousLog) {
  const mode_t saved = ::umask(0);
  run("first run\n");
  ::umask(saved);
  EXPECT_TRUE(fs::is_directory(logs()));
  EXPECT_EQ(read_file(current()), "first run\n");
  EXPECT_FALSE(fs::exists(previous()));
  EXPECT_EQ(static_cast<unsigned>(fs::status(current()).permissions()), 0666u);

  const int fd = open_log_file(dir_.string());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_file(current()), "") << "the new log starts empty";
  EXPECT_EQ(read_file(previous()), "first run\n");
  ::close(fd);
  write_file(current(), "second run\n");

  run("third run\n");
  EXPECT_EQ(read_file(previous()), "second run\n");
  EXPECT_EQ(read_file(current()), "third run\n");
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(logs()), fs::directory_iterator()),
              testing::UnorderedElementsAre(current(), previous()))
      << "the first run's log is gone";
}

TEST_F(LoggerTest, CurrentLogIsEmptiedWhenItCannotBeMoved) {
  fs::create_directories(previous() / "in-the-way");  // a rename onto a non-empty directory fails
  write_file(current(), "old run\n");
  run("");
  EXPECT_EQ(read_file(current()), "");
  EXPECT_TRUE(fs::is_directory(previous()));
}

// init_logger() works in the working directory and installs the process-wide
// logger, so it runs in child processes.
TEST_F(LoggerTest, InitLoggerWritesInfoAndAboveToTheWorkingDirectory) {
  auto start = [&](const char* message) {
    if (::chdir(dir_.c_str()) != 0) std::_Exit(2);
    init_logger();
    KIT_LOG_DEBUG("Is admin connected?");
    KIT_LOG_INFO(message, {"version", "v1.0.0-alpha.3-dirty"});
    KIT_LOG_ERROR("CRITICAL FAILURE", {"error", "test"});
    std::exit(1);  // the lines still reach the file
  };
  EXPECT_EXIT(start("first"), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(start("second"), testing::ExitedWithCode(1), "");

  auto check = [](const std::string& log, const std::string& message) {
    std::istringstream in(log);
    std::string info;
    std::string error;
    std::string extra;
    ASSERT_TRUE(std::getline(in, info));
    ASSERT_TRUE(std::getline(in, error));
    EXPECT_FALSE(std::getline(in, extra)) << extra;
    EXPECT_THAT(info, testing::MatchesRegex(R"(\{"level":"INFO","message":")" + message +
                                            R"(","target":"wispline::tests","timestamp":[0-9]+,)"
                                            R"("version":"v1.0.0-alpha.3-dirty"\})"));
    EXPECT_THAT(error, testing::MatchesRegex(R"(\{"error":"test","file":"src/tests/logger_test.cpp",)"
                                             R"("level":"ERROR","line":[0-9]+,"message":"CRITICAL FAILURE",)"
                                             R"("module":"wispline::tests","target":"wispline::tests",)"
                                             R"("timestamp":[0-9]+\})"));
  };
  check(read_file(previous()), "first");
  check(read_file(current()), "second");
}

TEST_F(LoggerTest, UncreatableLogFileIsACrash) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& dir);
    const char* report;
  };
  const Case cases[] = {
      {"logs is a file", [](const fs::path& dir) { write_file(dir / "logs", ""); },
       "failed to create ./logs/current.log: Not a directory"},
      {"current.log is a directory that cannot be moved",
       [](const fs::path& dir) {
         fs::create_directories(dir / "logs" / "current.log");
         write_file(dir / "logs" / "previous.log", "");
       },
       "failed to create ./logs/current.log: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(logs(), ignored);
    c.prepare(dir_);
    EXPECT_DEATH(
        {
          if (::chdir(dir_.c_str()) != 0) std::_Exit(2);
          init_logger();
        },
        std::string("thread 'main' panicked at '") + c.report + "', src/main/logger.cpp:[0-9]+");
  }
}

}  // namespace
}  // namespace wispline
