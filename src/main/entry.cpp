#include "main/entry.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/util/output.h"
#include "kit/async/runtime.h"
#include "kit/backtrace.h"
#include "kit/log.h"
#include "main/args.h"
#include "main/run.h"
#include "main/vars.h"
#include "setup/cli.h"

namespace wispline {
namespace {

constexpr std::string_view kClosingWarning =
    "\n\n[WARNING]: If bridge terminates due to an unforeseen error and there are any\n"
    "        buffered messages, they will be lost!\n";

// The processors this process may run on, as far as they can be told.
std::optional<unsigned> available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned count = std::thread::hardware_concurrency();
  if (count > 0) return count;
  return std::nullopt;
}

}  // namespace

int main_entry(int argc, char** argv) {
  // Crash reports and every error value created from now on carry a stack backtrace.
  kit::set_backtraces_enabled(true);

  const ArgList args(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
  ArgParser parser;
  auto it = args.cbegin();
  while (true) {
    auto taken = parser.try_parse_arg(it, args.cend());
    if (const auto* error = std::get_if<ArgError>(&taken)) setup::wrong_usage(*error);
    if (!std::get<bool>(taken)) break;
  }
  if (!parser.target) setup::usage();

  // Still single-threaded: the secrets leave the environment before any thread could copy it.
  EnvVars env = take_env_vars();
  Vars vars{
      .target = std::move(*parser.target),
      .bot_mirror = parser.bot_mirror,
      .key = std::move(env.key),
      .token = std::move(env.token),
      .pin = env.pin ? std::optional<std::string>(fmt::format("Pin: {}", *env.pin)) : std::nullopt,
  };

  const RuntimeSettings settings = runtime_settings(available_processors());
  std::optional<kit::async::Runtime> runtime;
  try {
    runtime.emplace(settings.workers, settings.thread_name);
  } catch (const std::exception& e) {
    kit::log::crash(fmt::format("cannot build the async runtime: {}", e.what()));
  }

  runtime->block_on(run(std::move(vars), *runtime));

  core::util::write_all(STDERR_FILENO, kClosingWarning);
  runtime->shutdown();
  return 1;
}

}  // namespace wispline
