#include "tg/bot/executor.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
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
#include "store_env.h"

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

net::awaitable<void> run_and_flag(net::awaitable<void> task, std::shared_ptr<std::atomic<bool>> done) {
  co_await std::move(task);
  done->store(true);
}

QncUniqueMessageId qnc(std::int64_t user, std::int64_t msg) { return {core::UserId(user), msg}; }

Command text_cmd(std::int64_t chat, std::string text, std::int64_t qnc_msg = 10,
                 std::optional<std::int32_t> reply_to = std::nullopt, std::optional<std::int32_t> edit_id = std::nullopt) {
  return Command{
      Command::SendMessage{MsgData{std::nullopt, std::move(text), edit_id, reply_to, qnc(5, qnc_msg), chat}}};
}

// ---- the tasks the executor starts -----------------------------------------------

// Bodies of the download, upload and profile-watch tasks that record what
// they were given and, while `hold` is set, keep running (and so keep their
// permit), so that the limits can be seen.
struct Background {
  std::mutex mutex;
  std::vector<std::string> started;  // "download 42/7", "upload 42 <store name> caption", "watch 7"
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<bool> hold{false};

  void note(std::string what) {
    std::lock_guard lock(mutex);
    started.push_back(std::move(what));
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return started;
  }
  // Waits until `n` tasks have started (or 5 s passed) and gives the count.
  std::size_t wait_started(std::size_t n) {
    const auto deadline = steady_clock::now() + milliseconds(5000);
    while (seen().size() < n && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(2));
    return seen().size();
  }

  static net::awaitable<void> held(std::shared_ptr<Background> self, std::string what) {
    self->note(std::move(what));
    const int now = ++self->running;
    for (int most = self->most_running.load(); now > most && !self->most_running.compare_exchange_weak(most, now);) {
    }
    net::steady_timer timer(co_await net::this_coro::executor);
    while (self->hold.load()) {
      timer.expires_after(milliseconds(2));
      co_await timer.async_wait(net::use_awaitable);
    }
    --self->running;
  }

  // Keeps the message, and with it the file, while it runs.
  static net::awaitable<void> upload(std::shared_ptr<Background> self, MsgData data) {
    co_await held(self, "upload " + std::to_string(data.chat_id) + " " + data.attachment->handle.uniq_name() + " " +
                            data.text);
  }

  BackgroundTasks tasks(std::shared_ptr<Background> self) {
    return BackgroundTasks{
        .download = [self](api::Bot, bridge::ToQnc, OutboundMsgData msg) -> net::awaitable<void> {
          return held(self, "download " + std::to_string(msg.chat_id) + "/" + std::to_string(msg.id));
        },
        .upload = [self](api::Bot, bridge::ToQnc, MsgData data) { return upload(self, std::move(data)); },
        .monitor_user = [self](api::Bot, bridge::ToQnc, OutboundUserInfo user) -> net::awaitable<void> {
          return held(self, "watch " + std::to_string(user.id));
        },
    };
  }
};

struct Harness {
  BotApiStandin standin{std::string(kToken)};
  std::optional<kit::async::UnboundedReceiver<BridgeCommand>> bridge_rx;
  std::optional<bridge::ToQnc> to_qnc;
  std::optional<BotController> controller;
  std::shared_ptr<tests::botapi::RecordedWaits> waits = std::make_shared<tests::botapi::RecordedWaits>();
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Background> background = std::make_shared<Background>();
  kit::async::Runtime runtime{2};  // declared last: stopped first

  explicit Harness(api::RetryPolicy retry = api::RetryPolicy::none()) {
    auto [btx, brx] = kit::async::unbounded<BridgeCommand>();
    auto [ctx, crx] = kit::async::unbounded<Command>();
    to_qnc.emplace(std::move(btx));
    bridge_rx.emplace(std::move(brx));
    controller.emplace(std::move(ctx));
    runtime.spawn(
        run_and_flag(command_listener(bot(retry), std::move(crx), *to_qnc, background->tasks(background)), done));
  }

  api::Bot bot(api::RetryPolicy retry = api::RetryPolicy::none()) {
    return tests::botapi::standin_bot(standin, kToken, {.retry = retry, .sleep = waits->sleeper()});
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

// The line under the notice's title for each kind of failure.
TEST(TgExecutor, NotSentNoticeNamesTheKindOfFailure) {
  using Kind = api::RequestError::Kind;
  const struct {
    api::RequestError error;
    std::string line;
  } cases[] = {
      {{Kind::Api, 400, "Bad Request: message text is empty", std::nullopt},
       "A Telegram's error: Bad Request: message text is empty"},
      {{Kind::Api, 429, "Too Many Requests: retry after 7", 7}, "Retry after 7s"},
      {{Kind::Network, 0, "connecting to api.telegram.org:443: Connection refused", std::nullopt},
       "A network error: connecting to api.telegram.org:443: Connection refused"},
      {{Kind::Invalid, 0, "syntax error at line 1, column 1 (raw: <html>)", std::nullopt},
       "An error while parsing JSON: syntax error at line 1, column 1 (raw: <html>)"},
      {{Kind::Io, 0, "reading the file to send: No such file or directory", std::nullopt},
       "An I/O error: reading the file to send: No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(not_sent_notice(c.error), "⚠ *This message was not sent due to an error*\n\n!1 " + c.line + "!\n");
  }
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

TEST(TgExecutor, WatchesEachUserOnce) {
  Harness h;
  for (auto [id, name] : {std::pair<std::uint64_t, const char*>{7, "A"}, {7, "A again"}, {8, "B"}}) {
    OutboundUserInfo user;
    user.id = id;
    user.first_name = name;
    h.send(Command{Command::MonitorUser{user}});
  }
  h.barrier();
  EXPECT_EQ(h.background->wait_started(2), 2u);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_THAT(h.background->seen(), ::testing::UnorderedElementsAre("watch 7", "watch 8"));
  EXPECT_EQ(h.standin.methods(), std::vector<std::string>{"sendMessage"});  // the barrier's
}

// ---- files -----------------------------------------------------------------------

// A registered file of the store, and a command sending it (or editing with it).
fs::store::ReadyHandle stored(const std::string& name) {
  namespace store = tests::store;
  return fs::store::UninitHandle::init(store::uninit(store::acquire_now(name)), store::meta(name + ".pdf"));
}
Command file_cmd(std::int64_t chat, std::string caption, std::int64_t qnc_msg, const std::string& name,
                 std::optional<std::int32_t> edit_id = std::nullopt) {
  return Command{Command::SendMessage{MsgData{MediaAttachment{stored(name), MediaKind{MediaKind::File{}}},
                                              std::move(caption), edit_id, std::nullopt, qnc(5, qnc_msg), chat}}};
}
// Whether nobody holds the file any more; takes it out of the store then.
bool let_go(const std::string& name) {
  tests::store::settle();
  return tests::store::purge_now(name).has_value();
}

TEST(TgExecutor, FilesGoToUploadTasksThreeAtATime) {
  Harness h;
  h.background->hold = true;
  h.send(file_cmd(42, "first", 21, "exec-up-1"));
  h.send(file_cmd(42, "", 22, "exec-up-2"));  // no caption: still sent
  h.send(file_cmd(42, "third", 23, "exec-up-3"));
  h.send(file_cmd(42, "fourth", 24, "exec-up-4"));
  // A text queued after them goes out while they are held.
  h.send(text_cmd(43, "not held up", 30));
  EXPECT_EQ(h.next(), "bridged 5:30 -> 43/1");
  EXPECT_EQ(h.background->wait_started(3), 3u);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_THAT(h.background->seen(), ::testing::UnorderedElementsAre("upload 42 exec-up-1 first", "upload 42 exec-up-2 ",
                                                                    "upload 42 exec-up-3 third"));
  // The tasks own their files: nothing was let go.
  EXPECT_FALSE(let_go("exec-up-1"));

  h.background->hold = false;
  ASSERT_EQ(h.background->wait_started(4), 4u);
  EXPECT_EQ(h.background->seen().back(), "upload 42 exec-up-4 fourth");
  EXPECT_EQ(h.background->most_running.load(), 3);
  // The executor itself sent no file and no caption.
  EXPECT_EQ(h.standin.methods(), std::vector<std::string>{"sendMessage"});
}

TEST(TgExecutor, AnEditWithAFileChangesTheTextAndLetsTheFileGo) {
  Harness h;
  const std::int32_t sent = h.seed_text(42, "before");
  h.send(file_cmd(42, "after", 40, "exec-edit", sent));
  h.barrier();
  EXPECT_THAT(h.params("editMessageText"),
              ElementsAre(sorted(R"({"chat_id":42,"message_id":)" + std::to_string(sent) + R"(,"text":"after"})")));
  EXPECT_TRUE(h.background->seen().empty());
  EXPECT_TRUE(let_go("exec-edit"));
}

TEST(TgExecutor, DownloadsRunFiveAtATimeBesideTheQueue) {
  Harness h;
  h.background->hold = true;
  for (std::int32_t id = 1; id <= 6; ++id) {
    OutboundMsgData msg;
    msg.chat_id = 42;
    msg.id = id;
    h.send(Command{Command::Download{std::move(msg)}});
  }
  // A text queued after them goes out while they are held.
  h.send(text_cmd(43, "not held up", 30));
  EXPECT_EQ(h.next(), "bridged 5:30 -> 43/1");
  EXPECT_EQ(h.background->wait_started(5), 5u);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(h.background->seen().size(), 5u);
  EXPECT_EQ(h.background->running.load(), 5);

  h.background->hold = false;
  ASSERT_EQ(h.background->wait_started(6), 6u);
  // Permits go in queue order: the sixth starts last.
  EXPECT_EQ(h.background->seen().back(), "download 42/6");
  EXPECT_EQ(h.background->most_running.load(), 5);
}

}  // namespace
}  // namespace wispline::tg::bot
