// What the setup has found: the target, the PIN text and the two secrets.
#pragma once

#include <optional>
#include <string>

#include "kit/secret.h"

namespace wispline::setup {

struct SetupData {
  std::string target;
  std::optional<kit::Secret> tg_token;  // the Telegram bot token
  std::optional<kit::Secret> db_key;    // the bridge database key (not the passphrase)
  std::optional<std::string> pin;
};

}  // namespace wispline::setup
