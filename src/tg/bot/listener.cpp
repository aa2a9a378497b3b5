#include "tg/bot/listener.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "kit/async/runtime.h"
#include "kit/json/write.h"
#include "kit/log.h"
#include "tg/intake.h"

// g++ 12 takes the frames of some of these coroutines, allocated and freed by
// Asio's own frame operators, for a mismatched new/delete pair once it
// inlines them; the report is a false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace wispline::tg::bot {
namespace {

namespace net = boost::asio;
using bridge::BridgeCommand;
using kit::json::Array;
using kit::json::Object;
using kit::json::Value;

void to_bridge(const bridge::ToQnc& to_qnc, BridgeCommand::Kind kind) {
  // A bridge loop that has ended takes nothing more; the command is dropped.
  static_cast<void>(to_qnc.send(BridgeCommand{std::move(kind)}));
}

// What every handler may take besides the update.
struct HandlerValues {
  api::Bot bot;
  bridge::ToQnc to_qnc;
  BotController controller;
};

// The chat an update belongs to; none for the kinds the chain does not take.
std::optional<std::int64_t> chat_of(const api::Update& update) {
  return std::visit(
      [](const auto& kind) -> std::optional<std::int64_t> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, api::Update::NewMessage> || std::is_same_v<K, api::Update::EditedMessage>) {
          return kind.message.chat.id;
        } else if constexpr (std::is_same_v<K, api::MessageReactionUpdated> ||
                             std::is_same_v<K, api::ChatMemberUpdated>) {
          return kind.chat.id;
        } else {
          return std::nullopt;
        }
      },
      update.kind);
}

// The first branch whose kind matches calls its handler.
net::awaitable<HandlerResult> run_chain(const HandlerValues& values, api::Update update) {
  if (auto* m = std::get_if<api::Update::NewMessage>(&update.kind)) {
    co_return co_await bridge_message(std::move(m->message), values.to_qnc, values.controller);
  }
  if (auto* m = std::get_if<api::Update::EditedMessage>(&update.kind)) {
    co_return co_await bridge_message(std::move(m->message), values.to_qnc, values.controller);
  }
  if (auto* r = std::get_if<api::MessageReactionUpdated>(&update.kind)) {
    co_return co_await bridge_reaction(values.to_qnc, std::move(*r));
  }
  if (auto* c = std::get_if<api::ChatMemberUpdated>(&update.kind)) {
    co_return co_await blacklist(values.bot, std::move(*c), values.to_qnc);
  }
  co_return co_await ignore_event(std::move(update));
}

// Runs the chain on one update; what goes wrong is logged and ends there.
net::awaitable<void> handle(std::shared_ptr<const HandlerValues> values, api::Update update) {
  try {
    HandlerResult result = co_await run_chain(*values, std::move(update));
    if (!result) KIT_LOG_ERROR("Error: " + result.error().text());
  } catch (const std::exception& e) {
    KIT_LOG_ERROR("Error: " + std::string(e.what()));
  }
}

// One queue and one worker per chat. A chat is present while its worker
// runs; the worker leaves when its queue is empty, and the next update of
// the chat starts a new one.
class ChatQueues : public std::enable_shared_from_this<ChatQueues> {
 public:
  ChatQueues(net::any_io_executor executor, std::shared_ptr<const HandlerValues> values)
      : executor_(std::move(executor)), values_(std::move(values)) {}

  // Queues `update` for its chat's worker, waiting while the queue is full.
  net::awaitable<void> put(std::int64_t chat_id, api::Update update) {
    for (;;) {
      std::optional<kit::async::OneshotReceiver<bool>> room;
      bool start_worker = false;
      {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = chats_.try_emplace(chat_id);
        Chat& chat = it->second;
        if (chat.waiting.size() < kChatQueueLimit) {
          chat.waiting.push_back(std::move(update));
          start_worker = fresh;
        } else {
          auto [tx, rx] = kit::async::oneshot<bool>();
          chat.room.emplace(std::move(tx));
          room.emplace(std::move(rx));
        }
      }
      if (!room) {
        if (start_worker) net::co_spawn(executor_, work(shared_from_this(), chat_id), net::detached);
        co_return;
      }
      static_cast<void>(co_await room->recv());
    }
  }

  // Handles updates that belong to no chat, each on its own.
  void put_unowned(api::Update update) {
    net::co_spawn(executor_, handle(values_, std::move(update)), net::detached);
  }

 private:
  struct Chat {
    std::deque<api::Update> waiting;
    std::optional<kit::async::OneshotSender<bool>> room;  // polling waits for room
  };

  static net::awaitable<void> work(std::shared_ptr<ChatQueues> self, std::int64_t chat_id) {
    for (;;) {
      std::optional<api::Update> next;
      std::optional<kit::async::OneshotSender<bool>> room;
      {
        std::lock_guard lock(self->mutex_);
        auto it = self->chats_.find(chat_id);
        if (it->second.waiting.empty()) {
          self->chats_.erase(it);
          co_return;
        }
        next.emplace(std::move(it->second.waiting.front()));
        it->second.waiting.pop_front();
        room = std::move(it->second.room);
        it->second.room.reset();
      }
      if (room) static_cast<void>(room->send(true));
      co_await handle(self->values_, std::move(*next));
    }
  }

  net::any_io_executor executor_;
  std::shared_ptr<const HandlerValues> values_;
  std::mutex mutex_;
  std::unordered_map<std::int64_t, Chat> chats_;
};

std::string allowed_updates_text() {
  std::string out = "[";
  for (std::string_view kind : kAllowedUpdates) {
    if (out.size() > 1) out += ", ";
    out += kind;
  }
  return out + "]";
}

net::awaitable<void> wait_for(const ListenerOptions& options, std::chrono::seconds delay) {
  if (options.sleep) {
    auto wait = options.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
    co_await std::move(wait);
  } else {
    co_await kit::async::sleep(delay);
  }
}

// getWebhookInfo, deleteWebhook when a webhook is set, getMe. False when
// the listener cannot start.
net::awaitable<bool> prepare(const api::Bot& bot) {
  auto info_call = bot.call("getWebhookInfo", Value(Object{}));
  auto info = co_await std::move(info_call);
  if (!info) {
    KIT_LOG_ERROR("Failed to get webhook info: " + info.error().text());
  } else {
    const Value* url = info->is_object() ? kit::json::find(info->as_object(), "url") : nullptr;
    if (url != nullptr && url->is_string() && !url->as_string().empty()) {
      auto delete_call = bot.call("deleteWebhook", Value(Object{}));
      auto deleted = co_await std::move(delete_call);
      if (!deleted) KIT_LOG_ERROR("Failed to delete a webhook: " + deleted.error().text());
    }
  }
  auto me_call = bot.call("getMe", Value(Object{}));
  auto me = co_await std::move(me_call);
  if (!me) {
    std::fprintf(stderr, "Couldn't prepare dispatching context: %s\n", me.error().text().c_str());
    std::fflush(stderr);
    co_return false;
  }
  co_return true;
}

}  // namespace

void PollState::on_batch(const Array& batch) noexcept {
  failures_ = 0;
  std::optional<std::int64_t> last;
  for (const Value& update : batch) {
    if (!update.is_object()) continue;
    const Value* id = kit::json::find(update.as_object(), "update_id");
    if (id == nullptr || !id->is_int()) continue;
    last = last ? std::max(*last, id->as_int()) : id->as_int();
  }
  if (last) offset_ = *last == std::numeric_limits<std::int64_t>::max() ? *last : *last + 1;
}

std::chrono::seconds PollState::on_failure(const api::RequestError& error) noexcept {
  if (error.retry_after) {
    failures_ = 0;
    return std::chrono::seconds(*error.retry_after);
  }
  const auto delay = std::chrono::seconds(std::int64_t{1} << std::min<std::uint32_t>(failures_, 6));
  if (failures_ < std::numeric_limits<std::uint32_t>::max()) ++failures_;
  return delay;
}

net::awaitable<void> event_listener(api::Bot bot, bridge::ToQnc to_qnc, BotController controller,
                                    ListenerOptions options) {
  if (!co_await prepare(bot)) co_return;
  KIT_LOG_DEBUG("hinting allowed updates: " + allowed_updates_text());

  auto values = std::make_shared<const HandlerValues>(HandlerValues{bot, std::move(to_qnc), std::move(controller)});
  auto queues = std::make_shared<ChatQueues>(co_await net::this_coro::executor, values);
  PollState state;
  bool first = true;
  for (;;) {
    Object params{{"offset", state.offset()}, {"timeout", kPollTimeout}};
    if (first) {
      Array kinds;
      for (std::string_view kind : kAllowedUpdates) kinds.emplace_back(kind);
      params.push_back({"allowed_updates", Value(std::move(kinds))});
      first = false;
    }
    auto poll = bot.call("getUpdates", Value(std::move(params)));
    auto answer = co_await std::move(poll);
    if (answer && !answer->is_array()) {
      answer = api::RequestError{api::RequestError::Kind::Invalid, 0, "getUpdates answered without a list of updates",
                                 std::nullopt};
    }
    if (!answer) {
      const auto delay = state.on_failure(answer.error());
      if (!answer.error().retry_after) KIT_LOG_TRACE("current error count: " + std::to_string(state.failures()));
      KIT_LOG_INFO("retrying getting updates in " + std::to_string(delay.count()) + "s");
      KIT_LOG_ERROR("An error from the update listener: " + answer.error().text());
      co_await wait_for(options, delay);
      continue;
    }

    state.on_batch(answer->as_array());
    for (const Value& raw : answer->as_array()) {
      auto update = api::from_json<api::Update>(raw);
      if (!update) {
        KIT_LOG_ERROR("Skipping an update that cannot be read", {"error", update.error().text()},
                      {"update", kit::json::to_string(raw)});
        continue;
      }
      if (auto chat = chat_of(*update)) {
        co_await queues->put(*chat, std::move(*update));
      } else {
        queues->put_unowned(std::move(*update));
      }
    }
  }
}

net::awaitable<HandlerResult> bridge_message(api::Message message, bridge::ToQnc to_qnc, BotController controller) {
  MsgConversion conversion = msg_data_try_from(std::move(message));
  if (auto* record = std::get_if<OutboundMsgData>(&conversion)) {
    controller.send_cmd(Command{Command::MonitorUser{record->user_info}});
    to_bridge(to_qnc, BridgeCommand::TgItem{OutboundItem(std::move(*record))});
  } else if (auto* refused = std::get_if<MsgRefused>(&conversion)) {
    to_bridge(to_qnc, BridgeCommand::TgItem{OutboundItem(refused->replacement())});
  } else if (std::get<MsgDropped>(conversion).reason == MsgDropped::Reason::NonDirectChat) {
    KIT_LOG_DEBUG_T("wispline::tg", kNonDirectChatLog);
  }
  co_return HandlerResult{};
}

net::awaitable<HandlerResult> bridge_reaction(bridge::ToQnc to_qnc, api::MessageReactionUpdated update) {
  auto steps = reaction_steps(update);
  if (!steps) {
    KIT_LOG_WARN(kReactionFailureLog, {"error", steps.error().text()});
    co_return HandlerResult{};
  }
  for (ReactionStep& step : *steps) {
    if (auto* item = std::get_if<OutboundItem>(&step)) {
      to_bridge(to_qnc, BridgeCommand::TgItem{std::move(*item)});
    } else {
      const auto& key = std::get<DeleteVirtItems>(step);
      to_bridge(to_qnc, BridgeCommand::TgDeleteVirtItems{{key.chat_id, key.msg_id}});
    }
  }
  co_return HandlerResult{};
}

net::awaitable<HandlerResult> blacklist(api::Bot bot, api::ChatMemberUpdated update, bridge::ToQnc to_qnc) {
  const std::string& status = update.new_chat_member.status;
  if (status == "kicked") {
    to_bridge(to_qnc, BridgeCommand::BlockQncContact{update.chat.id});
  } else if (status == "member") {
    to_bridge(to_qnc, BridgeCommand::UnblockQncContact{update.chat.id});
  } else {
    KIT_LOG_WARN("Got unexpected chat member kind",
                 {"kind", status + " " + kit::json::to_string(update.new_chat_member.details)});
    auto leave = bot.call("leaveChat", Value(Object{{"chat_id", update.chat.id}}));
    auto answer = co_await std::move(leave);
    static_cast<void>(answer);  // leaving is best effort; its answer changes nothing
  }
  co_return HandlerResult{};
}

net::awaitable<HandlerResult> ignore_event(api::Update update) {
  static_cast<void>(update);
  co_return HandlerResult{};
}

}  // namespace wispline::tg::bot
