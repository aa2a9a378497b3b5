// The start-up values from outside: the command line and the environment.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/secret.h"

namespace wispline {

// The failure of one argument.
struct ArgError {
  enum class Kind {
    NotProvided,      // `value`: the name of the missing value
    DuplicateTarget,  // a second --target
    Unrecognized,     // `value`: the argument itself
  };
  Kind kind;
  std::string value;

  static ArgError not_provided(std::string what) { return {Kind::NotProvided, std::move(what)}; }
  static ArgError duplicate_target() { return {Kind::DuplicateTarget, {}}; }
  static ArgError unrecognized(std::string arg) { return {Kind::Unrecognized, std::move(arg)}; }

  // What the wrong-usage message shows after "[ERROR] ".
  std::string text() const;

  friend bool operator==(const ArgError&, const ArgError&) = default;
};

using ArgList = std::vector<std::string>;

// The command-line reader's state.
struct ArgParser {
  std::optional<std::string> target;
  bool bot_mirror = false;

  // Takes the next argument (and the value of --target) from [it, end),
  // advancing `it`. True when an argument was taken, false when none was
  // left. -h/--help and -V/--version print and end the process here. An
  // argument that is not valid UTF-8 is unrecognized, shown with U+FFFD for
  // its ill-formed bytes.
  std::variant<bool, ArgError> try_parse_arg(ArgList::const_iterator& it, ArgList::const_iterator end);
};

// The bridge's environment variables.
struct EnvVars {
  std::optional<kit::Secret> key;    // WISPLINE_KEY
  std::optional<kit::Secret> token;  // WISPLINE_TOKEN
  std::optional<std::string> pin;    // WISPLINE_PIN, as it is
};

// Reads WISPLINE_KEY, WISPLINE_TOKEN and WISPLINE_PIN, in this order. A variable
// that is unset or not valid UTF-8 is absent; set but empty is present and
// empty. The key and the token are wiped from the environment block and
// removed from the environment, so that no child process inherits them; this
// must run before other threads exist.
EnvVars take_env_vars();

}  // namespace wispline
