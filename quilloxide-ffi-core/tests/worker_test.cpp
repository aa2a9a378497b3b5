// The chat worker thread against the stand-in core: the start sequence and
// its failures, serving commands and events, and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ffi_core/worker.h"
#include "kit/async/channel.h"
#include "kit/async/runtime.h"
#include "kit/json/read.h"
#include "kit/record/debug.h"
#include "standin_gtest.h"

namespace quilloxide::ffi_core {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using standin::Answer;
using standin::Core;
using Clock = std::chrono::steady_clock;

// One worker thread on fresh channels, as the client starts it, but joined
// when the test ends (after its handles are dropped, so that it stops).
class WorkerRun {
 public:
  WorkerRun(DefaultUser user, DbOpts opts) {
    auto [command_tx, command_rx] = kit::async::unbounded<ChatWorkerCommand>();
    auto [event_tx, event_rx] = kit::async::unbounded<CallResult>();
    auto [start_tx, start_rx] = kit::async::oneshot<StartResult>();
    start_rx_.emplace(std::move(start_rx));
    thread_ = std::thread(
        [record = StartRecord{std::move(command_tx), std::move(command_rx), std::move(user), std::move(opts),
                              std::move(event_rx), std::move(event_tx), std::move(start_tx)}]() mutable {
          init(std::move(record));
        });
  }
  ~WorkerRun() {
    client_.reset();
    events_.reset();
    thread_.join();
  }

  // The start result; on success the handles stay here.
  std::optional<InitError> start() {
    std::optional<StartResult> result = runtime_.block_on(start_rx_->recv());
    if (!result) {
      ADD_FAILURE() << "the start channel closed without a result";
      return std::nullopt;
    }
    if (auto* error = std::get_if<InitError>(&*result)) return std::move(*error);
    client_.emplace(std::move(std::get<StartedCore>(*result).client));
    events_.emplace(std::move(std::get<StartedCore>(*result).events));
    return std::nullopt;
  }

  // Queues a command; its reply comes through the returned receiver.
  kit::async::OneshotReceiver<CallResult> send(std::string command) {
    auto [reply_tx, reply_rx] = kit::async::oneshot<CallResult>();
    auto sent = client_->send(ChatWorkerCommand{std::move(command), std::move(reply_tx)});
    static_cast<void>(sent);  // a refused send drops the reply sender: the reply reads as closed
    return std::move(reply_rx);
  }
  // The reply text, or "error: <text>", or "closed".
  std::string reply(kit::async::OneshotReceiver<CallResult>& rx) {
    std::optional<CallResult> result = runtime_.block_on(rx.recv());
    if (!result) return "closed";
    if (auto* error = std::get_if<CallError>(&*result)) return "error: " + error->text();
    return std::get<std::string>(*result);
  }
  std::string call(std::string command) {
    auto rx = send(std::move(command));
    return reply(rx);
  }

  // The next event item as text ("error: ..."), "end" once the stream ended,
  // "none" when nothing came within the wait.
  std::string next_event(Clock::duration wait = 10s) { return describe(events_->recv_until(Clock::now() + wait)); }
  static std::string describe(const kit::async::Received<CallResult>& item) {
    if (item.status == kit::async::RecvStatus::Disconnected) return "end";
    if (item.status != kit::async::RecvStatus::Item) return "none";
    if (auto* error = std::get_if<CallError>(&*item.item)) return "error: " + error->text();
    return std::get<std::string>(*item.item);
  }

  RawEventQueue& events() { return *events_; }
  void drop_client() { client_.reset(); }
  void drop_events() { events_.reset(); }

 private:
  kit::async::Runtime runtime_{1};
  std::optional<kit::async::OneshotReceiver<StartResult>> start_rx_;
  std::optional<RawClient> client_;
  std::optional<RawEventQueue> events_;
  std::thread thread_;
};

DbOpts db_opts(std::optional<std::string> key = std::nullopt,
               MigrationConfirmation confirmation = MigrationConfirmation::YesUp) {
  DbOpts opts{"./db/test", std::nullopt, confirmation};
  if (key) opts.key.emplace(*key);
  return opts;
}

class Worker : public ::testing::Test {
 protected:
  void SetUp() override { standin::report_to_gtest(); }
};

// ---- start ---------------------------------------------------------------------------

TEST_F(Worker, StartSequences) {
  const std::string kNotJson = "chat not started";
  const struct {
    const char* name;
    std::function<void(Core&)> script;
    DefaultUser user;
    std::vector<std::string> commands;  // received by the time the result arrives
    std::string result;                 // "ok" or the InitError's text
    std::size_t closes;                 // by the time the result arrives
  } cases[] = {
      {"first start creates the user",
       [](Core& c) {
         c.expect("/users", Answer::text(standin::kUsersEmpty));
         c.expect("/create user 'Root'", Answer::text(standin::kActiveUser));
         c.expect("/_start", Answer::text(standin::kChatStarted));
       },
       {"Root", false}, {"/users", "/create user 'Root'", "/_start"}, "ok", 0},
      {"first start creates the bot",
       [](Core& c) {
         c.expect("/users", Answer::text(standin::kUsersEmpty));
         c.expect("/create bot 'Dummy'", Answer::text(standin::kActiveUser));
         c.expect("/_start", Answer::text(standin::kChatStarted));
       },
       {"Dummy", true}, {"/users", "/create bot 'Dummy'", "/_start"}, "ok", 0},
      {"an existing user is not created again",
       [](Core& c) {
         c.expect("/users", Answer::text(standin::kUsersOne));
         c.expect("/_start", Answer::text(standin::kChatStarted));
       },
       {"Root", false}, {"/users", "/_start"}, "ok", 0},
      {"a migration result with more members is accepted",
       [](Core& c) {
         c.set_migration(Answer::text(R"({"type":"ok","upMigrations":[1,2]} )"));
         c.expect("/users", Answer::text(standin::kUsersOne));
         c.expect("/_start", Answer::text(standin::kChatStarted));
       },
       {"Root", false}, {"/users", "/_start"}, "ok", 0},
      {"a wrong key",
       [](Core& c) {
         c.set_migration(Answer::text(R"({"type":"errorNotADatabase","dbFile":"./db/test_chat.db"})"), false);
       },
       {"Root", false}, {},
       "cannot create DB connection:\n{\n  \"dbFile\": \"./db/test_chat.db\",\n  \"type\": \"errorNotADatabase\"\n}", 0},
      {"a migration result without a type",
       [](Core& c) { c.set_migration(Answer::text(R"({"kind":"ok"})"), false); },
       {"Root", false}, {}, "ffi call returned invalid JSON missing field `type` at line 1 column 13", 0},
      {"a migration result whose type is not a text",
       [](Core& c) { c.set_migration(Answer::text(R"({"type":1})"), false); },
       {"Root", false}, {}, "ffi call returned invalid JSON invalid type: integer `1`, expected a string at line 1 column 10", 0},
      {"a migration result with two types",
       [](Core& c) { c.set_migration(Answer::text("{\"type\":\"ok\",\n\"type\":\"ok\"}"), false); },
       {"Root", false}, {}, "ffi call returned invalid JSON duplicate field `type` at line 2 column 12", 0},
      {"a migration result followed by more text",
       [](Core& c) { c.set_migration(Answer::text(R"({"type":"ok"} x)"), false); },
       {"Root", false}, {}, "ffi call returned invalid JSON " + kit::json::parse(R"({"type":"ok"} x)").error().text(), 0},
      {"no migration result",
       [](Core& c) { c.set_migration(Answer::null(), false); },
       {"Root", false}, {}, "ffi call returned nullptr instead of string", 0},
      {"a migration result that is not UTF-8",
       [](Core& c) { c.set_migration(Answer::text("{\"type\":\"\xFF\"}"), false); },
       {"Root", false}, {}, "ffi call returned non-utf8 string invalid utf-8 sequence of 1 bytes from index 9", 0},
      {"no reply to /users",
       [](Core& c) { c.expect("/users", Answer::null()); },
       {"Root", false}, {"/users"}, "ffi call returned nullptr instead of string", 1},
      {"a refused creation",
       [](Core& c) {
         c.expect("/users", Answer::text(standin::kUsersEmpty));
         c.expect("/create user 'Root'", Answer::text(R"({"error":{"type":"error"}})"));
       },
       {"Root", false}, {"/users", "/create user 'Root'"},
       "cannot create DB connection:\n{\n  \"error\": {\n    \"type\": \"error\"\n  }\n}", 1},
      {"a /_start reply without chatStarted",
       [](Core& c) {
         c.expect("/users", Answer::text(standin::kUsersOne));
         c.expect("/_start", Answer::text(R"({"result":{"type":"chatRunning"}})"));
       },
       {"Root", false}, {"/users", "/_start"},
       "cannot create DB connection:\n{\n  \"result\": {\n    \"type\": \"chatRunning\"\n  }\n}", 1},
      {"a /_start reply that is not JSON",
       [&](Core& c) {
         c.expect("/users", Answer::text(standin::kUsersOne));
         c.expect("/_start", Answer::text(kNotJson));
       },
       {"Root", false}, {"/users", "/_start"},
       "ffi call returned invalid JSON " + kit::json::parse(kNotJson).error().text(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = standin::next_core();
    c.script(*core);
    WorkerRun run(c.user, db_opts());
    const auto error = run.start();
    EXPECT_EQ(error ? error->text() : "ok", c.result);
    EXPECT_EQ(core->commands(), c.commands);
    EXPECT_EQ(core->close_count(), c.closes);  // a failed start closes the store before reporting
    EXPECT_EQ(core->expectations_left(), 0u);
    if (!error) {
      run.drop_client();
      EXPECT_TRUE(core->wait_closed(10s));
    }
  }
}

TEST_F(Worker, OpensWithThePrefixKeyAndConfirmation) {
  const struct {
    std::optional<std::string> key;
    MigrationConfirmation confirmation;
    std::string key_seen, confirmation_seen;
  } cases[] = {
      {std::nullopt, MigrationConfirmation::YesUp, "", "yesUp"},
      {"pass phrase", MigrationConfirmation::YesUpDown, "pass phrase", "yesUpDown"},
      {"", MigrationConfirmation::Console, "", "console"},
      {"k", MigrationConfirmation::Error, "k", "error"},
  };
  for (const auto& c : cases) {
    auto core = standin::next_core();
    core->set_migration(Answer::text(R"({"type":"errorMigration"})"), false);
    WorkerRun run({"Root", false}, db_opts(c.key, c.confirmation));
    ASSERT_TRUE(run.start().has_value());
    EXPECT_EQ(core->prefix(), "./db/test");
    EXPECT_EQ(core->key(), c.key_seen);
    EXPECT_EQ(core->confirmation(), c.confirmation_seen);
  }
}

TEST_F(Worker, ANulByteInThePrefixOrKeyFailsBeforeTheCoreIsCalled) {
  // No core is scripted: a call to open one would be reported.
  {
    DbOpts opts = db_opts();
    opts.prefix = "./db\0x"s;
    WorkerRun run({"Root", false}, std::move(opts));
    const auto error = run.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(),
              "null byte injection in one of the input strings nul byte found in provided data at position: 4");
  }
  {
    WorkerRun run({"Root", false}, db_opts("se\0cret"s));
    const auto error = run.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(),
              "null byte injection in one of the input strings nul byte found in provided data at position: 2");
    EXPECT_EQ(kit::record::debug(*error), "CallError(NullByteInput(NulError(2, <scrubbed-bytes>)))");
  }
}

// ---- serving -------------------------------------------------------------------------

TEST_F(Worker, CommandsAreAnsweredAndFailedCallsReported) {
  auto core = standin::started_core();
  core->expect("/a", Answer::text(R"({"result":{"type":"a"}})"));
  core->expect("/b", Answer::null());
  core->expect("/c", Answer::text("\xFF"));
  core->expect("/d", Answer::text(R"({"result":{"type":"d"}})"));
  WorkerRun run({"Root", false}, db_opts());
  ASSERT_FALSE(run.start());
  // Queued together, answered in order, each on its own reply channel.
  auto a = run.send("/a");
  auto b = run.send("/b");
  auto c = run.send("/c");
  auto nul = run.send("/x\0y"s);
  auto d = run.send("/d");
  EXPECT_EQ(run.reply(a), R"({"result":{"type":"a"}})");
  EXPECT_EQ(run.reply(b), "error: ffi call returned nullptr instead of string");
  EXPECT_EQ(run.reply(c), "error: ffi call returned non-utf8 string invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(run.reply(nul),
            "error: null byte injection in one of the input strings nul byte found in provided data at position: 2");
  EXPECT_EQ(run.reply(d), R"({"result":{"type":"d"}})");
  EXPECT_EQ(core->commands(), (std::vector<std::string>{"/users", "/_start", "/a", "/b", "/c", "/d"}));
}

TEST_F(Worker, StoppingForwardsWaitingEventsThenStopsTheCoreEndsTheStreamAndClosesTheStore) {
  auto core = standin::started_core();
  core->expect("/ping", Answer::text(R"({"result":{"type":"pong"}})"));
  WorkerRun run({"Root", false}, db_opts());
  ASSERT_FALSE(run.start());
  std::vector<std::string> at_close;
  core->on_close([&] {
    // The worker has dropped its end of the event queue before closing the
    // store: everything is there, then the end.
    for (;;) {
      at_close.push_back(WorkerRun::describe(run.events().try_recv()));
      if (at_close.back() == "end" || at_close.back() == "none") break;
    }
  });
  ASSERT_EQ(run.call("/ping"), R"({"result":{"type":"pong"}})");
  // Events that become ready only after the last client is gone.
  core->emit(Answer::text("late 1"), 100ms);
  core->emit(Answer::text("late 2"), 200ms);
  run.drop_client();
  ASSERT_TRUE(core->wait_closed(10s));
  EXPECT_EQ(at_close, (std::vector<std::string>{"late 1", "late 2", "end"}));
  const auto journal = core->journal();
  const std::vector<std::string> tail(journal.end() - 4, journal.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"event late 1", "event late 2", "cmd /_stop", "close"}));
  EXPECT_EQ(core->close_count(), 1u);
  // Waits of 250 ms, and of 0 for the events that became ready during a command.
  const auto waits = core->waits();
  EXPECT_NE(std::find(waits.begin(), waits.end(), 0), waits.end());
  EXPECT_EQ(waits.back(), kEventWaitMicros);
  for (auto wait : waits) EXPECT_TRUE(wait == 0 || wait == kEventWaitMicros) << wait;
}

TEST_F(Worker, ADroppedEventStreamDoesNotStopTheCore) {
  auto core = standin::started_core();
  core->expect("/ping", Answer::text("pong"));
  WorkerRun run({"Root", false}, db_opts());
  ASSERT_FALSE(run.start());
  run.drop_events();
  core->emit(Answer::text("unread"));
  ASSERT_TRUE(core->wait_journal("event unread", 10s));
  EXPECT_EQ(run.call("/ping"), "pong");
  EXPECT_EQ(core->close_count(), 0u);
  run.drop_client();
  EXPECT_TRUE(core->wait_closed(10s));
}

TEST_F(Worker, AFailedEventWaitEndsTheStreamAndRefusesLaterCommands) {
  auto core = standin::started_core();
  WorkerRun run({"Root", false}, db_opts());
  ASSERT_FALSE(run.start());
  core->emit(Answer::null(), 50ms);
  core->emit(Answer::text("after the failure"), 60ms);  // never fetched: no draining after a failed wait
  ASSERT_TRUE(core->wait_journal("event null", 10s));
  EXPECT_EQ(run.call("/queued meanwhile"), "error: ffi call returned nullptr instead of string");
  EXPECT_EQ(run.next_event(), "error: ffi call returned nullptr instead of string");
  EXPECT_EQ(run.next_event(), "end");
  EXPECT_EQ(run.next_event(), "end");
  ASSERT_TRUE(core->wait_closed(10s));
  EXPECT_EQ(core->commands(), (std::vector<std::string>{"/users", "/_start", "/_stop"}));
  const auto journal = core->journal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "event after the failure"), 0);
  EXPECT_EQ(journal.back(), "close");
  // Once the worker has dropped its queue, a command cannot even be queued.
  EXPECT_EQ(run.call("/too late"), "closed");
}

TEST_F(Worker, ACommandIsServedWhileEventsKeepComing) {
  auto core = standin::started_core();
  core->expect("/ping", Answer::text("pong"));
  WorkerRun run({"Root", false}, db_opts());
  ASSERT_FALSE(run.start());
  // An event every 5 ms for 3 s: the core is never quiet for 250 ms.
  constexpr std::size_t kEvents = 600;
  core->emit_stream(kEvents, 5ms, [](std::size_t i) { return "e" + std::to_string(i); });
  ASSERT_TRUE(core->wait_journal("event e10", 10s));
  auto pong = run.send("/ping");
  EXPECT_EQ(run.reply(pong), "pong");
  // Answered while the stream was still running, not after it.
  EXPECT_GT(core->events_pending(), 0u);
  // The events came through in order all the same.
  for (std::size_t i = 0; i <= 10; ++i) EXPECT_EQ(run.next_event(), "e" + std::to_string(i));
  run.drop_events();  // stop without forwarding the rest
}

TEST_F(Worker, EventsAreTakenBetweenCommandsSoAFullCoreQueueNeverStalls) {
  auto core = standin::started_core();
  // The core holds at most 4 events; each command queues 3.
  core->set_event_capacity(4, 2s);
  constexpr int kCommands = 20;
  for (int i = 0; i < kCommands; ++i) {
    const std::string n = std::to_string(i);
    core->expect("/c " + n, Answer::text("r " + n),
                 {{Answer::text(n + ".0")}, {Answer::text(n + ".1")}, {Answer::text(n + ".2")}});
  }
  WorkerRun run({"Root", false}, db_opts());
  ASSERT_FALSE(run.start());
  std::vector<kit::async::OneshotReceiver<CallResult>> replies;
  for (int i = 0; i < kCommands; ++i) replies.push_back(run.send("/c " + std::to_string(i)));
  for (int i = 0; i < kCommands; ++i) EXPECT_EQ(run.reply(replies[i]), "r " + std::to_string(i));
  for (int i = 0; i < kCommands; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(run.next_event(), std::to_string(i) + "." + std::to_string(k));
  }
}

}  // namespace
}  // namespace quilloxide::ffi_core
