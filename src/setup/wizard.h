// Obtains the bridge database key and the Telegram bot token: from the
// environment when both are given there, otherwise from the owner through a
// temporary setup bot.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "kit/async/runtime.h"
#include "kit/error.h"
#include "main/vars.h"
#include "setup/data.h"

namespace wispline::setup::wizard {

inline constexpr std::string_view kLogModule = "wispline::setup::wizard";

struct SetupOutcome {
  SetupData data;
};

boost::asio::awaitable<kit::Result<SetupOutcome>> run(Vars vars, kit::async::Runtime& runtime);

}  // namespace wispline::setup::wizard
