#include "tg/bot/listener.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/this_coro.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "botapi_standin/standin.h"
#include "botapi_standin/standin_bot.h"
#include "kit/async/runtime.h"
#include "kit/json/read.h"
#include "kit/json/write.h"
#include "json_text.h"
#include "kit/log.h"
#include "log_file.h"
#include "tg/bot/start.h"

namespace wispline::tg::bot {
namespace {

namespace net = boost::asio;
using bridge::BridgeCommand;
using kit::json::Array;
using kit::json::Object;
using kit::json::Value;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using tests::botapi::BotApiStandin;
using tests::botapi::Failure;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::string_view kToken = "123456789:AAH-listener-token";

using tests::json;
using tests::text_of;
const Value* member(const Value& v, std::string_view key) {
  return v.is_object() ? kit::json::find(v.as_object(), key) : nullptr;
}

// ---- the log ---------------------------------------------------------------------

using tests::log_text;
const auto* const kLogFile = ::testing::AddGlobalTestEnvironment(new tests::LogFile);
std::size_t log_mark() { return log_text().size(); }

// The records written since `mark` whose message starts with `prefix`.
std::vector<Value> log_records(std::size_t mark, std::string_view prefix) {
  std::vector<Value> out;
  std::istringstream lines(log_text().substr(mark));
  for (std::string line; std::getline(lines, line);) {
    Value record = json(line);
    const Value* message = member(record, "message");
    if (message && message->is_string() && message->as_string().rfind(prefix, 0) == 0) out.push_back(record);
  }
  return out;
}
std::string field(const Value& record, std::string_view key) {
  const Value* v = member(record, key);
  return v && v->is_string() ? v->as_string() : "<missing>";
}

// ---- updates -----------------------------------------------------------------------

std::string user_json(std::int64_t id, std::string_view name = "Alice") {
  return R"({"id":)" + std::to_string(id) + R"(,"is_bot":false,"first_name":")" + std::string(name) + R"("})";
}
std::string chat_json(std::int64_t id, std::string_view type = "private") {
  return R"({"id":)" + std::to_string(id) + R"(,"type":")" + std::string(type) + R"(","title":"T"})";
}
// A message of the chat's user; `content` holds the content members.
Value message_update(std::int64_t chat, std::int32_t id, std::string_view content, std::string_view kind = "message",
                     std::string_view type = "private") {
  return json(R"({")" + std::string(kind) + R"(":{"message_id":)" + std::to_string(id) +
              R"(,"date":1700000000,"chat":)" + chat_json(chat, type) + R"(,"from":)" + user_json(chat < 0 ? 5 : chat) +
              "," + std::string(content) + "}}");
}
Value text_update(std::int64_t chat, std::int32_t id, std::string_view text, std::string_view kind = "message") {
  return message_update(chat, id, R"("text":")" + std::string(text) + R"(")", kind);
}
Value reaction_update(std::int64_t chat, std::int32_t msg, std::string_view old_list, std::string_view new_list) {
  return json(R"({"message_reaction":{"chat":)" + chat_json(chat) + R"(,"message_id":)" + std::to_string(msg) +
              R"(,"user":)" + user_json(chat) + R"(,"date":1700000000,"old_reaction":)" + std::string(old_list) +
              R"(,"new_reaction":)" + std::string(new_list) + "}}");
}
std::string emojis(std::initializer_list<std::string_view> list) {
  std::string out = "[";
  for (auto e : list) {
    if (out.size() > 1) out += ",";
    out += R"({"type":"emoji","emoji":")" + std::string(e) + R"("})";
  }
  return out + "]";
}
Value member_update(std::int64_t chat, std::string_view status, std::string_view type = "private") {
  const std::string bot = R"({"id":7000001,"is_bot":true,"first_name":"Bridge"})";
  return json(R"({"my_chat_member":{"chat":)" + chat_json(chat, type) + R"(,"from":)" + user_json(chat < 0 ? 5 : chat) +
              R"(,"date":1700000000,"old_chat_member":{"status":"left","user":)" + bot +
              R"(},"new_chat_member":{"status":")" + std::string(status) + R"(","user":)" + bot + "}}}");
}

// ---- what arrives --------------------------------------------------------------------

// A bridge command as a short text: "item Message 42/1 hi", "block 42", ...
std::string describe(const BridgeCommand& command) {
  if (auto* item = std::get_if<BridgeCommand::TgItem>(&command.kind)) {
    if (auto* m = item->item.get_if<OutboundMsgData>()) {
      return "item Message " + std::to_string(m->chat_id) + "/" + std::to_string(m->id) + " " + m->text;
    }
    if (auto* v = item->item.get_if<OutboundVirtMsgData>()) {
      return "item VirtualMessage " + std::to_string(v->chat_id) + "/" + std::to_string(v->msg_id) + " " + v->text;
    }
    if (auto* r = item->item.get_if<OutboundReactionUpdate>()) {
      std::string out = "item Reaction " + std::to_string(r->chat_id) + "/" + std::to_string(r->msg_id) + " [";
      for (const auto& e : r->old_emojis) out += e;
      out += "] -> [";
      for (const auto& e : r->new_emojis) out += e;
      return out + "]";
    }
    return "item ProfilePicture";
  }
  if (auto* b = std::get_if<BridgeCommand::BlockQncContact>(&command.kind)) return "block " + std::to_string(b->tg_chat_id);
  if (auto* u = std::get_if<BridgeCommand::UnblockQncContact>(&command.kind)) {
    return "unblock " + std::to_string(u->tg_chat_id);
  }
  if (auto* b = std::get_if<BridgeCommand::BridgedQncMsg>(&command.kind)) {
    return "bridged " + std::to_string(b->qnc_id.user_id.value()) + ":" + std::to_string(b->qnc_id.msg_id) + " -> " +
           std::to_string(b->tg_id.chat_id) + "/" + std::to_string(b->tg_id.msg_id);
  }
  const auto& d = std::get<BridgeCommand::TgDeleteVirtItems>(command.kind);
  return "delete virtual " + std::to_string(d.key.chat_id) + "/" + std::to_string(d.key.msg_id);
}

// A stand-in, the two queues the listener feeds and a runtime to run it on.
struct Harness {
  BotApiStandin standin{std::string(kToken)};
  std::optional<kit::async::UnboundedReceiver<BridgeCommand>> bridge_rx;
  std::optional<kit::async::UnboundedReceiver<Command>> command_rx;
  // Back-off waits recorded, each with a short real pause so that a listener
  // that keeps failing does not spin.
  std::shared_ptr<tests::botapi::RecordedWaits> waits =
      std::make_shared<tests::botapi::RecordedWaits>(milliseconds(2));
  std::optional<bridge::ToQnc> to_qnc;
  std::optional<BotController> controller;
  kit::async::Runtime runtime{2};  // declared last: stopped first

  Harness() {
    auto [btx, brx] = kit::async::unbounded<BridgeCommand>();
    auto [ctx, crx] = kit::async::unbounded<Command>();
    to_qnc.emplace(std::move(btx));
    bridge_rx.emplace(std::move(brx));
    controller.emplace(std::move(ctx));
    command_rx.emplace(std::move(crx));
  }

  api::Bot bot() { return tests::botapi::standin_bot(standin, kToken); }

  ListenerOptions options() {
    return {.sleep = waits->sleeper()};
  }

  void start() { runtime.spawn(event_listener(bot(), *to_qnc, *controller, options())); }

  // The next bridge command as describe() shows it, or "<none>" after `wait`.
  std::string next(milliseconds wait = milliseconds(5000)) {
    auto got = bridge_rx->recv_until(steady_clock::now() + wait);
    return got ? describe(*got.item) : "<none>";
  }
  std::vector<std::string> next_n(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(next());
    return out;
  }
  std::optional<OutboundUserInfo> next_monitored(milliseconds wait = milliseconds(5000)) {
    auto got = command_rx->recv_until(steady_clock::now() + wait);
    if (!got) return std::nullopt;
    return std::get<Command::MonitorUser>(got.item->kind).user_info;
  }

  // Waits until the stand-in took `n` requests of `method`.
  std::vector<tests::botapi::LoggedRequest> wait_requests(std::string_view method, std::size_t n) {
    const auto deadline = steady_clock::now() + milliseconds(10000);
    for (;;) {
      auto list = standin.requests(method);
      if (list.size() >= n || steady_clock::now() > deadline) return list;
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
};

// ---- start and polling ------------------------------------------------------------------

TEST(TgListener, StartsWithWebhookCheckAndGetMe) {
  struct Case {
    const char* what;
    bool webhook;
    std::optional<std::string> failing;  // a start request that fails
    std::vector<std::string> methods;    // the requests before the first getUpdates
    const char* error_log;               // "" when none
  };
  const Case cases[] = {
      {"no webhook", false, std::nullopt, {"getWebhookInfo", "getMe"}, ""},
      {"webhook set", true, std::nullopt, {"getWebhookInfo", "deleteWebhook", "getMe"}, ""},
      {"webhook info fails", true, "getWebhookInfo", {"getWebhookInfo", "getMe"},
       "Failed to get webhook info: Bad Request: no"},
      {"webhook deletion fails", true, "deleteWebhook", {"getWebhookInfo", "deleteWebhook", "getMe"},
       "Failed to delete a webhook: Bad Request: no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t mark = log_mark();
    Harness h;
    if (c.webhook) h.standin.set_webhook("https://example.org/hook");
    if (c.failing) h.standin.fail_next(*c.failing, Failure::bad_request("no"));
    h.start();
    h.wait_requests("getUpdates", 1);
    auto methods = h.standin.methods();
    ASSERT_GE(methods.size(), c.methods.size() + 1);
    EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + static_cast<long>(c.methods.size())),
              c.methods);
    EXPECT_EQ(methods[c.methods.size()], "getUpdates");
    for (const auto& r : h.standin.requests("deleteWebhook")) EXPECT_EQ(text_of(r.params), "{}");
    const auto errors = log_records(mark, "Failed to");
    if (*c.error_log) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(field(errors[0], "message"), c.error_log);
      EXPECT_EQ(field(errors[0], "level"), "ERROR");
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST(TgListener, GetMeFailureEndsTheListenerBeforePolling) {
  Harness h;
  h.standin.fail_next("getMe", Failure{401, "Unauthorized", {}});
  ::testing::internal::CaptureStderr();
  h.runtime.block_on(event_listener(h.bot(), *h.to_qnc, *h.controller, h.options()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("Couldn't prepare dispatching context: Unauthorized\n"));
  EXPECT_THAT(h.standin.methods(), ElementsAre("getWebhookInfo", "getMe"));
}

TEST(TgListener, OffsetsFollowBatchesAndAllowedUpdatesGoOnlyFirst) {
  const std::size_t mark = log_mark();
  Harness h;
  for (int i = 1; i <= 3; ++i) h.standin.push_update(text_update(42, i, "m" + std::to_string(i)));
  h.start();
  EXPECT_THAT(h.next_n(3), ElementsAre("item Message 42/1 m1", "item Message 42/2 m2", "item Message 42/3 m3"));
  h.wait_requests("getUpdates", 2);
  h.standin.push_update(text_update(42, 4, "m4"));  // answers the waiting long poll
  EXPECT_EQ(h.next(), "item Message 42/4 m4");
  const auto polls = h.wait_requests("getUpdates", 3);
  ASSERT_GE(polls.size(), 3u);

  const Value& first = polls[0].params;
  EXPECT_EQ(text_of(*member(first, "offset")), "0");
  EXPECT_EQ(text_of(*member(first, "timeout")), "10");
  EXPECT_EQ(member(first, "limit"), nullptr);
  ASSERT_NE(member(first, "allowed_updates"), nullptr);
  std::set<std::string> kinds;
  for (const Value& k : member(first, "allowed_updates")->as_array()) kinds.insert(k.as_string());
  EXPECT_EQ(kinds, (std::set<std::string>{"message", "edited_message", "message_reaction", "my_chat_member"}));
  EXPECT_EQ(member(first, "allowed_updates")->as_array().size(), 4u);

  EXPECT_EQ(text_of(polls[1].params), R"({"offset":4,"timeout":10})");
  EXPECT_EQ(text_of(polls[2].params), R"({"offset":5,"timeout":10})");

  const auto hint = log_records(mark, "hinting allowed updates: ");
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(field(hint[0], "level"), "DEBUG");
  EXPECT_EQ(field(hint[0], "target"), "wispline::tg::bot");
  for (const char* kind : {"message", "edited_message", "message_reaction", "my_chat_member"}) {
    EXPECT_THAT(field(hint[0], "message"), HasSubstr(kind));
  }
}

TEST(TgListener, FailedPollsBackOffExponentiallyOrAsTelegramAsks) {
  const std::size_t mark = log_mark();
  Harness h;
  h.standin.push_update(json(R"({"callback_query":{"id":"q"}})"));
  // Nine failures in a row (API errors and dropped connections), one
  // success, one failure, a rate limit of 30 s, one failure.
  h.standin.fail_next("getUpdates", Failure{500, "Internal Server Error: restart", {}}, 5);
  h.standin.drop_next("getUpdates", 4);
  h.standin.delay_next("getUpdates", milliseconds(0));
  h.standin.fail_next("getUpdates", Failure{502, "Bad Gateway", {}});
  h.standin.fail_next("getUpdates", Failure::too_many(30));
  h.standin.fail_next("getUpdates", Failure{502, "Bad Gateway", {}});
  h.start();
  h.wait_requests("getUpdates", 14);
  std::vector<long> seconds;
  for (auto w : h.waits->get()) seconds.push_back(static_cast<long>(w.count() / 1000));
  EXPECT_THAT(seconds, ElementsAre(1, 2, 4, 8, 16, 32, 64, 64, 64, 1, 30, 1));

  const auto retrying = log_records(mark, "retrying getting updates in ");
  ASSERT_EQ(retrying.size(), 12u);
  EXPECT_EQ(field(retrying[0], "message"), "retrying getting updates in 1s");
  EXPECT_EQ(field(retrying[0], "level"), "INFO");
  EXPECT_EQ(field(retrying[10], "message"), "retrying getting updates in 30s");
  const auto errors = log_records(mark, "An error from the update listener: ");
  ASSERT_EQ(errors.size(), 12u);
  EXPECT_EQ(field(errors[0], "message"), "An error from the update listener: Internal Server Error: restart");
  EXPECT_EQ(field(errors[0], "level"), "ERROR");
  EXPECT_EQ(field(errors[10], "message"), "An error from the update listener: Too Many Requests: retry after 30");
  const auto counts = log_records(mark, "current error count: ");
  ASSERT_EQ(counts.size(), 11u);  // not after the rate limit
  EXPECT_EQ(field(counts[0], "message"), "current error count: 1");
  EXPECT_EQ(field(counts[8], "message"), "current error count: 9");
  EXPECT_EQ(field(counts[9], "message"), "current error count: 1");
  EXPECT_EQ(field(counts[0], "level"), "TRACE");
}

TEST(TgListenerPollState, OffsetMovesPastTheLastReadableUpdateId) {
  struct Case {
    const char* batch;
    std::int64_t before;
    std::int64_t after;
  };
  const Case cases[] = {
      {R"([{"update_id":100},{"update_id":101},{"update_id":102}])", 0, 103},
      {"[]", 57, 57},
      {R"([{"update_id":7},"junk",{"update_id":"8"},{"message":{}}])", 0, 8},
      {R"([{"update_id":9},{"update_id":8}])", 0, 10},
      {R"([{"update_id":9223372036854775807}])", 0, std::numeric_limits<std::int64_t>::max()},
      {R"([{"update_id":18446744073709551615},{"update_id":-3.5}])", 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    PollState state;
    if (c.before != 0) state.on_batch(json(R"([{"update_id":)" + std::to_string(c.before - 1) + "}]").as_array());
    ASSERT_EQ(state.offset(), c.before);
    state.on_batch(json(c.batch).as_array());
    EXPECT_EQ(state.offset(), c.after);
  }
}

TEST(TgListenerPollState, FailureCountResetsOnSuccessAndOnRateLimit) {
  PollState state;
  const api::RequestError network{api::RequestError::Kind::Network, 0, "down", std::nullopt};
  const api::RequestError limited{api::RequestError::Kind::Api, 429, "Too Many Requests", 30};
  EXPECT_EQ(state.on_failure(network).count(), 1);
  EXPECT_EQ(state.on_failure(network).count(), 2);
  EXPECT_EQ(state.failures(), 2u);
  state.on_batch({});
  EXPECT_EQ(state.failures(), 0u);
  EXPECT_EQ(state.on_failure(network).count(), 1);
  EXPECT_EQ(state.on_failure(limited).count(), 30);
  EXPECT_EQ(state.failures(), 0u);
  for (int i = 0; i < 100; ++i) static_cast<void>(state.on_failure(network));
  EXPECT_EQ(state.on_failure(network).count(), 64);
}

// ---- the handler chain ------------------------------------------------------------------

TEST(TgListener, EachUpdateKindReachesItsHandler) {
  const std::size_t mark = log_mark();
  Harness h;
  h.standin.push_update(text_update(42, 1, "hi"));
  h.standin.push_update(text_update(42, 1, "hi, edited", "edited_message"));
  h.standin.push_update(json(R"({"callback_query":{"id":"q","from":)" + user_json(42) + "}}"));
  h.standin.push_update(reaction_update(42, 10, "[]", emojis({"👍"})));
  h.standin.push_update(reaction_update(42, 10, emojis({"👍"}), emojis({"🔥"})));
  h.standin.push_update(reaction_update(42, 10, emojis({"🔥"}), emojis({"👍"})));
  h.standin.push_update(
      reaction_update(42, 10, "[]", R"([{"type":"custom_emoji","custom_emoji_id":"5"}])"));
  h.standin.push_update(message_update(-100, 3, R"("text":"in a group")", "message", "supergroup"));
  h.standin.push_update(message_update(42, 2, R"("story":{"chat":)" + chat_json(42) + R"(,"id":1})"));
  h.standin.push_update(member_update(42, "kicked"));
  h.standin.push_update(member_update(42, "member"));
  h.start();

  // The sender is watched before the item reaches the bridge loop.
  EXPECT_EQ(h.next(), "item Message 42/1 hi");
  auto watched = h.command_rx->try_recv();
  ASSERT_TRUE(watched);
  EXPECT_EQ(std::get<Command::MonitorUser>(watched.item->kind).user_info,
            (OutboundUserInfo{42, std::nullopt, "Alice", std::nullopt}));
  EXPECT_EQ(h.next(), "item Message 42/1 hi, edited");
  EXPECT_TRUE(h.command_rx->try_recv());
  EXPECT_THAT(h.next_n(6),
              ElementsAre("item Reaction 42/10 [] -> [👍]", "item VirtualMessage 42/10 🔥",
                          "item Reaction 42/10 [👍] -> []", "delete virtual 42/10", "item Reaction 42/10 [] -> [👍]",
                          "item Message 42/2 ⚠ *The received Telegram message has unsupported features and cannot be "
                          "bridged properly*\n\n!1 Unsupported media kind - Story!\n"));
  EXPECT_THAT(h.next_n(2), ElementsAre("block 42", "unblock 42"));
  EXPECT_EQ(h.next(milliseconds(200)), "<none>");
  EXPECT_FALSE(h.command_rx->try_recv()) << "a refused message does not ask for a watch";
  EXPECT_THAT(h.standin.methods(), ::testing::Not(::testing::Contains("leaveChat")));

  const auto dropped = log_records(mark, "Dropping message from non direct chat");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(field(dropped[0], "level"), "DEBUG");
  EXPECT_EQ(field(dropped[0], "target"), "wispline::tg");
  const auto reactions = log_records(mark, "The message reactions cannot be bridged");
  ASSERT_EQ(reactions.size(), 1u);
  EXPECT_EQ(field(reactions[0], "level"), "WARN");
  EXPECT_EQ(field(reactions[0], "target"), "wispline::tg::bot");
  EXPECT_EQ(field(reactions[0], "error"), "Paid and custom emojis are not supported!");
  EXPECT_TRUE(log_records(mark, "Error: ").empty());
  EXPECT_TRUE(log_records(mark, "Skipping").empty()) << "the callback query is dropped without a log";
}

TEST(TgListener, MemberChangesBlockUnblockOrLeave) {
  const std::size_t mark = log_mark();
  Harness h;
  struct Case {
    std::int64_t chat;
    const char* status;
    const char* type;
    const char* command;  // nullptr: the bot leaves the chat
  };
  const Case cases[] = {
      {42, "kicked", "private", "block 42"},
      {43, "member", "private", "unblock 43"},
      {-1001, "member", "supergroup", "unblock -1001"},
      {-1002, "administrator", "supergroup", nullptr},
      {-1003, "creator", "group", nullptr},
      {-1004, "restricted", "supergroup", nullptr},
      {-1005, "left", "group", nullptr},
      {-1006, "some_new_status", "channel", nullptr},
  };
  h.standin.fail_next("leaveChat", Failure::bad_request("chat not found"));
  std::set<std::string> expected_commands;
  std::set<std::int64_t> expected_leaves;
  for (const Case& c : cases) {
    h.standin.push_update(member_update(c.chat, c.status, c.type));
    if (c.command) expected_commands.insert(c.command);
    else expected_leaves.insert(c.chat);
  }
  h.start();
  std::set<std::string> commands;
  for (std::size_t i = 0; i < expected_commands.size(); ++i) commands.insert(h.next());
  EXPECT_EQ(commands, expected_commands);
  const auto leaves = h.wait_requests("leaveChat", expected_leaves.size());
  std::set<std::int64_t> left;
  for (const auto& r : leaves) {
    EXPECT_EQ(r.params.as_object().size(), 1u);
    left.insert(member(r.params, "chat_id")->as_int());
  }
  EXPECT_EQ(left, expected_leaves);
  EXPECT_EQ(h.next(milliseconds(200)), "<none>");

  const auto warnings = log_records(mark, "Got unexpected chat member kind");
  ASSERT_EQ(warnings.size(), expected_leaves.size());
  std::set<std::string> statuses;
  for (const auto& w : warnings) {
    EXPECT_EQ(field(w, "level"), "WARN");
    const std::string kind = field(w, "kind");
    statuses.insert(kind.substr(0, kind.find(' ')));
    EXPECT_THAT(kind, HasSubstr(R"("status":")" + kind.substr(0, kind.find(' ')) + R"(","user":{"id":7000001)"));
  }
  EXPECT_EQ(statuses, (std::set<std::string>{"administrator", "creator", "restricted", "left", "some_new_status"}));
  EXPECT_TRUE(log_records(mark, "Error").empty()) << "the failed leaveChat is not logged";
}

TEST(TgListener, UnreadableUpdatesAreLoggedAndSkipped) {
  const std::size_t mark = log_mark();
  Harness h;
  const std::vector<std::string> bad = {
      R"({"message":"not a message"})",
      R"({"message":{"message_id":1,"chat":{"id":1}}})",
      R"({"message":{"message_id":4294967296,"date":0,"chat":{"id":1,"type":"private"},"text":"x"}})",
      R"({"message_reaction":{"chat":{"id":1,"type":"private"},"message_id":1,"date":0,"old_reaction":[{"type":"emoji"}],"new_reaction":[]}})",
      R"({"my_chat_member":{"chat":{"id":1,"type":"private"},"new_chat_member":{}}})",
      R"({"message":{"message_id":1,"date":0,"chat":{"id":1,"type":"private"},"text":"a"},"edited_message":{"message_id":1,"date":0,"chat":{"id":1,"type":"private"},"text":"b"}})",
  };
  for (const auto& b : bad) h.standin.push_update(json(b));
  const std::int64_t last_bad = h.standin.push_update(json(R"({"message":{"chat":null}})"));
  h.standin.push_update(text_update(42, 1, "still here"));
  h.start();
  EXPECT_EQ(h.next(), "item Message 42/1 still here");
  const auto polls = h.wait_requests("getUpdates", 2);
  ASSERT_GE(polls.size(), 2u);
  EXPECT_EQ(member(polls[1].params, "offset")->as_int(), last_bad + 2);

  const auto skipped = log_records(mark, "Skipping an update that cannot be read");
  ASSERT_EQ(skipped.size(), bad.size() + 1);
  for (const auto& s : skipped) {
    EXPECT_EQ(field(s, "level"), "ERROR");
    EXPECT_NE(field(s, "error"), "<missing>");
    EXPECT_THAT(field(s, "update"), HasSubstr(R"("update_id":)"));
  }
  EXPECT_THAT(field(skipped[0], "update"), HasSubstr(R"("message":"not a message")"));
}

TEST(TgListener, ClosedQueuesDropWithoutStoppingTheListener) {
  Harness h;
  h.bridge_rx.reset();
  h.standin.push_update(text_update(42, 1, "one"));
  h.standin.push_update(member_update(42, "kicked"));
  h.standin.push_update(text_update(43, 1, "two"));
  h.start();
  auto first = h.next_monitored();
  auto second = h.next_monitored();
  ASSERT_TRUE(first && second);
  EXPECT_EQ((std::set<std::uint64_t>{first->id, second->id}), (std::set<std::uint64_t>{42, 43}));
  h.command_rx.reset();
  h.wait_requests("getUpdates", 2);
  h.standin.push_update(text_update(42, 2, "three"));
  EXPECT_GE(h.wait_requests("getUpdates", 3).size(), 3u) << "the listener polls on";
}

// ---- per-chat workers ------------------------------------------------------------------

TEST(TgListener, InterleavedChatsKeepTheirOwnOrder) {
  Harness h;
  constexpr int kChats = 20;
  constexpr int kPerChat = 15;
  for (int m = 1; m <= kPerChat; ++m) {
    for (int c = 1; c <= kChats; ++c) h.standin.push_update(text_update(1000 + c, m, "x"));
  }
  h.start();
  std::map<std::int64_t, std::vector<std::int32_t>> seen;
  for (int i = 0; i < kChats * kPerChat; ++i) {
    auto got = h.bridge_rx->recv_until(steady_clock::now() + milliseconds(5000));
    ASSERT_TRUE(got) << "after " << i << " items";
    const auto* m = std::get<BridgeCommand::TgItem>(got.item->kind).item.get_if<OutboundMsgData>();
    ASSERT_NE(m, nullptr);
    seen[m->chat_id].push_back(m->id);
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kChats));
  std::vector<std::int32_t> in_order(kPerChat);
  for (int m = 0; m < kPerChat; ++m) in_order[static_cast<std::size_t>(m)] = m + 1;
  for (const auto& [chat, ids] : seen) EXPECT_EQ(ids, in_order) << "chat " << chat;
}

// Chat 42's worker is held up by a slow leaveChat: the chat's later updates
// wait for it, another chat's do not.
TEST(TgListener, OneUpdateAtATimePerChatAndChatsSideBySide) {
  Harness h;
  constexpr milliseconds kSlow(3000);
  h.standin.delay_next("leaveChat", kSlow);
  h.standin.push_update(member_update(42, "left"));
  h.standin.push_update(text_update(42, 1, "after leaving"));
  h.standin.push_update(member_update(42, "kicked"));
  h.standin.push_update(text_update(43, 1, "elsewhere"));
  const auto started = steady_clock::now();
  h.start();
  EXPECT_EQ(h.next(), "item Message 43/1 elsewhere");
  EXPECT_LT(steady_clock::now() - started, kSlow);
  EXPECT_THAT(h.next_n(2), ElementsAre("item Message 42/1 after leaving", "block 42"));
  EXPECT_GE(steady_clock::now() - started, kSlow);
}

// 64 updates of a chat may wait; the 65th holds up polling until the chat's
// worker takes one, so an update of another chat behind it waits as well.
TEST(TgListener, FullChatQueueHoldsPollingBack) {
  constexpr milliseconds kSlow(3000);
  for (int waiting : {64, 65}) {
    SCOPED_TRACE(waiting);
    Harness h;
    h.standin.delay_next("leaveChat", kSlow);
    h.standin.push_update(member_update(42, "left"));
    for (int i = 1; i <= waiting; ++i) h.standin.push_update(text_update(42, i, "queued"));
    h.standin.push_update(text_update(43, 1, "elsewhere"));
    const auto started = steady_clock::now();
    h.start();
    std::optional<steady_clock::duration> other_at;
    std::int32_t next_id = 1;
    for (int i = 0; i < waiting + 1; ++i) {
      auto got = h.bridge_rx->recv_until(steady_clock::now() + milliseconds(5000));
      ASSERT_TRUE(got);
      const auto* m = std::get<BridgeCommand::TgItem>(got.item->kind).item.get_if<OutboundMsgData>();
      ASSERT_NE(m, nullptr);
      if (m->chat_id == 43) {
        other_at = steady_clock::now() - started;
      } else {
        EXPECT_EQ(m->id, next_id++);
      }
    }
    ASSERT_TRUE(other_at.has_value());
    if (waiting == 64) EXPECT_LT(*other_at, kSlow);
    else EXPECT_GE(*other_at, kSlow);
  }
}

// ---- the start of the Telegram side ---------------------------------------------

net::awaitable<void> record_watch(kit::async::UnboundedSender<std::uint64_t> watched, OutboundUserInfo user) {
  static_cast<void>(watched.send(user.id));
  co_return;
}
net::awaitable<void> no_task() { co_return; }

net::awaitable<void> start_side(api::Bot bot, bridge::ToQnc to_qnc, BackgroundTasks tasks,
                                kit::async::OneshotSender<BotController> out) {
  static_cast<void>(out.send(start(co_await net::this_coro::executor, bot, std::move(to_qnc), std::move(tasks))));
}

// The listener's messages reach the bridge loop and have their sender
// watched by the executor, whose controller the start hands out.
TEST(TgStart, RunsTheListenerAndTheExecutorTogether) {
  Harness h;
  auto [watch_tx, watch_rx] = kit::async::unbounded<std::uint64_t>();
  BackgroundTasks tasks{
      .download = [](api::Bot, bridge::ToQnc, OutboundMsgData) { return no_task(); },
      .upload = [](api::Bot, bridge::ToQnc, MsgData) { return no_task(); },
      .monitor_user = [tx = watch_tx](api::Bot, bridge::ToQnc,
                                      OutboundUserInfo user) { return record_watch(tx, std::move(user)); },
  };
  auto [controller_tx, controller_rx] = kit::async::oneshot<BotController>();
  h.runtime.spawn(start_side(h.bot(), *h.to_qnc, std::move(tasks), std::move(controller_tx)));
  std::optional<BotController> controller = h.runtime.block_on(controller_rx.recv());
  ASSERT_TRUE(controller);

  h.standin.push_update(text_update(42, 1, "hi"));
  EXPECT_EQ(h.next(), "item Message 42/1 hi");
  auto watched = watch_rx.recv_until(steady_clock::now() + milliseconds(5000));
  ASSERT_TRUE(watched);
  EXPECT_EQ(*watched.item, 42u);

  controller->send_cmd(Command{Command::SendMessage{MsgData{std::nullopt, "hello", std::nullopt, std::nullopt,
                                                            {core::UserId(5), 10}, 42}}});
  EXPECT_EQ(h.next(), "bridged 5:10 -> 42/1");
}

}  // namespace
}  // namespace wispline::tg::bot
