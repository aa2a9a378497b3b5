// The Telegram command executor: one task that takes the commands of its
// queue one at a time, in order, and carries them out against the Bot API
// (texts, replies, edits, deletions, forwards, reactions), and starts the
// tasks that run beside it (downloads, uploads, profile watches). It tells
// the bridge loop what came of them with BridgeCommand items:
//
//   - a text sent or a message forwarded: BridgedQncMsg with the new message;
//   - a notice sent as a reply: BridgedQncVirtMsg;
//   - the user blocked the bot or the chat is gone (only the descriptions
//     "Forbidden: bot was blocked by the user" and "Bad Request: chat not
//     found"): DeleteQncUser with the unreachable-user notice, so the bridge
//     deletes that user's Quillnet profile;
//   - a text, edit or forward that failed otherwise: DirectQncMsg, a reply to
//     the Quillnet message from its profile saying that it was not sent and
//     why. The executor goes on with its next command.
//
// Rate limits and network errors are retried by the Bot client; a failure
// reaches the executor only when its retries are exhausted. A text that is
// empty and has no file is never sent (Telegram refuses it): it is skipped
// with a log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "bridge/command.h"
#include "kit/async/channel.h"
#include "kit/async/semaphore.h"
#include "tg/api/bot.h"
#include "tg/bot/command.h"

namespace wispline::tg::bot {

// The two answers that mean the Telegram user cannot be reached.
inline constexpr std::string_view kBlockedError = "Forbidden: bot was blocked by the user";
inline constexpr std::string_view kChatNotFoundError = "Bad Request: chat not found";
// An edit whose new text equals the old one.
inline constexpr std::string_view kNotModifiedError =
    "Bad Request: message is not modified: specified new message content and reply markup are exactly the same as "
    "a current content and reply markup of the message";
// Deletions that count as done.
inline constexpr std::string_view kDeleteNotFoundError = "Bad Request: message to delete not found";
inline constexpr std::string_view kCannotDeleteError = "Bad Request: message can't be deleted";

// Whether an error means the Telegram user cannot be reached.
bool is_unreachable(const api::RequestError& error);

// The notice that goes with the deletion of an unreachable user's profile.
std::string unreachable_notice();
// The notice that tells a Quillnet sender that a message did not reach Telegram.
std::string not_sent_notice(const api::RequestError& error);

// At most this many downloads, and this many uploads, run at once.
inline constexpr std::size_t kDownloadLimit = 5;
inline constexpr std::size_t kUploadLimit = 3;

// The bodies of the tasks that the executor starts and does not wait for:
// a download of a Telegram message's attachment, an upload of a store file
// (`MsgData` with an attachment) and the profile watch of one Telegram user.
// Each gets its own copies of the Bot and of the bridge loop's sender.
struct BackgroundTasks {
  std::function<boost::asio::awaitable<void>(api::Bot, bridge::ToQnc, OutboundMsgData)> download;
  std::function<boost::asio::awaitable<void>(api::Bot, bridge::ToQnc, MsgData)> upload;
  std::function<boost::asio::awaitable<void>(api::Bot, bridge::ToQnc, OutboundUserInfo)> monitor_user;
};

// The executor's state, owned by its task alone.
class CommandDispatcher {
 public:
  CommandDispatcher(api::Bot bot, kit::async::UnboundedReceiver<Command> commands, bridge::ToQnc to_bridge,
                    BackgroundTasks tasks);

  // Runs until every sender of the queue is gone and the queue is empty.
  boost::asio::awaitable<void> dispatch_commands();

 private:
  boost::asio::awaitable<void> exec_send_message(MsgData data);
  boost::asio::awaitable<void> exec_delete_message(bridge::db::TgUniqueMessageId msg);
  boost::asio::awaitable<void> exec_send_virt_message(Command::SendVirtMessage command);
  boost::asio::awaitable<void> exec_update_reaction(Command::UpdateReaction command);
  boost::asio::awaitable<void> exec_perfect_forward(Command::PerfectForward command);
  void monitor_user(const OutboundUserInfo& user);
  // Start a task that holds a permit of `limit` while it runs `body`; the
  // permit is waited for inside the task, never here.
  template <class Arg>
  void spawn_limited(kit::async::Semaphore limit,
                     const std::function<boost::asio::awaitable<void>(api::Bot, bridge::ToQnc, Arg)>& body,
                     Arg arg);

  // Logs the failure and tells the Quillnet sender that its message was not sent.
  void report_not_sent(std::string_view log_message, const bridge::db::QncUniqueMessageId& qnc_id,
                       const api::RequestError& error);
  void to_bridge(bridge::BridgeCommand::Kind kind);

  api::Bot bot_;
  kit::async::UnboundedReceiver<Command> commands_;
  bridge::ToQnc to_bridge_;
  BackgroundTasks tasks_;
  boost::asio::any_io_executor executor_;  // where the background tasks run
  kit::async::Semaphore download_limit_{kDownloadLimit};
  kit::async::Semaphore upload_limit_{kUploadLimit};
  std::set<std::uint64_t> watched_users_;
};

// The executor task: builds the dispatcher and runs it to its end.
boost::asio::awaitable<void> command_listener(api::Bot bot, kit::async::UnboundedReceiver<Command> commands,
                                              bridge::ToQnc to_bridge, BackgroundTasks tasks);

}  // namespace wispline::tg::bot
