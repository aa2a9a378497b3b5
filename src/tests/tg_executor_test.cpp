#include "tg/bot/executor.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "botapi_standin/standin.h"
#include "kit/async/runtime.h"
#include "kit/json/read.h"
#include "kit/json/write.h"
#include "json_text.h"
#include "kit/log.h"
#include "log_file.h"

namespace wispline::tg::bot {
namespace {

namespace net = boost::asio;
using bridge::BridgeCommand;
using bridge::db::QncUniqueMessageId;
using bridge::db::TgUniqueMessageId;
using kit::json::Value;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using tests::botapi::BotApiStandin;
using tests::botapi::Failure;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kToken = "123456789:AAH-executor-secret-token";
constexpr std::string_view kUnreachableNotice =
    "⚠ *Unreachable user*\n\n!1 Cannot reach the user. You are either blacklisted or you have recovered a user "
    "who never contacted you before!\n";
constexpr std::string_view kNotModified =
    "message is not modified: specified new message content and reply markup are exactly the same as a current "
    "content and reply markup of the message";

using tests::json;
using tests::text_of;
// A JSON text in sorted key order, for comparing request parameters.
std::string sorted(std::string_view text) { return text_of(json(text)); }

// ---- the log ---------------------------------------------------------------------

using tests::log_text;
const auto* const kLogFile = ::testing::AddGlobalTestEnvironment(new tests::LogFile);
// The messages of the records written since `mark` at `level`.
std::vector<std::string> log_messages(std::size_t mark, std::string_view level) {
  std::vector<std::string> out;
  std::istringstream lines(log_text().substr(mark));
  for (std::string line; std::getline(lines, line);) {
    Value record = json(line);
    const Value* l = kit::json::find(record.as_object(), "level");
    const Value* m = kit::json::find(record.as_object(), "message");
    if (l && m && l->is_string() && m->is_string() && l->as_string() == level) out.push_back(m->as_string());
  }
  return out;
}

// ---- what reaches the bridge loop ------------------------------------------------

std::string id_text(const TgUniqueMessageId& id) { return std::to_string(id.chat_id) + "/" + std::to_string(id.msg_id); }
std::string id_text(const QncUniqueMessageId& id) {
  return std::to_string(id.user_id.value()) + ":" + std::to_string(id.msg_id);
}

std::string describe(const BridgeCommand& command) {
  if (auto* b = std::get_if<BridgeCommand::BridgedQncMsg>(&command.kind)) {
    return "bridged " + id_text(b->qnc_id) + " -> " + id_text(b->tg_id);
  }
  if (auto* v = std::get_if<BridgeCommand::BridgedQncVirtMsg>(&command.kind)) {
    return "virtual " + id_text(v->qnc_id) + " -> " + id_text(v->tg_id);
  }
  if (auto* d = std::get_if<BridgeCommand::DeleteQncUser>(&command.kind)) {
    return "delete user " + std::to_string(d->tg_chat_id) + " " + d->notice;
  }
  if (auto* m = std::get_if<BridgeCommand::DirectQncMsg>(&command.kind)) {
    return "direct " + std::to_string(m->user_id.value()) + " reply " +
           (m->reply_to ? std::to_string(*m->reply_to) : "none") + " " + m->text;
  }
  return "other";
}

// ---- harness ---------------------------------------------------------------------

struct Waits {
  std::mutex mutex;
  std::vector<milliseconds> list;
  std::vector<milliseconds> get() {
    std::lock_guard lock(mutex);
    return list;
  }
};

net::awaitable<void> record_wait(std::shared_ptr<Waits> waits, milliseconds wait) {
  std::lock_guard lock(waits->mutex);
  waits->list.push_back(wait);
  co_return;
}

net::awaitable<void> run_and_flag(net::awaitable<void> task, std::shared_ptr<std::atomic<bool>> done) {
  co_await std::move(task);
  done->store(true);
}

QncUniqueMessageId qnc(std::int64_t user, std::int64_t msg) { return {core::UserId(user), msg}; }

Command text_cmd(std::int64_t chat, std::string text, std::int64_t qnc_msg = 10,
                 std::optional<std::int32_t> reply_to = std::nullopt, std::optional<std::int32_t> edit_id = std::nullopt) {
  return Command{Command::SendMessage{MsgData{std::move(text), edit_id, reply_to, qnc(5, qnc_msg), chat}}};
}

struct Harness {
  BotApiStandin standin{std::string(kToken)};
  std::optional<kit::async::UnboundedReceiver<BridgeCommand>> bridge_rx;
  std::optional<bridge::ToQnc> to_qnc;
  std::optional<BotController> controller;
  std::shared_ptr<Waits> waits = std::make_shared<Waits>();
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  kit::async::Runtime runtime{2};  // declared last: stopped first

  explicit Harness(api::RetryPolicy retry = api::RetryPolicy::none()) {
    auto [btx, brx] = kit::async::unbounded<BridgeCommand>();
    auto [ctx, crx] = kit::async::unbounded<Command>();
    to_qnc.emplace(std::move(btx));
    bridge_rx.emplace(std::move(brx));
    controller.emplace(std::move(ctx));
    runtime.spawn(run_and_flag(command_listener(bot(retry), std::move(crx), *to_qnc), done));
  }

  api::Bot bot(api::RetryPolicy retry = api::RetryPolicy::none()) {
    ::setenv(api::kBaseUrlVar, standin.url().c_str(), 1);
    auto made = api::Bot::create(
        kit::Secret(kToken),
        {.retry = retry, .sleep = [w = waits](milliseconds wait) { return record_wait(w, wait); }});
    ::unsetenv(api::kBaseUrlVar);
    if (!made) throw std::runtime_error(made.error().text());
    return std::move(made).value();
  }

  void send(Command command) { controller->send_cmd(std::move(command)); }

  std::string next(milliseconds wait = milliseconds(5000)) {
    auto got = bridge_rx->recv_until(steady_clock::now() + wait);
    return got ? describe(*got.item) : "<none>";
  }

  // Sends a text to a fresh chat and waits for its link: every command queued
  // before it has been carried out by then.
  void barrier() {
    send(text_cmd(999, "barrier", 999));
    ASSERT_EQ(next(), "bridged 5:999 -> 999/" + std::to_string(++barriers_));
  }

  std::vector<std::string> params(std::string_view method) {
    std::vector<std::string> out;
    for (const auto& r : standin.requests(method)) out.push_back(text_of(r.params));
    return out;
  }

  // A message in the stand-in, sent outside the executor.
  std::int32_t seed_text(std::int64_t chat, std::string_view text) {
    auto id = runtime.block_on(seed_text_call(bot(), chat, std::string(text)));
    return id;
  }
  static net::awaitable<std::int32_t> seed_text_call(api::Bot bot, std::int64_t chat, std::string text) {
    auto answer = co_await bot.call("sendMessage", json(R"({"chat_id":)" + std::to_string(chat) + R"(,"text":")" +
                                                        text + R"("})"));
    if (!answer) throw std::runtime_error(answer.error().text());
    co_return static_cast<std::int32_t>(kit::json::find(answer->as_object(), "message_id")->as_int());
  }

  int barriers_ = 0;
};

// A photo with a caption, sent outside the executor.
net::awaitable<kit::Result<std::size_t>> read_once(std::shared_ptr<std::string> data, std::span<char> buffer) {
  const std::size_t n = std::min(buffer.size(), data->size());
  std::memcpy(buffer.data(), data->data(), n);
  data->erase(0, n);
  co_return n;
}
net::awaitable<std::int32_t> seed_photo(api::Bot bot, std::int64_t chat, std::string caption) {
  auto data = std::make_shared<std::string>("JPEGDATA");
  api::Reader reader = [data](std::span<char> buffer) { return read_once(data, buffer); };
  std::vector<api::FormField> fields;
  fields.push_back(api::FormField{"chat_id", std::to_string(chat)});
  fields.push_back(api::FormField{"caption", std::move(caption)});
  api::FilePart part{"photo", "a.jpg", "image/jpeg", std::move(reader)};
  auto answer = co_await bot.call_multipart("sendPhoto", std::move(fields), std::move(part));
  if (!answer) throw std::runtime_error(answer.error().text());
  co_return static_cast<std::int32_t>(kit::json::find(answer->as_object(), "message_id")->as_int());
}

// ---- texts -------------------------------------------------------------------------

TEST(TgExecutor, SendsTextsAndLinksThem) {
  Harness h;
  const std::int32_t earlier = h.seed_text(42, "earlier");
  h.send(text_cmd(42, "hello", 10));
  h.send(text_cmd(42, "an answer", 11, earlier));
  h.send(text_cmd(42, "to a gone message", 12, 77));  // still sent, without the reply
  EXPECT_EQ(h.next(), "bridged 5:10 -> 42/2");
  EXPECT_EQ(h.next(), "bridged 5:11 -> 42/3");
  EXPECT_EQ(h.next(), "bridged 5:12 -> 42/4");
  EXPECT_THAT(h.params("sendMessage"),
              ElementsAre(sorted(R"({"chat_id":42,"text":"earlier"})"), sorted(R"({"chat_id":42,"text":"hello"})"),
                          sorted(R"({"chat_id":42,"text":"an answer","reply_parameters":{"message_id":1,)"
                                 R"("allow_sending_without_reply":true}})"),
                          sorted(R"({"chat_id":42,"text":"to a gone message","reply_parameters":{"message_id":77,)"
                                 R"("allow_sending_without_reply":true}})")));
  auto answer = h.standin.message(42, 3);
  auto unanswered = h.standin.message(42, 4);
  ASSERT_TRUE(answer && unanswered);
  EXPECT_TRUE(kit::json::find(answer->as_object(), "reply_to_message"));
  EXPECT_FALSE(kit::json::find(unanswered->as_object(), "reply_to_message"));
}

TEST(TgExecutor, EditsTextOrCaption) {
  Harness h;
  const std::int32_t text_msg = h.seed_text(42, "old");
  const std::int32_t photo_msg = h.runtime.block_on(seed_photo(h.bot(), 42, "old caption"));
  h.send(text_cmd(42, "new", 20, std::nullopt, text_msg));
  h.send(text_cmd(42, "new caption", 21, std::nullopt, photo_msg));
  h.send(text_cmd(42, "new", 22, std::nullopt, text_msg));  // the same text again
  h.barrier();  // no edit reports anything
  EXPECT_THAT(h.params("editMessageText"),
              ElementsAre(sorted(R"({"chat_id":42,"message_id":1,"text":"new"})"),
                          sorted(R"({"chat_id":42,"message_id":2,"text":"new caption"})"),
                          sorted(R"({"chat_id":42,"message_id":1,"text":"new"})")));
  EXPECT_THAT(h.params("editMessageCaption"),
              ElementsAre(sorted(R"({"chat_id":42,"message_id":2,"caption":"new caption"})")));
  auto text_now = h.standin.message(42, text_msg);
  auto photo_now = h.standin.message(42, photo_msg);
  ASSERT_TRUE(text_now && photo_now);
  EXPECT_EQ(kit::json::find(text_now->as_object(), "text")->as_string(), "new");
  EXPECT_EQ(kit::json::find(photo_now->as_object(), "caption")->as_string(), "new caption");
}

TEST(TgExecutor, FailedEditTellsTheSender) {
  Harness h;
  // Neither the text nor the caption of a missing message can be edited.
  h.send(text_cmd(42, "new", 30, std::nullopt, 404));
  EXPECT_EQ(h.next(), "direct 5 reply 30 ⚠ *This message was not sent due to an error*\n\n"
                      "!1 A Telegram's error: Bad Request: message to edit not found!\n");
  EXPECT_EQ(h.standin.methods(), (std::vector<std::string>{"editMessageText", "editMessageCaption"}));
}

// ---- error answers of a text send --------------------------------------------------

TEST(TgExecutor, UnreachableUserOnTextDeletesTheProfile) {
  struct Case {
    const char* what;
    Failure failure;
  };
  for (const Case& c : {Case{"blocked", Failure::blocked()}, Case{"no chat", Failure::bad_request("chat not found")}}) {
    SCOPED_TRACE(c.what);
    Harness h;
    const std::size_t mark = log_text().size();
    h.standin.fail_next("sendMessage", c.failure);
    h.send(text_cmd(42, "hi", 10));
    h.send(text_cmd(43, "next", 11));
    EXPECT_EQ(h.next(), "delete user 42 " + std::string(kUnreachableNotice));
    EXPECT_EQ(h.next(), "bridged 5:11 -> 43/1");
    EXPECT_THAT(log_messages(mark, "ERROR"), ElementsAre("Cannot send message - Unreachable user"));
  }
}

TEST(TgExecutor, OtherSendFailuresTellTheSenderAndGoOn) {
  Harness h;
  const std::size_t mark = log_text().size();
  h.standin.fail_next("sendMessage", Failure{403, "Forbidden: bot can't initiate conversation with a user", {}});
  h.send(text_cmd(42, "hi", 10));
  h.send(text_cmd(42, "again", 11));
  EXPECT_EQ(h.next(), "direct 5 reply 10 ⚠ *This message was not sent due to an error*\n\n"
                      "!1 A Telegram's error: Forbidden: bot can't initiate conversation with a user!\n");
  EXPECT_EQ(h.next(), "bridged 5:11 -> 42/1");
  EXPECT_THAT(log_messages(mark, "ERROR"), ElementsAre("Cannot send message due to an error"));
}

TEST(TgExecutor, RetriesEndInAPerMessageFailure) {
  // Rate limits: the client waits retry_after and sends again; when it gives
  // up the message fails alone.
  {
    Harness h(api::RetryPolicy{.network_attempts = 1, .rate_limit_retries = 2});
    h.standin.fail_next("sendMessage", Failure::too_many(3), 3);
    h.send(text_cmd(42, "hi", 10));
    h.send(text_cmd(42, "later", 11));
    EXPECT_EQ(h.next(), "direct 5 reply 10 ⚠ *This message was not sent due to an error*\n\n!1 Retry after 3s!\n");
    EXPECT_EQ(h.next(), "bridged 5:11 -> 42/1");
    EXPECT_EQ(h.waits->get(), (std::vector<milliseconds>{milliseconds(3000), milliseconds(3000)}));
  }
  // Network errors: bounded back-off, then a failure of this message only.
  {
    Harness h(api::RetryPolicy{.network_attempts = 3, .first_backoff = milliseconds(100),
                               .max_backoff = milliseconds(1000), .rate_limit_retries = 0});
    h.standin.drop_next("sendMessage", 3);
    h.send(text_cmd(42, "hi", 10));
    h.send(text_cmd(42, "later", 11));
    const std::string failed = h.next();
    EXPECT_THAT(failed, HasSubstr("direct 5 reply 10 ⚠ *This message was not sent due to an error*\n\n"
                                  "!1 A network error: "));
    EXPECT_THAT(failed, Not(HasSubstr(std::string(kToken))));
    EXPECT_EQ(h.next(), "bridged 5:11 -> 42/1");
    EXPECT_EQ(h.waits->get(), (std::vector<milliseconds>{milliseconds(100), milliseconds(200)}));
    EXPECT_FALSE(h.done->load());
  }
  // A retry that gets through is a plain success.
  {
    Harness h(api::RetryPolicy{.network_attempts = 3, .first_backoff = milliseconds(100)});
    h.standin.drop_next("sendMessage", 1);
    h.send(text_cmd(42, "hi", 10));
    EXPECT_EQ(h.next(), "bridged 5:10 -> 42/1");
  }
  EXPECT_THAT(log_text(), Not(HasSubstr(std::string(kToken))));
}

TEST(TgExecutor, EmptyTextIsSkipped) {
  Harness h;
  const std::size_t mark = log_text().size();
  h.send(text_cmd(42, "", 10));
  h.send(Command{Command::SendVirtMessage{"", qnc(5, 12), {42, 1}}});
  h.barrier();
  EXPECT_EQ(h.standin.methods(), (std::vector<std::string>{"sendMessage"}));  // the barrier alone
  EXPECT_THAT(log_messages(mark, "WARN"),
              ElementsAre("Skipping a message with an empty text", "Skipping a message with an empty text"));
}

// An edit to an empty text clears a photo's caption; Telegram never gets an
// empty message text.
TEST(TgExecutor, EditToAnEmptyTextClearsTheCaption) {
  Harness h;
  const std::int32_t photo_msg = h.runtime.block_on(seed_photo(h.bot(), 42, "old caption"));
  h.send(text_cmd(42, "", 11, std::nullopt, photo_msg));
  h.barrier();
  EXPECT_TRUE(h.params("editMessageText").empty());
  const std::string expected =
      R"({"caption":"","chat_id":42,"message_id":)" + std::to_string(photo_msg) + "}";
  EXPECT_THAT(h.params("editMessageCaption"), ElementsAre(sorted(expected)));
}

// ---- deletions, notices, reactions, forwards -----------------------------------------

TEST(TgExecutor, DeletesAndAcceptsGoneMessages) {
  Harness h;
  const std::int32_t msg = h.seed_text(42, "doomed");
  const std::size_t mark = log_text().size();
  h.send(Command{Command::DeleteMessage{{42, msg}}});
  h.send(Command{Command::DeleteMessage{{42, msg}}});  // "message to delete not found"
  h.standin.fail_next("deleteMessage", Failure::bad_request("message can't be deleted"));
  h.send(Command{Command::DeleteMessage{{42, 50}}});
  h.barrier();
  EXPECT_THAT(h.params("deleteMessage"), ElementsAre(sorted(R"({"chat_id":42,"message_id":1})"),
                                                     sorted(R"({"chat_id":42,"message_id":1})"),
                                                     sorted(R"({"chat_id":42,"message_id":50})")));
  EXPECT_FALSE(h.standin.message(42, msg));
  EXPECT_TRUE(log_messages(mark, "ERROR").empty());

  h.standin.fail_next("deleteMessage", Failure{500, "Internal Server Error", {}});
  h.send(Command{Command::DeleteMessage{{42, 60}}});
  h.barrier();  // logged, nothing reported, the executor goes on
  EXPECT_THAT(log_messages(mark, "ERROR"), ElementsAre("Cannot delete message due to an error"));
}

TEST(TgExecutor, VirtualMessagesAreRepliesAndFailuresAreDropped) {
  Harness h;
  const std::int32_t msg = h.seed_text(42, "original");
  h.send(Command{Command::SendVirtMessage{"a notice", qnc(5, 30), {42, msg}}});
  EXPECT_EQ(h.next(), "virtual 5:30 -> 42/2");
  h.send(Command{Command::SendVirtMessage{"to a gone message", qnc(5, 31), {42, 77}}});
  h.standin.block_chat(43);
  h.send(Command{Command::SendVirtMessage{"to a blocked user", qnc(5, 32), {43, 1}}});
  h.barrier();  // neither failure is reported
  EXPECT_THAT(h.params("sendMessage"),
              ElementsAre(sorted(R"({"chat_id":42,"text":"original"})"),
                          sorted(R"({"chat_id":42,"text":"a notice","reply_parameters":{"message_id":1}})"),
                          sorted(R"({"chat_id":42,"text":"to a gone message","reply_parameters":{"message_id":77}})"),
                          sorted(R"({"chat_id":43,"text":"to a blocked user","reply_parameters":{"message_id":1}})"),
                          sorted(R"({"chat_id":999,"text":"barrier"})")));
}

TEST(TgExecutor, SetsAndClearsReactions) {
  Harness h;
  const std::int32_t msg = h.seed_text(42, "liked");
  h.send(Command{Command::UpdateReaction{"👍", {42, msg}}});
  h.send(Command{Command::UpdateReaction{std::nullopt, {42, msg}}});
  h.send(Command{Command::UpdateReaction{"👍", {42, 99}}});  // fails; dropped
  h.barrier();
  EXPECT_THAT(h.params("setMessageReaction"),
              ElementsAre(sorted(R"({"chat_id":42,"message_id":1,"reaction":[{"type":"emoji","emoji":"👍"}]})"),
                          sorted(R"({"chat_id":42,"message_id":1,"reaction":[]})"),
                          sorted(R"({"chat_id":42,"message_id":99,"reaction":[{"type":"emoji","emoji":"👍"}]})")));
  EXPECT_EQ(text_of(*h.standin.reaction(42, msg)), "[]");
}

TEST(TgExecutor, ForwardsAndLinksTheCopy) {
  Harness h;
  const std::size_t mark = log_text().size();
  const std::int32_t msg = h.seed_text(42, "worth sharing");
  h.send(Command{Command::PerfectForward{qnc(6, 40), {42, msg}, 43}});
  EXPECT_EQ(h.next(), "bridged 6:40 -> 43/1");
  EXPECT_THAT(h.params("forwardMessage"), ElementsAre(sorted(R"({"chat_id":43,"from_chat_id":42,"message_id":1})")));

  h.standin.block_chat(44);
  h.send(Command{Command::PerfectForward{qnc(6, 41), {42, msg}, 44}});
  EXPECT_EQ(h.next(), "delete user 44 " + std::string(kUnreachableNotice));
  h.send(Command{Command::PerfectForward{qnc(6, 42), {42, 77}, 43}});
  EXPECT_EQ(h.next(), "direct 6 reply 42 ⚠ *This message was not sent due to an error*\n\n"
                      "!1 A Telegram's error: Bad Request: message to forward not found!\n");
  EXPECT_THAT(log_messages(mark, "ERROR"), ElementsAre("Cannot forward message due to an error"));
}

// ---- the task --------------------------------------------------------------------

TEST(TgExecutor, EndsQuietlyWhenEveryControllerIsGone) {
  Harness h;
  h.send(text_cmd(42, "last words", 10));
  h.controller.reset();
  EXPECT_EQ(h.next(), "bridged 5:10 -> 42/1");
  const auto deadline = steady_clock::now() + milliseconds(5000);
  while (!h.done->load() && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_TRUE(h.done->load());
  EXPECT_EQ(h.next(milliseconds(100)), "<none>");
}

TEST(TgExecutor, RemembersEachWatchedUserOnce) {
  BotApiStandin standin{std::string(kToken)};
  ::setenv(api::kBaseUrlVar, standin.url().c_str(), 1);
  auto bot = api::Bot::create(kit::Secret(kToken), {.retry = api::RetryPolicy::none()});
  ::unsetenv(api::kBaseUrlVar);
  ASSERT_TRUE(bot);
  auto [btx, brx] = kit::async::unbounded<BridgeCommand>();
  auto [ctx, crx] = kit::async::unbounded<Command>();
  CommandDispatcher dispatcher(std::move(bot).value(), std::move(crx), btx);
  {
    BotController controller(std::move(ctx));
    for (auto [id, name] : {std::pair<std::uint64_t, const char*>{7, "A"}, {7, "A again"}, {8, "B"}}) {
      OutboundUserInfo user;
      user.id = id;
      user.first_name = name;
      controller.send_cmd(Command{Command::MonitorUser{user}});
    }
  }
  kit::async::Runtime runtime{1};
  runtime.block_on(dispatcher.dispatch_commands());
  EXPECT_EQ(dispatcher.watched_users(), (std::set<std::uint64_t>{7, 8}));
  EXPECT_TRUE(standin.requests().empty());
}

}  // namespace
}  // namespace wispline::tg::bot
