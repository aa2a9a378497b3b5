#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "main/args.h"
#include "tests/process.h"
#include "main/entry.h"
#include "setup/cli.h"

namespace wispline {
namespace {

using testing::Outcome;
using testing::TempDir;
using testing::child_env;
using testing::run_process;
using testing::wispline_binary;

using namespace std::chrono_literals;

const std::string kUsage =
    "USAGE\n"
    "./wispline --target <address> [--bot-mirror]\n"
    "\n"
    "ARGUMENTS\n"
    "\n"
    " -h, --help                  Print usage information\n"
    " -V, --version               Print version\n"
    " --target <address>          Public address of Quillnet profile to connect to\n"
    " --bot-mirror                Run in a bot mirroring mode. Wispline admin and setup bots will be "
    "disabled\n"
    "\n"
    "ENVIRONMENT\n"
    "\n"
    "  WISPLINE_KEY        Provide DB password. Wispline setup will skip password dialogue if this is set\n"
    "  WISPLINE_TOKEN      Provide Telegram token. Wispline setup will skip TG token step if this is set\n"
    "  WISPLINE_PIN        Set pin to mitigate phishing attacks(displayed in admin/setup bio)\n";

const std::string kVersion =
    "Wispline v1.0.0-alpha.3-dirty\n"
    "Built with features: [\"backtraces\", \"logger\"]\n";

std::string wrong(std::string_view error) {
  return "[ERROR] " + std::string(error) + "\n\nUse --help to see available options\n";
}

const std::string kClosingWarning =
    "\n\n[WARNING]: If bridge terminates due to an unforeseen error and there are any\n"
    "        buffered messages, they will be lost!\n";

TEST(CliTexts, AreExact) {
  EXPECT_EQ(setup::usage_text(), kUsage);
  EXPECT_EQ(setup::version_text(), kVersion);
  EXPECT_EQ(setup::wrong_usage_text(ArgError::not_provided("--target <address>")),
            wrong("--target <address> not provided"));
  EXPECT_EQ(setup::wrong_usage_text(ArgError::duplicate_target()),
            wrong("--target address cannot be specified multiple times"));
  EXPECT_EQ(setup::wrong_usage_text(ArgError::unrecognized("--foo")), wrong("Unrecognized argument: --foo"));
  EXPECT_EQ(setup::wrong_usage_text(ArgError::unrecognized("")), wrong("Unrecognized argument: "));
}

// Reads all arguments as the process entry does; -h and -V are left to the
// process tests, since they end the process.
std::variant<ArgParser, ArgError> parse(const ArgList& args) {
  ArgParser parser;
  auto it = args.cbegin();
  while (true) {
    auto taken = parser.try_parse_arg(it, args.cend());
    if (auto* error = std::get_if<ArgError>(&taken)) return *error;
    if (!std::get<bool>(taken)) return parser;
  }
}

TEST(ArgParser, ReadsTheArgumentGrammar) {
  struct Parsed {
    std::optional<std::string> target;
    bool bot_mirror;
  };
  const struct {
    ArgList args;
    std::variant<Parsed, ArgError> expected;
  } cases[] = {
      {{}, Parsed{std::nullopt, false}},
      {{"--bot-mirror"}, Parsed{std::nullopt, true}},
      {{"--bot-mirror", "--target", "addr", "--bot-mirror"}, Parsed{"addr", true}},
      {{"--target", "--bot-mirror"}, Parsed{"--bot-mirror", false}},
      {{"--target", ""}, Parsed{"", false}},
      {{"--target", "-h"}, Parsed{"-h", false}},
      {{"--target", "caf\u00E9"}, Parsed{"caf\u00E9", false}},
      {{"--target", "addr", "--target", "addr"}, ArgError::duplicate_target()},
      {{"--target", "a", "--target", "b"}, ArgError::duplicate_target()},
      {{"--target"}, ArgError::not_provided("--target <address>")},
      {{"--bot-mirror", "--target"}, ArgError::not_provided("--target <address>")},
      {{"--target", "addr", "--target"}, ArgError::not_provided("--target <address>")},
      {{"--foo", "--target"}, ArgError::unrecognized("--foo")},
      {{""}, ArgError::unrecognized("")},
      {{"--target=x"}, ArgError::unrecognized("--target=x")},
      {{"-hV"}, ArgError::unrecognized("-hV")},
      {{"--HELP"}, ArgError::unrecognized("--HELP")},
      {{"-b"}, ArgError::unrecognized("-b")},
      {{"addr"}, ArgError::unrecognized("addr")},
      {{" --bot-mirror"}, ArgError::unrecognized(" --bot-mirror")},
      // Not UTF-8: unrecognized, shown with U+FFFD for the ill-formed bytes.
      {{"\xff"}, ArgError::unrecognized("\uFFFD")},
      {{"--target", "a\xff" "b"}, ArgError::unrecognized("a\uFFFD" "b")},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.args);
    std::string shown;
    for (const auto& arg : c.args) shown += "[" + arg + "]";
    if (const auto* expected = std::get_if<Parsed>(&c.expected)) {
      const auto* parser = std::get_if<ArgParser>(&result);
      ASSERT_NE(parser, nullptr) << shown << ": " << std::get<ArgError>(result).text();
      EXPECT_EQ(parser->target, expected->target) << shown;
      EXPECT_EQ(parser->bot_mirror, expected->bot_mirror) << shown;
    } else {
      const auto* error = std::get_if<ArgError>(&result);
      ASSERT_NE(error, nullptr) << shown;
      EXPECT_EQ(*error, std::get<ArgError>(c.expected)) << shown << ": " << error->text();
    }
  }
}

TEST(ArgParser, TakesOneArgumentOrTargetWithItsValue) {
  const ArgList args{"--target", "addr", "--bot-mirror"};
  ArgParser parser;
  auto it = args.cbegin();
  EXPECT_EQ(parser.try_parse_arg(it, args.cend()), (std::variant<bool, ArgError>(true)));
  EXPECT_EQ(it, args.cbegin() + 2);
  EXPECT_EQ(parser.try_parse_arg(it, args.cend()), (std::variant<bool, ArgError>(true)));
  EXPECT_EQ(it, args.cend());
  EXPECT_EQ(parser.try_parse_arg(it, args.cend()), (std::variant<bool, ArgError>(false)));
  EXPECT_EQ(it, args.cend());
}

TEST(RuntimeSettings, CapsWorkersAtFourAndNamesThreadsWhenProcessorsAreKnown) {
  const struct {
    std::optional<unsigned> processors;
    std::optional<std::size_t> workers;
    std::string name;
  } cases[] = {
      {std::nullopt, std::nullopt, ""},
      {1, 1, "wispline-reactor"},
      {2, 2, "wispline-reactor"},
      {4, 4, "wispline-reactor"},
      {5, 4, "wispline-reactor"},
      {16, 4, "wispline-reactor"},
  };
  for (const auto& c : cases) {
    const RuntimeSettings settings = runtime_settings(c.processors);
    EXPECT_EQ(settings.workers, c.workers) << c.processors.value_or(0);
    EXPECT_EQ(settings.thread_name, c.name) << c.processors.value_or(0);
  }
}

// Sets or unsets one environment variable for the length of a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

std::optional<std::string> shown(const std::optional<kit::Secret>& secret) {
  if (!secret) return std::nullopt;
  return std::string(secret->view());
}

TEST(TakeEnvVars, ReadsValuesAsTheyAre) {
  const struct {
    std::optional<std::string> value;
    std::optional<std::string> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", ""},
      {"  spaced value\t", "  spaced value\t"},
      {"p\u00E4ss", "p\u00E4ss"},
      {"bad\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string label = c.value.value_or("<unset>");
    ScopedEnv key("WISPLINE_KEY", c.value);
    ScopedEnv token("WISPLINE_TOKEN", c.value);
    ScopedEnv pin("WISPLINE_PIN", c.value);
    const EnvVars vars = take_env_vars();
    EXPECT_EQ(shown(vars.key), c.expected) << label;
    EXPECT_EQ(shown(vars.token), c.expected) << label;
    EXPECT_EQ(vars.pin, c.expected) << label;
    // The secrets are gone from the environment, also when unusable.
    EXPECT_EQ(std::getenv("WISPLINE_KEY"), nullptr) << label;
    EXPECT_EQ(std::getenv("WISPLINE_TOKEN"), nullptr) << label;
  }
}

TEST(WisplineProcess, ArgumentsBeforeTheStart) {
  const std::string binary = wispline_binary();
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary << " is not built";
  const std::string unrecognized_replacement = wrong("Unrecognized argument: \uFFFD");
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {{}, kUsage, "", 0},
      {{"--bot-mirror"}, kUsage, "", 0},
      {{"-h"}, kUsage, "", 0},
      {{"--help"}, kUsage, "", 0},
      {{"-h", "--foo"}, kUsage, "", 0},
      {{"--bot-mirror", "--help", "--target"}, kUsage, "", 0},
      {{"--target", "addr", "--target", "addr"}, "",
       wrong("--target address cannot be specified multiple times"), 1},
      {{"--target"}, "", wrong("--target <address> not provided"), 1},
      {{"--foo", "-h"}, "", wrong("Unrecognized argument: --foo"), 1},
      {{""}, "", wrong("Unrecognized argument: "), 1},
      {{"--target=x"}, "", wrong("Unrecognized argument: --target=x"), 1},
      {{"-V"}, kVersion, "", 0},
      {{"--version"}, kVersion, "", 0},
      {{"--bot-mirror", "-V", "--foo"}, kVersion, "", 0},
      {{"--target", "addr", "--version", "--target"}, kVersion, "", 0},
      {{"--foo", "-V"}, "", wrong("Unrecognized argument: --foo"), 1},
      {{"\xff"}, "", unrecognized_replacement, 1},
      {{"--target", "\xff"}, "", unrecognized_replacement, 1},
      {{"-V", "\xff"}, kVersion, "", 0},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) shown += "[" + arg + "]";
    TempDir cwd;
    const Outcome outcome = run_process(binary, c.args, child_env({}), cwd.path(), 30s);
    EXPECT_EQ(outcome.out, c.out) << shown;
    EXPECT_EQ(outcome.err, c.err) << shown;
    EXPECT_EQ(outcome.status, c.status) << shown;
    // Nothing was started: no files.
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << shown;
  }
}

TEST(WisplineProcess, TargetThatLooksLikeAnOptionStartsTheBridge) {
  const std::string binary = wispline_binary();
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary << " is not built";
  TempDir cwd;
  const Outcome outcome = run_process(binary, {"--target", "--bot-mirror"},
                                      child_env({"HOME=" + cwd.path().string()}), cwd.path(), 20s);
  EXPECT_EQ(outcome.out.find("USAGE"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err.find("Use --help"), std::string::npos) << outcome.err;
  // It may still be starting when the time is up; if it has ended, it ended like every run does.
  if (!outcome.timed_out) {
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with(kClosingWarning)) << outcome.err;
  }
}

// --- The secrets and the process environment ---------------------------------

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

constexpr const char* kChildMarker = "WISPLINE_CLI_TEST_CHILD";
constexpr const char* kKeyValue = "key-7f3a9c-passphrase";
constexpr const char* kTokenValue = "123456:token-b81e-value";

// The environment block that the kernel shows for the process (and that a
// child would inherit) only exists in a freshly started process, so the test
// starts this test binary again with the variables set and checks there.
TEST(TakeEnvVars, SecretsLeaveTheProcessEnvironment) {
  if (std::getenv(kChildMarker) != nullptr) {
    const std::string before = read_file("/proc/self/environ");
    ASSERT_NE(before.find(kKeyValue), std::string::npos);
    ASSERT_NE(before.find(kTokenValue), std::string::npos);

    const EnvVars vars = take_env_vars();
    EXPECT_EQ(shown(vars.key), kKeyValue);
    EXPECT_EQ(shown(vars.token), kTokenValue);
    EXPECT_EQ(vars.pin, "0000");
    EXPECT_EQ(std::getenv("WISPLINE_KEY"), nullptr);
    EXPECT_EQ(std::getenv("WISPLINE_TOKEN"), nullptr);
    const std::string after = read_file("/proc/self/environ");
    EXPECT_EQ(after.find(kKeyValue), std::string::npos);
    EXPECT_EQ(after.find(kTokenValue), std::string::npos);
    EXPECT_NE(after.find("WISPLINE_PIN=0000"), std::string::npos);
    return;
  }
  TempDir cwd;
  const Outcome outcome = run_process(
      "/proc/self/exe", {"--gtest_filter=TakeEnvVars.SecretsLeaveTheProcessEnvironment"},
      child_env({std::string(kChildMarker) + "=1", std::string("WISPLINE_KEY=") + kKeyValue,
                 std::string("WISPLINE_TOKEN=") + kTokenValue, "WISPLINE_PIN=0000"}),
      cwd.path(), 60s);
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("[  PASSED  ] 1 test."), std::string::npos) << outcome.out;
}

}  // namespace
}  // namespace wispline
