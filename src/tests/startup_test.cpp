// The start of the wispline program as a user sees it: standard error, the
// exit status, the log file and the directories it leaves behind.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "tests/botapi_standin/standin.h"
#include "tests/process.h"

namespace wispline {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing::Outcome;
using testing::TempDir;
using namespace std::chrono_literals;

const std::string kClosingWarning =
    "\n\n[WARNING]: If bridge terminates due to an unforeseen error and there are any\n"
    "        buffered messages, they will be lost!\n";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<json::object> log_records(const fs::path& path) {
  std::vector<json::object> records;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) records.push_back(json::parse(line).as_object());
  return records;
}

Outcome start(const TempDir& cwd, std::vector<std::string> args, std::vector<std::string> env = {}) {
  return testing::run_process(testing::wispline_binary(), args, testing::child_env(std::move(env)), cwd.path(),
                              60s);
}

// The error text the start ends with: "[ERROR]: " and the error's debug form
// (whose backtrace follows "Stack backtrace:"), then the closing warning.
void expect_fatal_end(const Outcome& outcome, const std::string& error_head) {
  ASSERT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  const std::string head = "[ERROR]: " + error_head + "\n\nStack backtrace:\n";
  EXPECT_EQ(outcome.err.substr(0, head.size()), head) << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with(kClosingWarning)) << outcome.err;
}

TEST(Startup, WithoutSecretsTheWizardNeedsTheSetupCore) {
  TempDir cwd;
  fs::create_directory(cwd.path() / "setup");
  std::ofstream(cwd.path() / "setup" / "stale.db") << "left by an earlier run";

  const Outcome outcome = start(cwd, {"--target", "addr"}, {"WISPLINE_PIN=1234"});
  expect_fatal_end(outcome,
                   "Wispline cannot init Quillnet-Chat for the setup bot\n\nCaused by:\n"
                   "    the chat core is not part of this build yet");

  // The setup core's home was emptied and made afresh.
  EXPECT_TRUE(fs::is_directory(cwd.path() / "setup"));
  EXPECT_TRUE(fs::is_empty(cwd.path() / "setup"));

  const auto records = log_records(cwd.path() / "logs" / "current.log");
  ASSERT_EQ(records.size(), 3u) << read_file(cwd.path() / "logs" / "current.log");
  const json::object& starting = records[0];
  EXPECT_EQ(starting.at("message"), "Starting up");
  EXPECT_EQ(starting.at("level"), "INFO");
  EXPECT_EQ(starting.at("target"), "wispline::setup::wizard");
  EXPECT_EQ(starting.at("version"), "v1.0.0-alpha.3-dirty");
  EXPECT_EQ(starting.at("features"), "[\"backtraces\", \"logger\"]");
  EXPECT_FALSE(starting.contains("file"));
  EXPECT_EQ(records[1].at("message"), "Initializing FFI CLIENT");
  EXPECT_EQ(records[1].at("target"), "wispline::setup::wizard");

  const json::object& failure = records[2];
  EXPECT_EQ(failure.at("message"), "CRITICAL FAILURE");
  EXPECT_EQ(failure.at("level"), "ERROR");
  EXPECT_EQ(failure.at("target"), "wispline");
  EXPECT_EQ(failure.at("module"), "wispline");
  EXPECT_TRUE(failure.at("line").is_int64());
  EXPECT_EQ(failure.at("file"), "src/main/run.cpp");
  // The log holds the same debug form as standard error.
  const std::string error(failure.at("error").as_string());
  EXPECT_EQ(outcome.err, "[ERROR]: " + error + "\n" + kClosingWarning);
}

TEST(Startup, SetupRefusalsEndTheStart) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string error;
  } cases[] = {
      {{"--target", "addr", "--bot-mirror"}, {}, "WISPLINE_KEY must be set in a bot mirroing mode"},
      {{"--target", "addr", "--bot-mirror"}, {"WISPLINE_TOKEN=123:abc"}, "WISPLINE_KEY must be set in a bot mirroing mode"},
      // An empty passphrase would leave the databases unencrypted.
      {{"--target", "addr"}, {"WISPLINE_KEY="},
       "WISPLINE_KEY is set but empty: the bridge refuses to keep its databases unencrypted"},
      {{"--target", "addr", "--bot-mirror"}, {"WISPLINE_KEY=", "WISPLINE_TOKEN=123:abc"},
       "WISPLINE_KEY is set but empty: the bridge refuses to keep its databases unencrypted"},
  };
  for (const auto& c : cases) {
    TempDir cwd;
    const Outcome outcome = start(cwd, c.args, c.env);
    SCOPED_TRACE(c.error);
    expect_fatal_end(outcome, c.error);
    // Refused before the wizard: no setup core was prepared.
    EXPECT_FALSE(fs::exists(cwd.path() / "setup"));
    const auto records = log_records(cwd.path() / "logs" / "current.log");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].at("message"), "CRITICAL FAILURE");
  }
}

TEST(Startup, SecretsNeverReachTheLogOrStandardError) {
  TempDir cwd;
  const Outcome outcome =
      start(cwd, {"--target", "addr"}, {"WISPLINE_KEY=pass-9d1e7c", "WISPLINE_TOKEN=42:tok-51b0aa"});
  ASSERT_EQ(outcome.status, 1);
  const std::string log = read_file(cwd.path() / "logs" / "current.log");
  for (const std::string& text : {outcome.out, outcome.err, log}) {
    EXPECT_EQ(text.find("pass-9d1e7c"), std::string::npos) << text;
    EXPECT_EQ(text.find("tok-51b0aa"), std::string::npos) << text;
  }
}

// With the token in the environment and no passphrase, the token is checked
// with getMe at the Bot API address of WISPLINE_TG_API_URL before the wizard.
TEST(Startup, TheTokenIsCheckedWithTheBotApi) {
  tests::botapi::BotApiStandin api("42:tok-right");
  {
    TempDir cwd;
    const Outcome outcome =
        start(cwd, {"--target", "addr"}, {"WISPLINE_TOKEN=42:tok-right", "WISPLINE_TG_API_URL=" + api.url()});
    // Accepted: the start goes on to the wizard's setup core.
    expect_fatal_end(outcome,
                     "Wispline cannot init Quillnet-Chat for the setup bot\n\nCaused by:\n"
                     "    the chat core is not part of this build yet");
    EXPECT_EQ(api.methods(), std::vector<std::string>{"getMe"});
  }
  {
    TempDir cwd;
    const Outcome outcome =
        start(cwd, {"--target", "addr"}, {"WISPLINE_TOKEN=42:tok-wrong", "WISPLINE_TG_API_URL=" + api.url()});
    // Refused: the start ends with Telegram's answer, and the token shows nowhere.
    expect_fatal_end(outcome, "Unauthorized");
    EXPECT_FALSE(fs::exists(cwd.path() / "setup"));
    const std::string log = read_file(cwd.path() / "logs" / "current.log");
    for (const std::string& text : {outcome.err, log}) EXPECT_EQ(text.find("tok-wrong"), std::string::npos) << text;
    EXPECT_EQ(api.methods(), (std::vector<std::string>{"getMe", "getMe"}));
  }
}

TEST(Startup, EachRunKeepsThePreviousLog) {
  TempDir cwd;
  const fs::path logs = cwd.path() / "logs";
  start(cwd, {"--target", "first"});
  EXPECT_TRUE(fs::exists(logs / "current.log"));
  EXPECT_FALSE(fs::exists(logs / "previous.log"));
  const std::string first = read_file(logs / "current.log");

  start(cwd, {"--target", "second", "--bot-mirror"});
  EXPECT_EQ(read_file(logs / "previous.log"), first);
  const std::string second = read_file(logs / "current.log");
  EXPECT_NE(second.find("bot mirroing mode"), std::string::npos);

  start(cwd, {"--target", "third"});
  EXPECT_EQ(read_file(logs / "previous.log"), second);
}

TEST(Startup, UnwritableLogDirectoryStopsWithAClearError) {
  TempDir cwd;
  std::ofstream(cwd.path() / "logs") << "a file where the log directory belongs";
  const Outcome outcome = start(cwd, {"--target", "addr"});
  ASSERT_FALSE(outcome.timed_out);
  EXPECT_NE(outcome.status, std::optional<int>(0));
  EXPECT_NE(outcome.err.find("./logs/current.log"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("Not a directory"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace wispline
