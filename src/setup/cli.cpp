#include "setup/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/util/output.h"

namespace wispline::setup {
std::string usage_text() {
  std::string out =
      "USAGE\n"
      "./wispline --target <address> [--bot-mirror]\n"
      "\n"
      "ARGUMENTS\n"
      "\n"
      " -h, --help                  Print usage information\n"
      " -V, --version               Print version\n"
      " --target <address>          Public address of Quillnet profile to connect to\n"
      " --bot-mirror                Run in a bot mirroring mode. "
      "Wispline admin and setup bots will be disabled\n"
      "\n"
      "ENVIRONMENT\n"
      "\n";
  fmt::format_to(std::back_inserter(out),
                 "  {}        Provide DB password. "
                 "Wispline setup will skip password dialogue if this is set\n",
                 "WISPLINE_KEY");
  fmt::format_to(std::back_inserter(out),
                 "  {}      Provide Telegram token. "
                 "Wispline setup will skip TG token step if this is set\n",
                 "WISPLINE_TOKEN");
  fmt::format_to(std::back_inserter(out),
                 "  {}        Set pin to mitigate phishing attacks(displayed in admin/setup bio)\n",
                 "WISPLINE_PIN");
  return out;
}

std::string version_text() {
  return fmt::format("Wispline {}\n", kVersion) + fmt::format("Built with features: {}\n", kFeatures);
}

std::string wrong_usage_text(const ArgError& error) {
  return fmt::format("[ERROR] {}\n", error.text()) + "\n" + "Use --help to see available options\n";
}

void usage() {
  core::util::write_all(STDOUT_FILENO, usage_text());
  std::exit(0);
}

void version() {
  core::util::write_all(STDOUT_FILENO, version_text());
  std::exit(0);
}

void wrong_usage(const ArgError& error) {
  core::util::write_all(STDERR_FILENO, wrong_usage_text(error));
  std::exit(1);
}

}  // namespace wispline::setup
