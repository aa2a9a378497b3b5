// Starting chat cores, sending commands and reading events, against the
// stand-in core.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "kit/async/runtime.h"
#include "kit/json/read.h"
#include "kit/json/write.h"
#include "kit/record/debug.h"
#include "standin_gtest.h"

namespace quilloxide::client {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using boost::asio::awaitable;
using standin::Answer;
using standin::Core;

DbOpts db_opts() { return DbOpts{"./db/test", std::nullopt, MigrationConfirmation::YesUp}; }

// The reply text, or the error's text.
std::string shown(const RawReply& reply) {
  if (const auto* error = std::get_if<ClientError>(&reply)) return error->text();
  return std::get<std::string>(reply);
}

// An event as compact JSON ("event: ..."), an error by its debug form
// ("error: ..."), "end" for the end of the stream.
std::string shown(const std::optional<EventItem>& item) {
  if (!item) return "end";
  if (const auto* error = std::get_if<ClientError>(&*item)) return "error: " + kit::record::debug(*error);
  return "event: " + kit::json::to_string(std::get<Event>(*item));
}

class Client : public ::testing::Test {
 protected:
  void SetUp() override { standin::report_to_gtest(); }

  Started start(DefaultUser user = {"Root", false}) {
    auto result = runtime_.block_on(ffi::init(std::move(user), db_opts()));
    if (auto* error = std::get_if<InitError>(&result)) {
      ADD_FAILURE() << "the start failed: " << error->text();
      std::abort();
    }
    return std::move(std::get<Started>(result));
  }

  std::string send(const client::Client& client, std::string command) {
    return shown(runtime_.block_on(client.send_raw(std::move(command))));
  }

  std::vector<std::string> read_events(EventStream& events, std::size_t count) {
    return runtime_.block_on([&]() -> awaitable<std::vector<std::string>> {
      std::vector<std::string> out;
      for (std::size_t i = 0; i < count; ++i) out.push_back(shown(co_await events.next()));
      co_return out;
    }());
  }

  kit::async::Runtime runtime_{2};
};

// ---- start -------------------------------------------------------------------------

TEST_F(Client, EachStartHasItsOwnWorkerAndTheRuntimeStartsOnce) {
  auto setup_core = standin::next_core();
  setup_core->expect("/users", Answer::text(standin::kUsersEmpty));
  setup_core->expect("/create bot 'Dummy'", Answer::text(standin::kActiveUser));
  setup_core->expect("/_start", Answer::text(standin::kChatStarted));
  setup_core->respond_with([](const std::string& command) { return Answer::text("setup: " + command); });
  auto main_core = standin::started_core();
  main_core->respond_with([](const std::string& command) { return Answer::text("main: " + command); });

  std::optional<Started> setup(start({"Dummy", true}));
  std::optional<Started> main(start());
  EXPECT_EQ(send(setup->client, "/who"), "setup: /who");
  EXPECT_EQ(send(main->client, "/who"), "main: /who");

  const auto starts = standin::runtime_starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (std::vector<std::string>{"quillnet", "+RTS", "-A64m", "-H64m", "-xn",
                                                 "--install-signal-handlers=no"}));

  // Stopping one core leaves the other running.
  setup.reset();
  ASSERT_TRUE(setup_core->wait_closed(10s));
  EXPECT_EQ(send(main->client, "/still"), "main: /still");
  EXPECT_EQ(main_core->close_count(), 0u);
  main.reset();
  EXPECT_TRUE(main_core->wait_closed(10s));
}

TEST_F(Client, AFailedStartReturnsItsErrorAfterClosingTheStoreAndMayBeRetried) {
  auto refused = standin::next_core();
  refused->expect("/users", Answer::text(standin::kUsersOne));
  refused->expect("/_start", Answer::text(R"({"result":{"type":"chatRunning"}})"));
  auto result = runtime_.block_on(ffi::init({"Root", false}, db_opts()));
  ASSERT_TRUE(std::holds_alternative<InitError>(result));
  EXPECT_EQ(std::get<InitError>(result).text(),
            "cannot create DB connection:\n{\n  \"result\": {\n    \"type\": \"chatRunning\"\n  }\n}");
  EXPECT_EQ(refused->close_count(), 1u);

  auto retried = standin::started_core();
  std::optional<Started> started(start());
  started.reset();
  EXPECT_TRUE(retried->wait_closed(10s));
}

// ---- commands ----------------------------------------------------------------------

TEST_F(Client, SendRawGivesTheReplyOrTheFailedCall) {
  auto core = standin::started_core();
  core->expect("/ok", Answer::text(R"({"result":{"type":"cmdOk"}})"));
  core->expect("/null", Answer::null());
  core->expect("/bytes", Answer::text("\xC3("));
  core->expect("/after", Answer::text("after"));
  std::optional<Started> started(start());
  const auto& client = started->client;
  EXPECT_EQ(send(client, "/ok"), R"({"result":{"type":"cmdOk"}})");
  EXPECT_EQ(send(client, "/null"), "FFI failure: ffi call returned nullptr instead of string\n");
  EXPECT_EQ(send(client, "/bytes"),
            "FFI failure: ffi call returned non-utf8 string invalid utf-8 sequence of 1 bytes from index 0\n");
  EXPECT_EQ(send(client, "/n\0ul"s),
            "FFI failure: null byte injection in one of the input strings nul byte found in provided data at "
            "position: 2\n");
  EXPECT_EQ(send(client, "/after"), "after");  // the worker goes on after failed calls
  EXPECT_EQ(core->commands(), (std::vector<std::string>{"/users", "/_start", "/ok", "/null", "/bytes", "/after"}));
  started.reset();
  EXPECT_TRUE(core->wait_closed(10s));
}

awaitable<void> send_many(const client::Client& client, int task, int count, std::atomic<int>& mismatches,
                          std::atomic<int>& done) {
  for (int i = 0; i < count; ++i) {
    std::string command = "/echo " + std::to_string(task) + " " + std::to_string(i);
    const std::string expected = "re " + command;
    RawReply reply = co_await client.send_raw(std::move(command));
    if (shown(reply) != expected) ++mismatches;
  }
  ++done;
}

TEST_F(Client, CommandsFromManyTasksEachGetTheirOwnReplyInQueueOrder) {
  auto core = standin::started_core();
  core->respond_with([](const std::string& command) { return Answer::text("re " + command); });
  std::optional<Started> started(start());
  constexpr int kTasks = 4, kEach = 100;
  std::atomic<int> mismatches{0}, done{0};
  for (int t = 0; t < kTasks; ++t) runtime_.spawn(send_many(started->client, t, kEach, mismatches, done));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (done < kTasks && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(done, kTasks);
  EXPECT_EQ(mismatches, 0);
  // Each task's commands reached the core in the order the task queued them.
  std::map<int, int> next;
  int seen = 0;
  for (const auto& command : core->commands()) {
    int task = 0, i = 0;
    if (std::sscanf(command.c_str(), "/echo %d %d", &task, &i) != 2) continue;
    EXPECT_EQ(i, next[task]++) << command;
    ++seen;
  }
  EXPECT_EQ(seen, kTasks * kEach);
  started.reset();
  EXPECT_TRUE(core->wait_closed(10s));
}

// ---- events ------------------------------------------------------------------------

TEST_F(Client, EventsAreReadThroughTheEnvelopeInOrder) {
  const std::string trailing = R"({"result":{"type":"x"}} x)";
  const auto nested = [](int depth) {  // arrays `depth` deep inside the envelope object
    return R"({"result":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  const struct {
    std::string text, expected;
  } cases[] = {
      {R"({"result":{"type":"contactConnected","contact":{"contactId":1}}})",
       R"(event: {"contact":{"contactId":1},"type":"contactConnected"})"},
      {R"({"result":{"type":"notAnEventKind","x":1}})", R"(event: {"type":"notAnEventKind","x":1})"},
      {R"({"result":{"noType":true}})", R"(event: {"noType":true})"},
      {R"({"result":[1,2]})", "event: [1,2]"},
      {"{\"result\":{\"type\":\"x\"}} \t\r\n", R"(event: {"type":"x"})"},
      {R"({"error":{"type":"error","errorType":{"type":"noActiveUser"}}})",
       R"(error: BadResponse(ChatError(Error { error_type: Object {"type": String("noActiveUser")}, )"
       R"(undocumented: Object {} })))"},
      {R"({"result":{"type":"x"},"error":{"type":"error"}})",
       R"(error: BadResponse(Undocumented(Object {"error": Object {"type": String("error")}, )"
       R"("result": Object {"type": String("x")}})))"},
      {"{}", "error: BadResponse(Undocumented(Object {}))"},
      {"[]", "error: BadResponse(Undocumented(Array []))"},
      {trailing, "error: BadResponse(InvalidJson(\"" + kit::json::parse(trailing).error().text() + "\"))"},
      {nested(126), "event: " + std::string(126, '[') + std::string(126, ']')},  // 127 levels with the envelope
      {nested(127), "error: BadResponse(InvalidJson(\"" + kit::json::parse(nested(127)).error().text() + "\"))"},
  };
  auto core = standin::started_core();
  std::optional<Started> started(start());
  for (const auto& c : cases) core->emit(Answer::text(c.text));
  // A failed wait for events comes last: one error item, then the end.
  core->emit(Answer::null());
  const auto got = read_events(started->events, std::size(cases) + 3);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[i], cases[i].expected) << cases[i].text;
  EXPECT_EQ(got[std::size(cases)], "error: FfiFailure(Failure)");
  EXPECT_EQ(got[std::size(cases) + 1], "end");
  EXPECT_EQ(got[std::size(cases) + 2], "end");
  ASSERT_TRUE(core->wait_closed(10s));
  // The worker has stopped; the client is still there, and fails at once.
  EXPECT_EQ(send(started->client, "/users"), "FFI failure: ffi call returned nullptr instead of string\n");
}

TEST_F(Client, DroppingTheClientDeliversWaitingEventsThenEndsTheStream) {
  auto core = standin::started_core();
  std::optional<Started> started(start());
  EventStream events = std::move(started->events);
  core->emit(Answer::text(R"({"result":{"type":"first"}})"));
  core->emit(Answer::text(R"({"result":{"type":"late"}})"), 150ms);
  started.reset();
  const auto got = read_events(events, 4);
  EXPECT_EQ(got, (std::vector<std::string>{R"(event: {"type":"first"})", R"(event: {"type":"late"})", "end", "end"}));
  ASSERT_TRUE(core->wait_closed(10s));
  const auto journal = core->journal();
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(journal.end() - 3, journal.end()),
            (std::vector<std::string>{R"(event {"result":{"type":"late"}})", "cmd /_stop", "close"}));
}

}  // namespace
}  // namespace quilloxide::client
