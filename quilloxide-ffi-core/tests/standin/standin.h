// A stand-in for the chat core, for tests and benchmarks: a shared library
// exporting qncrt_init, chat_migrate_init, chat_send_cmd, chat_recv_msg_wait
// and chat_close_store with the core's signatures and memory rules (every
// text malloc'ed and NUL-terminated, the empty text a one-byte block), driven
// by a script and keeping a record of every call.
//
//   auto core = standin::next_core();        // the next chat_migrate_init opens it
//   core->expect("/users", standin::Answer::text(R"({"result":{...}})"));
//   core->emit(standin::Answer::text(event), 50ms);
//   ... run the code under test ...
//   EXPECT_TRUE(core->wait_closed(5s));
//   EXPECT_EQ(core->commands(), ...);
//
// A command that the script does not expect is answered with an "error"
// reply and reported through the failure handler (set_failure_handler), so a
// test fails with a message instead of hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quilloxide::standin {

using Clock = std::chrono::steady_clock;

// What a call hands back: bytes (NUL-terminated by the stand-in; they need
// not be UTF-8 or JSON), or a null pointer.
struct Answer {
  std::optional<std::string> bytes;

  static Answer text(std::string bytes) { return Answer{std::move(bytes)}; }
  static Answer null() { return Answer{}; }
};

// One event the core will hand out: ready `delay` after it is queued. A null
// answer makes the wait that reaches it return a null pointer.
struct Event {
  Answer answer;
  Clock::duration delay{};
};

class Core {
 public:
  // What chat_migrate_init answers, and whether it writes the handle.
  void set_migration(Answer reply, bool opens = true);
  // The next command expected, its reply and the events it queues when it runs.
  void expect(std::string command, Answer reply, std::vector<Event> events = {});
  // Answers commands that are not the next expected one; nullopt declines.
  void respond_with(std::function<std::optional<Answer>(const std::string& command)> responder);
  // Queues an event, ready after `delay`.
  void emit(Answer event, Clock::duration delay = {});
  // Queues `count` events "period" apart, the first after one period; the
  // texts come from `text(i)`.
  void emit_stream(std::size_t count, Clock::duration period, const std::function<std::string(std::size_t)>& text);
  // At most `capacity` events may wait to be taken; a command that queues
  // more blocks until there is room, as the real core does. After
  // `stall_limit` it reports a stall and drops the events.
  void set_event_capacity(std::size_t capacity, Clock::duration stall_limit = std::chrono::seconds(3));
  // Runs on the calling thread inside chat_close_store, before it returns.
  void on_close(std::function<void()> hook);

  // ---- records ----
  std::string prefix() const;
  std::string key() const;
  std::string confirmation() const;
  std::vector<std::string> commands() const;       // every command received, in order
  std::vector<std::int32_t> waits() const;         // the wait of every chat_recv_msg_wait
  std::size_t close_count() const;
  // "migrate", "cmd <text>", "event <text>" (handed out), "event null", "close", in order.
  std::vector<std::string> journal() const;
  std::size_t events_pending() const;              // queued and not yet handed out
  std::size_t expectations_left() const;

  // Waits until the journal holds `entry`; false after `timeout`.
  bool wait_journal(const std::string& entry, Clock::duration timeout) const;
  bool wait_closed(Clock::duration timeout) const { return wait_journal("close", timeout); }

  // ---- the C calls, on the core behind a handle ----
  char* migrate(const char* path, const char* key, const char* confirmation, void** ctrl);
  char* send_cmd(const char* command);
  char* recv_msg_wait(std::int32_t wait_us);
  char* close_store();

 private:
  struct Expected {
    std::string command;
    Answer reply;
    std::vector<Event> events;
  };
  struct Pending {
    Answer answer;
    Clock::time_point ready_at;
    std::uint64_t order;  // among events ready at the same time, queue order
  };

  void queue_event_locked(Answer answer, Clock::time_point ready_at);
  void check_open_locked(const char* call);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Answer migration_ = Answer::text(R"({"type":"ok"})");
  bool opens_ = true;
  bool opened_ = false;
  bool closed_ = false;
  std::deque<Expected> expected_;
  std::function<std::optional<Answer>(const std::string&)> responder_;
  std::vector<Pending> events_;  // ordered by (ready_at, order)
  std::uint64_t next_order_ = 0;
  std::optional<std::size_t> capacity_;
  Clock::duration stall_limit_{};
  std::function<void()> on_close_;
  std::string prefix_, key_, confirmation_;
  std::vector<std::string> commands_;
  std::vector<std::int32_t> waits_;
  std::size_t closes_ = 0;
  std::vector<std::string> journal_;
};

// Queues a core for the next chat_migrate_init of the process and returns it.
// Cores stay alive until the process ends.
std::shared_ptr<Core> next_core();

// Where faults of the code under test are reported (an unexpected command, a
// call before qncrt_init or after chat_close_store, a stalled command). By
// default they are written to standard error.
void set_failure_handler(std::function<void(const std::string& message)> handler);

// The argument vector of every qncrt_init call of the process, in order.
std::vector<std::vector<std::string>> runtime_starts();
// Whether the vector of each call was terminated by a null entry.
bool runtime_argv_terminated();

}  // namespace quilloxide::standin
