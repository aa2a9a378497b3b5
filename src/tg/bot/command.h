// Commands to the Telegram command executor, and the sending end of its queue.
#pragma once

#include <utility>
#include <variant>

#include "kit/async/channel.h"
#include "tg/outbound_item.h"

namespace wispline::tg::bot {

struct Command {
  // Start watching this Telegram user's profile (once per user id).
  struct MonitorUser {
    OutboundUserInfo user_info;
    friend bool operator==(const MonitorUser&, const MonitorUser&) = default;
  };

  using Kind = std::variant<MonitorUser>;
  Kind kind;
};

// The sending end of the executor's unbounded queue; copies share the queue.
class BotController {
 public:
  explicit BotController(kit::async::UnboundedSender<Command> tx) : tx_(std::move(tx)) {}

  // Queues `command` without waiting. Once the executor is gone the command
  // is dropped without a report.
  void send_cmd(Command command) const { static_cast<void>(tx_.send(std::move(command))); }

 private:
  kit::async::UnboundedSender<Command> tx_;
};

}  // namespace wispline::tg::bot
