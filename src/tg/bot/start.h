// The start of the Telegram side: the command executor and the listener.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include "bridge/command.h"
#include "tg/api/bot.h"
#include "tg/bot/command.h"
#include "tg/bot/executor.h"

namespace wispline::tg::bot {

// Makes the executor's queue, starts the executor task and then the listener
// task on `executor`, and gives the executor's controller for the bridge
// loop. Neither task is watched or restarted afterwards.
BotController start(const boost::asio::any_io_executor& executor, const api::Bot& bot, bridge::ToQnc to_qnc,
                    BackgroundTasks tasks);

}  // namespace wispline::tg::bot
