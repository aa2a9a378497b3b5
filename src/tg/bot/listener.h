// The Telegram listener: long-polls getUpdates and hands each update to the
// handler of its kind, one worker per chat so that the updates of one chat
// are handled one at a time in Telegram's order while chats run side by side.
//
// Handler chain, by update kind (the kinds asked for in `allowed_updates`):
//   "message", "edited_message"  bridge_message(message, ToQnc, BotController)
//   "message_reaction"           bridge_reaction(ToQnc, reaction change)
//   "my_chat_member"             blacklist(bot, member change, ToQnc)
//   any other                    ignore_event(update)
//
// Start: getWebhookInfo; deleteWebhook ({}) when a webhook URL is set; getMe,
// whose failure ends the task with "Couldn't prepare dispatching context: "
// and the error on standard error. Then polling without end: `offset` 0 at
// first and the last update_id of a batch plus 1 afterwards, `timeout` 10,
// `allowed_updates` in the first request only. After a failed getUpdates the
// listener waits 2^min(n, 6) seconds, n being the failures in a row before
// this one, or the `retry_after` Telegram gives (which also resets n).
//
// Telegram's input is untrusted: an update that does not read is logged with
// its JSON and skipped, and no update stops the listener.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "bridge/command.h"
#include "kit/error.h"
#include "kit/json/value.h"
#include "tg/api/bot.h"
#include "tg/api/message.h"
#include "tg/bot/command.h"

namespace wispline::tg::bot {

inline constexpr std::string_view kLogModule = "wispline::tg::bot";

// The update kinds the handler chain takes.
inline constexpr std::array<std::string_view, 4> kAllowedUpdates = {"message", "edited_message", "message_reaction",
                                                                    "my_chat_member"};
// The long-poll wait of getUpdates, in seconds.
inline constexpr std::int64_t kPollTimeout = 10;
// Updates of one chat waiting to be handled; polling waits while a chat has this many.
inline constexpr std::size_t kChatQueueLimit = 64;

// What a handler ends with: success, or the failure of a Bot API request,
// which the worker logs ("Error: " and the error) before the next update.
using HandlerResult = kit::Result<void>;

struct ListenerOptions {
  api::Sleeper sleep{};  // the back-off wait; empty: a real timer
};

// Runs the listener. Returns only when it cannot start (getMe failed).
boost::asio::awaitable<void> event_listener(api::Bot bot, bridge::ToQnc to_qnc, BotController controller,
                                            ListenerOptions options = {});

// A new or edited message: a message a user wrote in a private chat goes to
// the bridge loop as a `Message` item, after the executor was asked to watch
// the sender (MonitorUser). A refused content goes as its warning item alone.
boost::asio::awaitable<HandlerResult> bridge_message(api::Message message, bridge::ToQnc to_qnc,
                                                     BotController controller);
// A reaction change: the items and the delete request of its steps, in order;
// a change that cannot be bridged is logged as a warning and sends nothing.
boost::asio::awaitable<HandlerResult> bridge_reaction(bridge::ToQnc to_qnc, api::MessageReactionUpdated update);
// A change of the bot's membership: "kicked" blocks the chat's contact,
// "member" unblocks it, any other status is logged as a warning and the bot
// leaves the chat (the answer of leaveChat is not looked at).
boost::asio::awaitable<HandlerResult> blacklist(api::Bot bot, api::ChatMemberUpdated update, bridge::ToQnc to_qnc);
// Any other update: dropped.
boost::asio::awaitable<HandlerResult> ignore_event(api::Update update);

// The polling bookkeeping: the next offset and the failures in a row.
class PollState {
 public:
  std::int64_t offset() const noexcept { return offset_; }
  std::uint32_t failures() const noexcept { return failures_; }

  // A batch arrived: the failures are forgotten and the offset moves past
  // the batch's last update (the largest update_id that reads, so a batch
  // out of order or with an unreadable last element is still confirmed).
  // An empty batch leaves the offset alone.
  void on_batch(const kit::json::Array& batch) noexcept;
  // A request failed: the wait before the next one.
  std::chrono::seconds on_failure(const api::RequestError& error) noexcept;

 private:
  std::int64_t offset_ = 0;
  std::uint32_t failures_ = 0;
};

}  // namespace wispline::tg::bot
