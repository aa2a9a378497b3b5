#include "tg/bot/start.h"

#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "kit/async/channel.h"
#include "tg/bot/listener.h"

namespace wispline::tg::bot {

BotController start(const boost::asio::any_io_executor& executor, const api::Bot& bot, bridge::ToQnc to_qnc,
                    BackgroundTasks tasks) {
  auto [commands_tx, commands_rx] = kit::async::unbounded<Command>();
  BotController controller(std::move(commands_tx));
  boost::asio::co_spawn(executor, command_listener(bot, std::move(commands_rx), to_qnc, std::move(tasks)),
                        boost::asio::detached);
  boost::asio::co_spawn(executor, event_listener(bot, std::move(to_qnc), controller), boost::asio::detached);
  return controller;
}

}  // namespace wispline::tg::bot
