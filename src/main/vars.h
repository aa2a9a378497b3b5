// The start-up values that the process entry hands to the start-up sequence.
#pragma once

#include <optional>
#include <string>

#include "kit/secret.h"

namespace wispline {

struct Vars {
  std::string target;                // --target <address>
  bool bot_mirror = false;           // --bot-mirror
  std::optional<kit::Secret> key;    // WISPLINE_KEY: the bridge database passphrase
  std::optional<kit::Secret> token;  // WISPLINE_TOKEN: the Telegram bot token
  std::optional<std::string> pin;    // "Pin: " + WISPLINE_PIN
};

}  // namespace wispline
