#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "botapi_standin/standin.h"
#include "kit/async/runtime.h"
#include "kit/json/read.h"
#include "kit/json/write.h"
#include "json_text.h"
#include "kit/log.h"
#include "tg/api/bot.h"

namespace wispline::tg::api {
namespace {

namespace net = boost::asio;
using kit::json::Array;
using kit::json::Object;
using kit::json::Value;
using std::chrono::milliseconds;
using tests::botapi::BotApiStandin;
using tests::botapi::Failure;

constexpr std::string_view kToken = "123456789:AAH-secret-token-XYZ";

using tests::json;
using tests::text_of;

// Waits recorded instead of slept.
struct Sleeps {
  std::shared_ptr<std::vector<milliseconds>> waits = std::make_shared<std::vector<milliseconds>>();

  static net::awaitable<void> record(std::shared_ptr<std::vector<milliseconds>> list, milliseconds wait) {
    list->push_back(wait);
    co_return;
  }
  Sleeper sleeper() const {
    return [list = waits](milliseconds wait) { return record(list, wait); };
  }
};

// A reader over a string that hands out at most `step` bytes a call.
struct StringSource {
  std::string data;
  std::size_t at = 0;
  std::size_t step = 0;
  int calls = 0;
};

net::awaitable<kit::Result<std::size_t>> read_some(std::shared_ptr<StringSource> src, std::span<char> buffer) {
  ++src->calls;
  const std::size_t n = std::min({buffer.size(), src->step, src->data.size() - src->at});
  std::copy_n(src->data.data() + src->at, n, buffer.data());
  src->at += n;
  co_return n;
}

Reader reader_of(std::shared_ptr<StringSource> src) {
  return [src](std::span<char> buffer) { return read_some(src, buffer); };
}

struct Sink {
  std::string data;
  int calls = 0;
};

net::awaitable<kit::Result<void>> write_some(std::shared_ptr<Sink> sink, std::span<const char> bytes) {
  ++sink->calls;
  sink->data.append(bytes.data(), bytes.size());
  co_return kit::Result<void>();
}

Writer writer_of(std::shared_ptr<Sink> sink) {
  return [sink](std::span<const char> bytes) { return write_some(sink, bytes); };
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xff);
  // Byte runs a careless multipart reader would trip over.
  const std::string traps = "\r\n--wispline-\r\n\r\n--";
  for (std::size_t at = 1000; at + traps.size() < n; at += 100'000) out.replace(at, traps.size(), traps);
  return out;
}

// Sets or clears the base-address variable for one scope.
class BaseUrlVar {
 public:
  explicit BaseUrlVar(const std::string& value) { ::setenv(kBaseUrlVar, value.c_str(), 1); }
  ~BaseUrlVar() { ::unsetenv(kBaseUrlVar); }
};

class BotApiTest : public ::testing::Test {
 protected:
  Bot make_bot(Options options = {}, std::string_view token = kToken) {
    if (!options.sleep) options.sleep = sleeps.sleeper();
    BaseUrlVar var(standin.url());
    auto bot = Bot::create(kit::Secret(token), std::move(options));
    EXPECT_TRUE(bot.ok()) << (bot ? "" : bot.error().text());
    return std::move(bot).value();
  }

  template <class T>
  T run(net::awaitable<T> task) {
    return runtime.block_on(std::move(task));
  }

  CallResult<Value> call(const Bot& bot, std::string_view method, std::string_view params = "{}") {
    return run(bot.call(method, json(params)));
  }

  BotApiStandin standin{std::string(kToken)};
  Sleeps sleeps;
  kit::async::Runtime runtime{1};
};

TEST_F(BotApiTest, MethodCallsCarryTheirParametersAndGiveTheResult) {
  Bot bot = make_bot();

  auto me = call(bot, "getMe");
  ASSERT_TRUE(me.ok()) << me.error().text();
  EXPECT_EQ(kit::json::find(me->as_object(), "id")->as_int(), BotApiStandin::kBotId);

  // Message ids count per chat.
  auto first = call(bot, "sendMessage", R"({"chat_id":42,"text":"hello"})");
  auto second = call(bot, "sendMessage",
                     R"({"chat_id":42,"text":"again","reply_parameters":{"message_id":1,"allow_sending_without_reply":true}})");
  auto other = call(bot, "sendMessage", R"({"chat_id":-100777,"text":"elsewhere"})");
  ASSERT_TRUE(first.ok() && second.ok() && other.ok());
  EXPECT_EQ(kit::json::find(first->as_object(), "message_id")->as_int(), 1);
  EXPECT_EQ(kit::json::find(second->as_object(), "message_id")->as_int(), 2);
  EXPECT_EQ(kit::json::find(other->as_object(), "message_id")->as_int(), 1);
  // Telegram ids beyond 32 bits pass exactly.
  auto big = call(bot, "sendMessage", R"({"chat_id":-1009876543210123,"text":"big"})");
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(kit::json::find(kit::json::find(big->as_object(), "chat")->as_object(), "id")->as_int(),
            -1009876543210123);

  ASSERT_TRUE(call(bot, "editMessageText", R"({"chat_id":42,"message_id":1,"text":"hello, edited"})").ok());
  ASSERT_TRUE(call(bot, "forwardMessage", R"({"chat_id":7,"from_chat_id":42,"message_id":1})").ok());
  ASSERT_TRUE(call(bot, "setMessageReaction",
                   R"({"chat_id":42,"message_id":2,"reaction":[{"type":"emoji","emoji":"👍"}]})")
                  .ok());
  auto deleted = call(bot, "deleteMessage", R"({"chat_id":42,"message_id":2})");
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(*deleted, Value(true));
  ASSERT_TRUE(call(bot, "setMyName", R"({"name":"Bridge"})").ok());
  auto name = call(bot, "getMyName");
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(text_of(*name), R"({"name":"Bridge"})");

  const auto sent = standin.requests("sendMessage");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(text_of(sent[1].params),
            R"({"chat_id":42,"reply_parameters":{"allow_sending_without_reply":true,"message_id":1},"text":"again"})");
  EXPECT_EQ(text_of(*kit::json::find(standin.message(42, 1)->as_object(), "text")), R"("hello, edited")");
  EXPECT_EQ(text_of(*kit::json::find(standin.message(7, 1)->as_object(), "text")), R"("hello, edited")");
  EXPECT_EQ(text_of(*standin.reaction(42, 2)), R"([{"emoji":"👍","type":"emoji"}])");
  EXPECT_FALSE(standin.message(42, 2).has_value());
  EXPECT_EQ(standin.methods(),
            (std::vector<std::string>{"getMe", "sendMessage", "sendMessage", "sendMessage", "sendMessage",
                                      "editMessageText", "forwardMessage", "setMessageReaction", "deleteMessage",
                                      "setMyName", "getMyName"}));
}

TEST_F(BotApiTest, BotApiErrorsKeepCodeDescriptionAndRetryAfter) {
  Bot bot = make_bot({.retry = RetryPolicy::none()});
  ASSERT_TRUE(call(bot, "sendMessage", R"({"chat_id":42,"text":"same"})").ok());

  struct Case {
    const char* what;
    std::function<void()> script;
    const char* method;
    const char* params;
    std::int64_t code;
    std::string description;
    std::optional<std::uint32_t> retry_after;
  };
  const std::string not_modified =
      "Bad Request: message is not modified: specified new message content and reply markup are exactly the same "
      "as a current content and reply markup of the message";
  const std::vector<Case> cases = {
      {"injected 400", [&] { standin.fail_next("sendMessage", Failure::bad_request("chat not found")); },
       "sendMessage", R"({"chat_id":42,"text":"x"})", 400, "Bad Request: chat not found", std::nullopt},
      {"blocked", [&] { standin.block_chat(43); }, "sendMessage", R"({"chat_id":43,"text":"x"})", 403,
       "Forbidden: bot was blocked by the user", std::nullopt},
      {"conflict", [&] { standin.fail_next("getUpdates", Failure::conflict()); }, "getUpdates", R"({"offset":0})",
       409, Failure::conflict().description, std::nullopt},
      {"rate limit without retries", [&] { standin.fail_next("sendMessage", Failure::too_many(5)); }, "sendMessage",
       R"({"chat_id":42,"text":"x"})", 429, "Too Many Requests: retry after 5", 5u},
      {"edit to the same text", [] {}, "editMessageText", R"({"chat_id":42,"message_id":1,"text":"same"})", 400,
       not_modified, std::nullopt},
      {"empty text", [] {}, "sendMessage", R"({"chat_id":42,"text":""})", 400, "Bad Request: message text is empty",
       std::nullopt},
      {"unknown method", [] {}, "sendTelepathy", "{}", 404, "Not Found", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.script();
    auto result = call(bot, c.method, c.params);
    ASSERT_FALSE(result.ok());
    const auto& e = result.error();
    EXPECT_EQ(e.kind, RequestError::Kind::Api);
    EXPECT_EQ(e.error_code, c.code);
    EXPECT_EQ(e.description, c.description);
    EXPECT_EQ(e.text(), c.description);
    EXPECT_TRUE(e.is_api(c.description));
    EXPECT_EQ(e.retry_after, c.retry_after);
  }
  EXPECT_TRUE(sleeps.waits->empty());
}

TEST_F(BotApiTest, AWrongTokenIsRefusedUnauthorized) {
  Bot bot = make_bot({}, "999:wrong");
  auto me = call(bot, "getMe");
  ASSERT_FALSE(me.ok());
  EXPECT_EQ(me.error().kind, RequestError::Kind::Api);
  EXPECT_EQ(me.error().error_code, 401);
  EXPECT_EQ(me.error().description, "Unauthorized");
}

TEST_F(BotApiTest, LongPollWaitsForUpdatesAndOutlivesTheRequestTimeout) {
  // A request time-out shorter than the poll: the poll must still be answered.
  Bot bot = make_bot({.request_timeout = milliseconds(700), .retry = RetryPolicy::none()});

  const auto started = std::chrono::steady_clock::now();
  auto empty = call(bot, "getUpdates",
                    R"({"offset":0,"timeout":2,"allowed_updates":["message","edited_message","message_reaction","my_chat_member"]})");
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(empty.ok()) << empty.error().text();
  EXPECT_EQ(text_of(*empty), "[]");
  EXPECT_GE(waited, milliseconds(1900));

  // An update queued while a poll waits ends the wait at once.
  std::thread pusher([&] {
    std::this_thread::sleep_for(milliseconds(200));
    standin.push_update(json(R"({"message":{"message_id":5,"chat":{"id":42,"type":"private"},"text":"hi"}})"));
  });
  const auto poll_started = std::chrono::steady_clock::now();
  auto batch = call(bot, "getUpdates", R"({"offset":0,"timeout":10})");
  pusher.join();
  ASSERT_TRUE(batch.ok()) << batch.error().text();
  EXPECT_LT(std::chrono::steady_clock::now() - poll_started, milliseconds(5000));
  ASSERT_EQ(batch->as_array().size(), 1u);
  const auto id = kit::json::find(batch->as_array()[0].as_object(), "update_id")->as_int();

  // The offset confirms it; the list of kinds stays as last sent.
  standin.push_update(json(R"({"edited_message":{"message_id":5,"chat":{"id":42,"type":"private"},"text":"hi!"}})"));
  auto next = call(bot, "getUpdates", "{\"offset\":" + std::to_string(id + 1) + ",\"timeout\":10}");
  ASSERT_TRUE(next.ok());
  ASSERT_EQ(next->as_array().size(), 1u);
  EXPECT_EQ(kit::json::find(next->as_array()[0].as_object(), "update_id")->as_int(), id + 1);
  EXPECT_EQ(text_of(standin.allowed_updates()),
            R"(["message","edited_message","message_reaction","my_chat_member"])");

  // Any other request is bound by the request time-out.
  standin.delay_next("sendMessage", milliseconds(2000));
  auto slow = call(bot, "sendMessage", R"({"chat_id":42,"text":"late"})");
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().kind, RequestError::Kind::TimedOut);
}

TEST_F(BotApiTest, WebhookIsReportedAndDeleted) {
  Bot bot = make_bot();
  standin.set_webhook("https://example.org/hook");
  auto info = call(bot, "getWebhookInfo");
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(kit::json::find(info->as_object(), "url")->as_string(), "https://example.org/hook");
  auto blocked = run(bot.call("getUpdates", json(R"({"offset":0})")));
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().error_code, 409);
  ASSERT_TRUE(call(bot, "deleteWebhook").ok());
  EXPECT_FALSE(standin.webhook().has_value());
  EXPECT_TRUE(call(bot, "getUpdates", R"({"offset":0})").ok());
}

TEST_F(BotApiTest, MediaMessagesAreEditedThroughTheirCaption) {
  Bot bot = make_bot({.retry = RetryPolicy::none()});
  auto src = std::make_shared<StringSource>(StringSource{"jpeg", 0, 64, 0});
  auto photo = run(bot.call_multipart("sendPhoto", {{"chat_id", "42"}, {"caption", "old"}},
                                      FilePart{"photo", "p.jpg", "image/jpeg", reader_of(src)}));
  ASSERT_TRUE(photo.ok()) << photo.error().text();
  const auto id = kit::json::find(photo->as_object(), "message_id")->as_int();
  const std::string target = R"({"chat_id":42,"message_id":)" + std::to_string(id);

  auto as_text = call(bot, "editMessageText", target + R"(,"text":"new"})");
  ASSERT_FALSE(as_text.ok());
  EXPECT_EQ(as_text.error().description, "Bad Request: there is no text in the message to edit");
  auto as_caption = call(bot, "editMessageCaption", target + R"(,"caption":"new"})");
  ASSERT_TRUE(as_caption.ok()) << as_caption.error().text();
  EXPECT_EQ(kit::json::find(standin.message(42, id)->as_object(), "caption")->as_string(), "new");
  auto gone = call(bot, "editMessageCaption", R"({"chat_id":42,"message_id":999,"caption":"x"})");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().description, "Bad Request: message to edit not found");

  standin.add_chat(json(R"({"id":42,"type":"private","first_name":"Alice","username":"alice"})"));
  auto chat = call(bot, "getChat", R"({"chat_id":42})");
  ASSERT_TRUE(chat.ok());
  EXPECT_EQ(kit::json::find(chat->as_object(), "username")->as_string(), "alice");
  auto unknown = call(bot, "getChat", R"({"chat_id":43})");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().description, "Bad Request: chat not found");
}

TEST_F(BotApiTest, MultipartUploadArrivesIntact) {
  Bot bot = make_bot();
  auto src = std::make_shared<StringSource>();
  src->data = random_bytes(3 * 1024 * 1024 + 17, 1);
  src->step = 10'007;  // uneven chunks
  auto sent = run(bot.call_multipart(
      "sendDocument",
      {{"chat_id", "42"}, {"caption", " "}, {"reply_parameters", R"({"message_id":9,"allow_sending_without_reply":true})"}},
      FilePart{"document", "report \"final\".pdf", "application/pdf", reader_of(src)}));
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  EXPECT_GT(src->calls, 300);

  const auto requests = standin.requests("sendDocument");
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(text_of(r.params),
            R"({"caption":" ","chat_id":"42","reply_parameters":"{\"message_id\":9,\"allow_sending_without_reply\":true}"})");
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].name, "document");
  EXPECT_EQ(r.files[0].file_name, "report %22final%22.pdf");
  EXPECT_EQ(r.files[0].content_type, "application/pdf");
  EXPECT_TRUE(r.files[0].data == src->data) << "the uploaded bytes differ";
  const auto& message = sent->as_object();
  EXPECT_EQ(kit::json::find(message, "caption")->as_string(), " ");
  const auto file_id = kit::json::find(kit::json::find(message, "document")->as_object(), "file_id")->as_string();
  EXPECT_TRUE(standin.file_content(file_id) == src->data);

  // Each kind with its own field; a missing file part is Telegram's own refusal.
  auto voice_src = std::make_shared<StringSource>(StringSource{"OggS voice", 0, 4, 0});
  auto voice = run(bot.call_multipart("sendVoice", {{"chat_id", "42"}, {"duration", "7"}},
                                      FilePart{"voice", "unknown", "application/octet-stream", reader_of(voice_src)}));
  ASSERT_TRUE(voice.ok()) << voice.error().text();
  EXPECT_EQ(kit::json::find(kit::json::find(voice->as_object(), "voice")->as_object(), "duration")->as_int(), 7);
  auto empty_src = std::make_shared<StringSource>(StringSource{"", 0, 4, 0});
  auto wrong = run(bot.call_multipart("sendPhoto", {{"chat_id", "42"}},
                                      FilePart{"document", "x.jpg", "image/jpeg", reader_of(empty_src)}));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().description, "Bad Request: there is no photo in the request");
}

TEST_F(BotApiTest, DownloadStreamsALargeFileIntact) {
  Bot bot = make_bot();
  const std::string content = random_bytes(12 * 1024 * 1024 + 5, 2);
  const std::string file_id = standin.add_file("documents/file_9.bin", content);

  auto info = call(bot, "getFile", "{\"file_id\":\"" + file_id + "\"}");
  ASSERT_TRUE(info.ok()) << info.error().text();
  const std::string path = kit::json::find(info->as_object(), "file_path")->as_string();
  EXPECT_EQ(path, "documents/file_9.bin");

  auto sink = std::make_shared<Sink>();
  auto got = run(bot.download(path, writer_of(sink)));
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got.value(), content.size());
  EXPECT_TRUE(sink->data == content) << "the downloaded bytes differ";
  EXPECT_GT(sink->calls, 10);  // handed on in chunks, not held whole

  auto missing_sink = std::make_shared<Sink>();
  auto missing = run(bot.download("documents/nothing.bin", writer_of(missing_sink)));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, RequestError::Kind::Api);
  EXPECT_EQ(missing.error().error_code, 404);
  EXPECT_TRUE(missing_sink->data.empty());
  EXPECT_EQ(standin.requests("download").size(), 2u);
}

TEST_F(BotApiTest, RateLimitWaitsRetryAfterAndSendsAgain) {
  Bot bot = make_bot({.retry = {.rate_limit_retries = 2}});
  standin.fail_next("sendMessage", Failure::too_many(7), 2);
  auto sent = call(bot, "sendMessage", R"({"chat_id":42,"text":"patience"})");
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  EXPECT_EQ(*sleeps.waits, (std::vector<milliseconds>{milliseconds(7000), milliseconds(7000)}));
  EXPECT_EQ(standin.requests("sendMessage").size(), 3u);

  // Exhausted: the last 429 is the result.
  sleeps.waits->clear();
  standin.fail_next("sendMessage", Failure::too_many(3), 3);
  auto refused = call(bot, "sendMessage", R"({"chat_id":42,"text":"too soon"})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().error_code, 429);
  EXPECT_EQ(refused.error().retry_after, 3u);
  EXPECT_EQ(sleeps.waits->size(), 2u);

  // A wait beyond the policy's ceiling is not waited for.
  sleeps.waits->clear();
  standin.fail_next("sendMessage", Failure::too_many(100'000));
  auto far = call(bot, "sendMessage", R"({"chat_id":42,"text":"much later"})");
  ASSERT_FALSE(far.ok());
  EXPECT_TRUE(sleeps.waits->empty());
}

TEST_F(BotApiTest, NetworkErrorsBackOffAndFailWhenRetriesAreExhausted) {
  const RetryPolicy policy{.network_attempts = 4,
                           .first_backoff = milliseconds(100),
                           .max_backoff = milliseconds(250)};
  Bot bot = make_bot({.retry = policy});

  standin.drop_next("getMe", 2);
  auto recovered = call(bot, "getMe");
  ASSERT_TRUE(recovered.ok()) << recovered.error().text();
  EXPECT_EQ(*sleeps.waits, (std::vector<milliseconds>{milliseconds(100), milliseconds(200)}));

  sleeps.waits->clear();
  standin.drop_next("getMe", 10);
  auto failed = call(bot, "getMe");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, RequestError::Kind::Network);
  EXPECT_EQ(*sleeps.waits,
            (std::vector<milliseconds>{milliseconds(100), milliseconds(200), milliseconds(250)}));
  EXPECT_EQ(standin.requests("getMe").size(), 3u + 4u);

  // Once the file has been read, a multipart request is not sent again.
  sleeps.waits->clear();
  standin.drop_next("sendPhoto", 1);
  auto src = std::make_shared<StringSource>(StringSource{"\x89PNG", 0, 64, 0});
  auto photo = run(bot.call_multipart("sendPhoto", {{"chat_id", "42"}},
                                      FilePart{"photo", "p.png", "image/png", reader_of(src)}));
  ASSERT_FALSE(photo.ok());
  EXPECT_EQ(standin.requests("sendPhoto").size(), 1u);
  EXPECT_TRUE(sleeps.waits->empty());
}

TEST_F(BotApiTest, ConnectingGivesUpAfterTheConnectTimeout) {
  // A listener whose queue of pending connections is full: further SYNs go
  // unanswered, so connecting hangs until the client gives up.
  net::io_context ioc;
  net::ip::tcp::acceptor full(ioc, net::ip::tcp::v4());
  full.bind({net::ip::make_address("127.0.0.1"), 0});
  full.listen(0);
  const auto port = full.local_endpoint().port();
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);  // in progress or queued
    fillers.push_back(fd);
  }
  struct Closer {
    std::vector<int>& fds;
    ~Closer() {
      for (int fd : fds) ::close(fd);
    }
  } closer{fillers};

  BaseUrlVar var("http://127.0.0.1:" + std::to_string(port));
  auto bot = Bot::create(kit::Secret(kToken), {.connect_timeout = milliseconds(300), .retry = RetryPolicy::none()});
  ASSERT_TRUE(bot.ok());
  const auto started = std::chrono::steady_clock::now();
  auto result = run(bot->call("getMe", Value(Object{})));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, RequestError::Kind::TimedOut);
  EXPECT_EQ(result.error().text(),
            "A network error: connecting to 127.0.0.1:" + std::to_string(port) + " timed out after 300 ms");
  EXPECT_GE(took, milliseconds(250));
  EXPECT_LT(took, milliseconds(5000));
}

// Everything the layer renders: error texts, debug forms and log lines.
TEST_F(BotApiTest, TheTokenNeverAppearsInErrorsOrLogs) {
  char log_path[] = "/tmp/tg_api_test_log_XXXXXX";
  const int fd = ::mkstemp(log_path);
  ASSERT_GE(fd, 0);
  kit::log::install(fd, kit::log::Level::Trace);

  // A port nothing listens on.
  std::uint16_t closed_port = 0;
  {
    BotApiStandin gone{std::string(kToken)};
    closed_port = gone.port();
  }
  std::vector<std::string> texts;
  {
    BaseUrlVar var("http://127.0.0.1:" + std::to_string(closed_port) + "/p" + std::string(kToken));
    auto bot = Bot::create(kit::Secret(kToken), {.retry = {.network_attempts = 2}, .sleep = sleeps.sleeper()});
    ASSERT_TRUE(bot.ok());
    auto refused = run(bot->call("getMe", Value(Object{})));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, RequestError::Kind::Network);
    texts.push_back(refused.error().text());
    texts.push_back(refused.error().to_error().debug());
    auto download = run(bot->download("a/" + std::string(kToken), writer_of(std::make_shared<Sink>())));
    ASSERT_FALSE(download.ok());
    texts.push_back(download.error().text());
    std::ostringstream shown;
    shown << *bot;
    texts.push_back(shown.str());
    EXPECT_NE(shown.str().find("<scrubbed-bytes>"), std::string::npos);
  }

  Bot bot = make_bot({.retry = RetryPolicy::none()});
  standin.fail_next("sendMessage", Failure::bad_request("wrong URL /bot" + std::string(kToken) + "/sendMessage"));
  auto bad = call(bot, "sendMessage", R"({"chat_id":42,"text":"x"})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().description, "Bad Request: wrong URL /bot<token>/sendMessage");
  texts.push_back(bad.error().text());
  std::ostringstream shown;
  shown << bad.error();
  texts.push_back(shown.str());

  kit::log::flush();
  std::ifstream in(log_path);
  std::stringstream log;
  log << in.rdbuf();
  ::unlink(log_path);
  EXPECT_NE(log.str().find("<token>"), std::string::npos) << "the request URLs are logged, scrubbed";
  EXPECT_NE(log.str().find("Sending a Bot API request again"), std::string::npos);
  texts.push_back(log.str());

  const std::string secret_part = "AAH-secret-token-XYZ";
  for (const auto& t : texts) {
    EXPECT_EQ(t.find(secret_part), std::string::npos) << t;
  }
}

TEST(BotApiBaseUrl, ParsesTheAddressesItAllows) {
  struct Case {
    const char* text;
    bool ok;
    bool tls;
    const char* host;
    std::uint16_t port;
    const char* path;
  };
  const Case cases[] = {
      {"https://api.telegram.org", true, true, "api.telegram.org", 443, ""},
      {"https://api.example.org:8443/tg/", true, true, "api.example.org", 8443, "/tg"},
      {"http://127.0.0.1:8081", true, false, "127.0.0.1", 8081, ""},
      {"http://localhost", true, false, "localhost", 80, ""},
      {"http://api.telegram.org", false, false, "", 0, ""},
      {"http://10.0.0.1:8081", false, false, "", 0, ""},
      {"ftp://127.0.0.1", false, false, "", 0, ""},
      {"https://", false, false, "", 0, ""},
      {"https://h:0", false, false, "", 0, ""},
      {"https://h/?q=1", false, false, "", 0, ""},
      {"https://user:pw@h", false, false, "", 0, ""},
      {"api.telegram.org", false, false, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = BaseUrl::parse(c.text);
    ASSERT_EQ(parsed.ok(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(parsed->tls, c.tls);
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->path, c.path);
  }
}

TEST_F(BotApiTest, TheBaseAddressVariableIsReadOnceAtCreation) {
  ::unsetenv(kBaseUrlVar);
  {
    auto bot = Bot::create(kit::Secret(kToken));
    ASSERT_TRUE(bot.ok());
    EXPECT_EQ(bot->base_url().text(), "https://api.telegram.org");
  }
  {
    BaseUrlVar var("http://example.org:8081");
    auto bot = Bot::create(kit::Secret(kToken));
    ASSERT_FALSE(bot.ok());
    EXPECT_NE(bot.error().debug().find("plain http is allowed only for 127.0.0.1 and localhost"), std::string::npos);
  }
  // Method calls and downloads alike go to the address; changing the
  // variable later does not move a Bot already made.
  Bot bot = make_bot();
  BaseUrlVar later("http://127.0.0.1:1");
  EXPECT_TRUE(call(bot, "getMe").ok());
  standin.add_file("photos/a.jpg", "jpeg bytes");
  auto sink = std::make_shared<Sink>();
  ASSERT_TRUE(run(bot.download("photos/a.jpg", writer_of(sink))).ok());
  EXPECT_EQ(sink->data, "jpeg bytes");
}

// ---------------------------------------------------------------- TLS

// A certificate for `names` (subjectAltName entries such as "DNS:localhost"),
// signed by its own key, in PEM.
struct SelfSigned {
  std::string cert_pem;
  std::string key_pem;
};

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

SelfSigned self_signed(const char* names) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", const_cast<char*>("P-256"));
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("standin"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, names);
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  X509_EXTENSION* ca = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
  X509_add_ext(cert, ca, -1);
  X509_EXTENSION_free(ca);
  X509_sign(cert, key, EVP_sha256());
  SelfSigned out;
  BIO* c = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(c, cert);
  out.cert_pem = bio_text(c);
  BIO_free(c);
  BIO* k = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  out.key_pem = bio_text(k);
  BIO_free(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

// A TLS server on 127.0.0.1 answering every request with a getMe result;
// it keeps the server name each client asked for.
class TlsServer {
 public:
  explicit TlsServer(const SelfSigned& identity) {
    ctx_.use_certificate_chain(net::buffer(identity.cert_pem));
    ctx_.use_private_key(net::buffer(identity.key_pem), net::ssl::context::pem);
    acceptor_.bind({net::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsServer() {
    // A blocking accept does not wake when the acceptor closes: connect once more.
    stop_ = true;
    net::io_context ioc;
    net::ip::tcp::socket wake(ioc);
    boost::system::error_code ignored;
    wake.connect({net::ip::make_address("127.0.0.1"), port_}, ignored);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  std::vector<std::string> server_names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  void serve() {
    for (;;) {
      boost::system::error_code ec;
      net::ip::tcp::socket socket(ioc_);
      acceptor_.accept(socket, ec);
      if (ec || stop_) return;
      net::ssl::stream<net::ip::tcp::socket> stream(std::move(socket), ctx_);
      stream.handshake(net::ssl::stream_base::server, ec);
      {
        const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
        std::lock_guard lock(mutex_);
        names_.push_back(name ? name : "");
      }
      if (ec) continue;
      boost::beast::flat_buffer buffer;
      boost::beast::http::request<boost::beast::http::string_body> req;
      boost::beast::http::read(stream, buffer, req, ec);
      if (ec) continue;
      boost::beast::http::response<boost::beast::http::string_body> res{boost::beast::http::status::ok, 11};
      res.set(boost::beast::http::field::content_type, "application/json");
      res.body() = R"({"ok":true,"result":{"id":1,"is_bot":true,"first_name":"TLS"}})";
      res.prepare_payload();
      boost::beast::http::write(stream, res, ec);
      stream.shutdown(ec);
    }
  }

  net::io_context ioc_;
  net::ssl::context ctx_{net::ssl::context::tls_server};
  net::ip::tcp::acceptor acceptor_{ioc_, net::ip::tcp::v4()};
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> names_;
  std::thread thread_;
};

// The client's trust comes from the system store, which OpenSSL lets
// SSL_CERT_FILE replace; the tests point it at a file of their own.
class TrustFile {
 public:
  explicit TrustFile(const std::string& pem) {
    char path[] = "/tmp/tg_api_test_ca_XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, pem.data(), pem.size()), static_cast<ssize_t>(pem.size()));
    ::close(fd);
    path_ = path;
    ::setenv("SSL_CERT_FILE", path_.c_str(), 1);
  }
  ~TrustFile() {
    ::unsetenv("SSL_CERT_FILE");
    ::unlink(path_.c_str());
  }

 private:
  std::string path_;
};

CallResult<Value> get_me_over_tls(const std::string& url) {
  BaseUrlVar var(url);
  auto bot = Bot::create(kit::Secret(kToken), {.retry = RetryPolicy::none()});
  EXPECT_TRUE(bot.ok());
  kit::async::Runtime runtime(1);
  return runtime.block_on(bot->call("getMe", Value(Object{})));
}

TEST(BotApiTls, CertificatesAreVerifiedWithTheHostName) {
  const SelfSigned localhost = self_signed("DNS:localhost,IP:127.0.0.1");
  TlsServer server(localhost);
  const std::string port = std::to_string(server.port());

  // Not trusted: refused in the handshake; SNI carries the name.
  auto untrusted = get_me_over_tls("https://localhost:" + port);
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().kind, RequestError::Kind::Network);
  EXPECT_NE(untrusted.error().text().find("certificate verify failed"), std::string::npos) << untrusted.error().text();

  {
    TrustFile trust(localhost.cert_pem);
    auto trusted = get_me_over_tls("https://localhost:" + port);
    ASSERT_TRUE(trusted.ok()) << trusted.error().text();
    EXPECT_EQ(kit::json::find(trusted->as_object(), "first_name")->as_string(), "TLS");
  }
  EXPECT_EQ(server.server_names().front(), "localhost");

  // Trusted, but issued for another name: refused.
  const SelfSigned other = self_signed("DNS:api.example.org");
  TlsServer other_server(other);
  TrustFile trust(other.cert_pem);
  auto mismatch = get_me_over_tls("https://localhost:" + std::to_string(other_server.port()));
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error().kind, RequestError::Kind::Network);
  EXPECT_NE(mismatch.error().text().find("certificate verify failed"), std::string::npos) << mismatch.error().text();
}

}  // namespace
}  // namespace wispline::tg::api
