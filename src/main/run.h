// The start-up sequence of the bridge: logging, setup, the stores, the
// Quillnet and Telegram sides, the admin task and the bridge loop.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "kit/async/runtime.h"
#include "main/vars.h"

namespace wispline {

inline constexpr std::string_view kLogModule = "wispline";

// Runs on the main thread until the bridge stops; every return has been
// logged and written to standard error first.
boost::asio::awaitable<void> run(Vars vars, kit::async::Runtime& runtime);

}  // namespace wispline
