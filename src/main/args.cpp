#include "main/args.h"

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "kit/utf8.h"
#include "setup/cli.h"

namespace wispline {

namespace utf8 = kit::utf8;

std::string ArgError::text() const {
  switch (kind) {
    case Kind::NotProvided: return fmt::format("{} not provided", value);
    case Kind::DuplicateTarget: return "--target address cannot be specified multiple times";
    case Kind::Unrecognized: return fmt::format("Unrecognized argument: {}", value);
  }
  return {};
}

std::variant<bool, ArgError> ArgParser::try_parse_arg(ArgList::const_iterator& it,
                                                      ArgList::const_iterator end) {
  if (it == end) return false;
  const std::string& arg = *it++;
  if (!utf8::is_valid(arg)) return ArgError::unrecognized(utf8::to_valid_lossy(arg));
  if (arg == "-h" || arg == "--help") setup::usage();
  if (arg == "-V" || arg == "--version") setup::version();
  if (arg == "--bot-mirror") {
    bot_mirror = true;
    return true;
  }
  if (arg != "--target") return ArgError::unrecognized(arg);
  if (it == end) return ArgError::not_provided("--target <address>");
  const std::string& address = *it++;
  if (!utf8::is_valid(address)) return ArgError::unrecognized(utf8::to_valid_lossy(address));
  if (target) return ArgError::duplicate_target();
  target = address;
  return true;
}

namespace {

std::optional<std::string> read_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

// Copies a secret variable out of the environment, then zeroes its bytes in
// place (the block a child process or /proc/<pid>/environ would show) and
// removes it.
std::optional<kit::Secret> take_secret_var(const char* name) {
  char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::size_t size = std::strlen(value);
  std::optional<kit::Secret> secret;
  if (utf8::is_valid({value, size})) secret.emplace(std::string_view(value, size));
  kit::wipe(value, size);
  unsetenv(name);
  return secret;
}

}  // namespace

EnvVars take_env_vars() {
  EnvVars vars;
  vars.key = take_secret_var("WISPLINE_KEY");
  vars.token = take_secret_var("WISPLINE_TOKEN");
  vars.pin = read_var("WISPLINE_PIN");
  return vars;
}

}  // namespace wispline
