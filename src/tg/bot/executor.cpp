#include "tg/bot/executor.h"

#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/util/error_msg_fmt.h"
#include "kit/json/value.h"
#include "kit/log.h"
#include "tg/bot/listener.h"

// g++ 12 takes the frames of some of these coroutines, allocated and freed by
// Asio's own frame operators, for a mismatched new/delete pair once it
// inlines them; the report is a false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace wispline::tg::bot {
namespace {

using bridge::BridgeCommand;
using bridge::db::QncUniqueMessageId;
using bridge::db::TgUniqueMessageId;
using kit::json::Array;
using kit::json::Object;
using kit::json::Value;

constexpr std::string_view kUnreachableTitle = "Unreachable user";
constexpr std::string_view kUnreachableText =
    "Cannot reach the user. You are either blacklisted or you have recovered a user who never contacted you before";
constexpr std::string_view kNotSentTitle = "This message was not sent due to an error";

// A send either made a message, found the user unreachable, or failed.
struct Unreachable {};
using SendOutcome = std::variant<TgUniqueMessageId, Unreachable, api::RequestError>;

// The chat id and message id of a Message object in a Bot API answer.
std::optional<TgUniqueMessageId> read_message_id(const Value& message) {
  if (!message.is_object()) return std::nullopt;
  const Value* id = kit::json::find(message.as_object(), "message_id");
  const Value* chat = kit::json::find(message.as_object(), "chat");
  if (!id || !id->is_int() || !chat || !chat->is_object()) return std::nullopt;
  const Value* chat_id = kit::json::find(chat->as_object(), "id");
  if (!chat_id || !chat_id->is_int()) return std::nullopt;
  const std::int64_t msg_id = id->as_int();
  if (msg_id < std::numeric_limits<std::int32_t>::min() || msg_id > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return TgUniqueMessageId{chat_id->as_int(), static_cast<std::int32_t>(msg_id)};
}

// A request that should have created a message: its outcome.
SendOutcome sent_outcome(api::CallResult<Value> answer) {
  if (!answer) {
    if (is_unreachable(answer.error())) return Unreachable{};
    return std::move(answer).error();
  }
  if (auto id = read_message_id(*answer)) return *id;
  api::RequestError invalid;
  invalid.kind = api::RequestError::Kind::Invalid;
  invalid.description = "the answer holds no message";
  return invalid;
}

Object chat_and_message(std::int64_t chat_id, std::int32_t msg_id) {
  return Object{{"chat_id", Value(chat_id)}, {"message_id", Value(msg_id)}};
}

// sendMessage; a reply is still sent when the replied message is gone.
boost::asio::awaitable<SendOutcome> send_text(const api::Bot& bot, std::int64_t chat_id, const std::string& text,
                                             std::optional<std::int32_t> reply_to) {
  Object params{{"chat_id", Value(chat_id)}, {"text", Value(text)}};
  if (reply_to) {
    params.push_back({"reply_parameters", Value(Object{{"message_id", Value(*reply_to)},
                                                        {"allow_sending_without_reply", Value(true)}})});
  }
  co_return sent_outcome(co_await bot.call("sendMessage", Value(std::move(params))));
}

// sendMessage as a reply that fails when the replied message is gone.
boost::asio::awaitable<SendOutcome> send_reply(const api::Bot& bot, std::int64_t chat_id, const std::string& text,
                                              std::int32_t reply_to) {
  Object params{{"chat_id", Value(chat_id)},
                {"text", Value(text)},
                {"reply_parameters", Value(Object{{"message_id", Value(reply_to)}})}};
  co_return sent_outcome(co_await bot.call("sendMessage", Value(std::move(params))));
}

// editMessageText; a message without text (a photo with a caption) is
// answered with an error, and its caption is edited instead. An unchanged
// text counts as done. An empty text can only be a caption (Telegram refuses
// an empty message text), so it goes straight to the caption: that clears a
// photo's caption, and a text message answers with an error.
boost::asio::awaitable<std::optional<api::RequestError>> edit_message(const api::Bot& bot, std::int64_t chat_id,
                                                                      std::int32_t msg_id, const std::string& text) {
  if (text.empty()) {
    Object caption = chat_and_message(chat_id, msg_id);
    caption.push_back({"caption", Value(text)});
    auto answer = co_await bot.call("editMessageCaption", Value(std::move(caption)));
    if (answer || answer.error().is_api(kNotModifiedError)) co_return std::nullopt;
    co_return std::move(answer).error();
  }
  Object params = chat_and_message(chat_id, msg_id);
  params.push_back({"text", Value(text)});
  auto answer = co_await bot.call("editMessageText", Value(std::move(params)));
  if (answer) co_return std::nullopt;
  const api::RequestError& error = answer.error();
  if (error.is_api(kNotModifiedError)) co_return std::nullopt;
  if (error.kind == api::RequestError::Kind::Api && !is_unreachable(error)) {
    Object caption = chat_and_message(chat_id, msg_id);
    caption.push_back({"caption", Value(text)});
    auto second = co_await bot.call("editMessageCaption", Value(std::move(caption)));
    if (second || second.error().is_api(kNotModifiedError)) co_return std::nullopt;
    co_return std::move(second).error();
  }
  co_return std::move(answer).error();
}

// Runs `body` while holding a permit of `limit`.
boost::asio::awaitable<void> run_with_permit(kit::async::Semaphore limit, boost::asio::awaitable<void> body) {
  kit::async::Permit permit = co_await limit.acquire();
  co_await std::move(body);
}

}  // namespace

bool is_unreachable(const api::RequestError& error) {
  return error.is_api(kBlockedError) || error.is_api(kChatNotFoundError);
}

std::string unreachable_notice() { return core::util::ErrorMsgFmt(kUnreachableTitle, kUnreachableText).to_string(); }

std::string not_sent_notice(const api::RequestError& error) {
  std::string text;
  if (error.kind == api::RequestError::Kind::Api && error.retry_after) {
    text = "Retry after " + std::to_string(*error.retry_after) + "s";
  } else if (error.kind == api::RequestError::Kind::Api) {
    text = "A Telegram's error: " + error.description;
  } else {
    text = error.text();
  }
  return core::util::ErrorMsgFmt(kNotSentTitle, text).to_string();
}

CommandDispatcher::CommandDispatcher(api::Bot bot, kit::async::UnboundedReceiver<Command> commands,
                                     bridge::ToQnc to_bridge, BackgroundTasks tasks)
    : bot_(std::move(bot)),
      commands_(std::move(commands)),
      to_bridge_(std::move(to_bridge)),
      tasks_(std::move(tasks)) {}

boost::asio::awaitable<void> CommandDispatcher::dispatch_commands() {
  executor_ = co_await boost::asio::this_coro::executor;
  for (;;) {
    std::optional<Command> command = co_await commands_.recv();
    if (!command) co_return;
    if (auto* send = std::get_if<Command::SendMessage>(&command->kind)) {
      co_await exec_send_message(std::move(send->data));
    } else if (auto* del = std::get_if<Command::DeleteMessage>(&command->kind)) {
      co_await exec_delete_message(del->msg);
    } else if (auto* virt = std::get_if<Command::SendVirtMessage>(&command->kind)) {
      co_await exec_send_virt_message(std::move(*virt));
    } else if (auto* reaction = std::get_if<Command::UpdateReaction>(&command->kind)) {
      co_await exec_update_reaction(std::move(*reaction));
    } else if (auto* forward = std::get_if<Command::PerfectForward>(&command->kind)) {
      co_await exec_perfect_forward(*forward);
    } else if (auto* download = std::get_if<Command::Download>(&command->kind)) {
      spawn_limited(download_limit_, tasks_.download, std::move(download->msg));
    } else if (auto* monitor = std::get_if<Command::MonitorUser>(&command->kind)) {
      monitor_user(monitor->user_info);
    }
  }
}

template <class Arg>
void CommandDispatcher::spawn_limited(
    kit::async::Semaphore limit,
    const std::function<boost::asio::awaitable<void>(api::Bot, bridge::ToQnc, Arg)>& body, Arg arg) {
  // The body's frame is made here but starts only once the permit is held.
  boost::asio::co_spawn(executor_, run_with_permit(std::move(limit), body(bot_, to_bridge_, std::move(arg))),
                        boost::asio::detached);
}

boost::asio::awaitable<void> CommandDispatcher::exec_send_message(MsgData data) {
  if (data.edit_id) {
    // An edit changes the text only; a file in it is let go.
    data.attachment.reset();
    auto failed = co_await edit_message(bot_, data.chat_id, *data.edit_id, data.text);
    if (failed) report_not_sent("Cannot edit message due to an error", data.qnc_id, *failed);
    co_return;
  }
  if (data.attachment) {
    spawn_limited(upload_limit_, tasks_.upload, std::move(data));
    co_return;
  }
  if (data.text.empty()) {
    KIT_LOG_WARN("Skipping a message with an empty text", {"chat_id", std::to_string(data.chat_id)},
                 {"qnc_id", data.qnc_id.debug()});
    co_return;
  }
  SendOutcome outcome = co_await send_text(bot_, data.chat_id, data.text, data.reply_to);
  if (auto* id = std::get_if<TgUniqueMessageId>(&outcome)) {
    to_bridge(BridgeCommand::BridgedQncMsg{data.qnc_id, *id});
  } else if (std::holds_alternative<Unreachable>(outcome)) {
    KIT_LOG_ERROR("Cannot send message - Unreachable user");
    to_bridge(BridgeCommand::DeleteQncUser{unreachable_notice(), data.chat_id});
  } else {
    report_not_sent("Cannot send message due to an error", data.qnc_id, std::get<api::RequestError>(outcome));
  }
}

boost::asio::awaitable<void> CommandDispatcher::exec_delete_message(TgUniqueMessageId msg) {
  auto answer = co_await bot_.call("deleteMessage", Value(chat_and_message(msg.chat_id, msg.msg_id)));
  if (answer || answer.error().is_api(kDeleteNotFoundError) || answer.error().is_api(kCannotDeleteError)) co_return;
  KIT_LOG_ERROR("Cannot delete message due to an error", {"error", answer.error().text()},
                {"message", msg.debug()});
}

boost::asio::awaitable<void> CommandDispatcher::exec_send_virt_message(Command::SendVirtMessage command) {
  if (command.text.empty()) {
    KIT_LOG_WARN("Skipping a message with an empty text", {"chat_id", std::to_string(command.reply_to.chat_id)},
                 {"qnc_id", command.qnc_id.debug()});
    co_return;
  }
  // A notice that cannot be sent is dropped: it stands for nothing the user wrote.
  SendOutcome outcome = co_await send_reply(bot_, command.reply_to.chat_id, command.text, command.reply_to.msg_id);
  if (auto* id = std::get_if<TgUniqueMessageId>(&outcome)) {
    to_bridge(BridgeCommand::BridgedQncVirtMsg{*id, command.qnc_id});
  }
}

boost::asio::awaitable<void> CommandDispatcher::exec_update_reaction(Command::UpdateReaction command) {
  Array reaction;
  if (command.emoji) reaction.push_back(Value(Object{{"type", Value("emoji")}, {"emoji", Value(*command.emoji)}}));
  Object params = chat_and_message(command.msg.chat_id, command.msg.msg_id);
  params.push_back({"reaction", Value(std::move(reaction))});
  // Whatever the answer, a reaction is not worth stopping for.
  static_cast<void>(co_await bot_.call("setMessageReaction", Value(std::move(params))));
}

boost::asio::awaitable<void> CommandDispatcher::exec_perfect_forward(Command::PerfectForward command) {
  Object params{{"chat_id", Value(command.chat_id)},
                {"from_chat_id", Value(command.source.chat_id)},
                {"message_id", Value(command.source.msg_id)}};
  SendOutcome outcome = sent_outcome(co_await bot_.call("forwardMessage", Value(std::move(params))));
  if (auto* id = std::get_if<TgUniqueMessageId>(&outcome)) {
    to_bridge(BridgeCommand::BridgedQncMsg{command.qnc_id, *id});
  } else if (std::holds_alternative<Unreachable>(outcome)) {
    to_bridge(BridgeCommand::DeleteQncUser{unreachable_notice(), command.chat_id});
  } else {
    report_not_sent("Cannot forward message due to an error", command.qnc_id, std::get<api::RequestError>(outcome));
  }
}

void CommandDispatcher::monitor_user(const OutboundUserInfo& user) {
  // Each user is watched once, for the life of the process.
  if (!watched_users_.insert(user.id).second) return;
  boost::asio::co_spawn(executor_, tasks_.monitor_user(bot_, to_bridge_, user), boost::asio::detached);
}

void CommandDispatcher::report_not_sent(std::string_view log_message, const QncUniqueMessageId& qnc_id,
                                        const api::RequestError& error) {
  KIT_LOG_ERROR(std::string(log_message), {"error", error.text()});
  to_bridge(BridgeCommand::DirectQncMsg{qnc_id.msg_id, not_sent_notice(error), qnc_id.user_id});
}

void CommandDispatcher::to_bridge(BridgeCommand::Kind kind) {
  // A bridge loop that has ended takes nothing more; the command is dropped.
  static_cast<void>(to_bridge_.send(BridgeCommand{std::move(kind)}));
}

boost::asio::awaitable<void> command_listener(api::Bot bot, kit::async::UnboundedReceiver<Command> commands,
                                              bridge::ToQnc to_bridge, BackgroundTasks tasks) {
  CommandDispatcher dispatcher(std::move(bot), std::move(commands), std::move(to_bridge), std::move(tasks));
  co_await dispatcher.dispatch_commands();
}

}  // namespace wispline::tg::bot
