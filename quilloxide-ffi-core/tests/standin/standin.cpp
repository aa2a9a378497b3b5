#include "standin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qncrt/qncrt.h"

namespace quilloxide::standin {
namespace {

struct Process {
  std::mutex mutex;
  std::deque<std::shared_ptr<Core>> next;
  std::vector<std::shared_ptr<Core>> all;
  std::vector<std::vector<std::string>> starts;
  bool terminated = true;
  std::function<void(const std::string&)> failure;
};

// Never destroyed: a detached worker thread may still call in while the
// process exits.
Process& process() {
  static Process* p = new Process;
  return *p;
}

void report(const std::string& message) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(process().mutex);
    handler = process().failure;
  }
  if (handler) {
    handler(message);
  } else {
    std::fprintf(stderr, "stand-in chat core: %s\n", message.c_str());
  }
}

// A malloc'ed, NUL-terminated copy, as the core returns its texts.
char* c_text(std::string_view text) {
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) std::abort();
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char* c_answer(const Answer& answer) { return answer.bytes ? c_text(*answer.bytes) : nullptr; }

std::string error_reply(const std::string& message) {
  std::string escaped;
  for (char c : message) {
    if (c == '"' || c == '\\') escaped += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) escaped += c;
  }
  return R"({"error":{"type":"standin","message":")" + escaped + R"("}})";
}

Core* core_of(chat_ctrl ctrl, const char* call) {
  {
    std::lock_guard lock(process().mutex);
    for (const auto& core : process().all) {
      if (core.get() == ctrl) return core.get();
    }
  }
  report(std::string(call) + " called with a handle that no chat_migrate_init wrote");
  return nullptr;
}

}  // namespace

// ---- script ----------------------------------------------------------------------

void Core::set_migration(Answer reply, bool opens) {
  std::lock_guard lock(mutex_);
  migration_ = std::move(reply);
  opens_ = opens;
}

void Core::expect(std::string command, Answer reply, std::vector<Event> events) {
  std::lock_guard lock(mutex_);
  expected_.push_back({std::move(command), std::move(reply), std::move(events)});
}

void Core::respond_with(std::function<std::optional<Answer>(const std::string&)> responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void Core::queue_event_locked(Answer answer, Clock::time_point ready_at) {
  Pending pending{std::move(answer), ready_at, next_order_++};
  const auto at = std::upper_bound(events_.begin(), events_.end(), pending, [](const Pending& a, const Pending& b) {
    return a.ready_at < b.ready_at || (a.ready_at == b.ready_at && a.order < b.order);
  });
  events_.insert(at, std::move(pending));
  changed_.notify_all();
}

void Core::emit(Answer event, Clock::duration delay) {
  std::lock_guard lock(mutex_);
  queue_event_locked(std::move(event), Clock::now() + delay);
}

void Core::emit_stream(std::size_t count, Clock::duration period,
                       const std::function<std::string(std::size_t)>& text) {
  std::lock_guard lock(mutex_);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    queue_event_locked(Answer::text(text(i)), start + period * static_cast<int>(i + 1));
  }
}

void Core::set_event_capacity(std::size_t capacity, Clock::duration stall_limit) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity;
  stall_limit_ = stall_limit;
}

void Core::on_close(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  on_close_ = std::move(hook);
}

// ---- records ---------------------------------------------------------------------

std::string Core::prefix() const {
  std::lock_guard lock(mutex_);
  return prefix_;
}

std::string Core::key() const {
  std::lock_guard lock(mutex_);
  return key_;
}

std::string Core::confirmation() const {
  std::lock_guard lock(mutex_);
  return confirmation_;
}

std::vector<std::string> Core::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::int32_t> Core::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

std::size_t Core::close_count() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

std::vector<std::string> Core::journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

std::size_t Core::events_pending() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::size_t Core::expectations_left() const {
  std::lock_guard lock(mutex_);
  return expected_.size();
}

bool Core::wait_journal(const std::string& entry, Clock::duration timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [&] { return std::find(journal_.begin(), journal_.end(), entry) != journal_.end(); });
}

// ---- calls -----------------------------------------------------------------------

void Core::check_open_locked(const char* call) {
  if (!opened_) report(std::string(call) + " on a core that was not opened");
  if (closed_) report(std::string(call) + " after chat_close_store");
}

char* Core::migrate(const char* path, const char* key, const char* confirmation, void** ctrl) {
  std::lock_guard lock(mutex_);
  prefix_ = path;
  key_ = key;
  confirmation_ = confirmation;
  journal_.push_back("migrate");
  if (opens_) {
    opened_ = true;
    *ctrl = this;
  }
  changed_.notify_all();
  return c_answer(migration_);
}

char* Core::send_cmd(const char* command_text) {
  const std::string command(command_text);
  std::unique_lock lock(mutex_);
  check_open_locked("chat_send_cmd");
  commands_.push_back(command);
  journal_.push_back("cmd " + command);
  changed_.notify_all();
  if (!expected_.empty() && expected_.front().command == command) {
    Expected next = std::move(expected_.front());
    expected_.pop_front();
    for (auto& event : next.events) {
      if (capacity_ && events_.size() >= *capacity_) {
        // The core's event queue is full: the command cannot finish until
        // the host takes events.
        const auto deadline = Clock::now() + stall_limit_;
        if (!changed_.wait_until(lock, deadline, [&] { return events_.size() < *capacity_; })) {
          lock.unlock();
          report("command " + command + " stalled: the event queue stayed full");
          lock.lock();
          break;
        }
      }
      queue_event_locked(std::move(event.answer), Clock::now() + event.delay);
    }
    return c_answer(next.reply);
  }
  const std::string expected = expected_.empty() ? "nothing" : "\"" + expected_.front().command + "\"";
  auto responder = responder_;
  lock.unlock();
  if (responder) {
    if (auto answer = responder(command)) return c_answer(*answer);
  }
  if (command == "/_stop") return c_text(R"({"result":{"type":"chatStopped"}})");
  report("unexpected command \"" + command + "\", expected " + expected);
  return c_text(error_reply("unexpected command " + command));
}

char* Core::recv_msg_wait(std::int32_t wait_us) {
  std::unique_lock lock(mutex_);
  check_open_locked("chat_recv_msg_wait");
  waits_.push_back(wait_us);
  const auto deadline = Clock::now() + std::chrono::microseconds(wait_us);
  for (;;) {
    const auto now = Clock::now();
    if (!events_.empty() && events_.front().ready_at <= now) {
      Answer answer = std::move(events_.front().answer);
      events_.erase(events_.begin());
      journal_.push_back(answer.bytes ? "event " + *answer.bytes : "event null");
      changed_.notify_all();
      return c_answer(answer);
    }
    if (now >= deadline) return c_text("");
    const auto wake = events_.empty() ? deadline : std::min(deadline, events_.front().ready_at);
    changed_.wait_until(lock, wake);
  }
}

char* Core::close_store() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    check_open_locked("chat_close_store");
    hook = on_close_;
  }
  if (hook) hook();
  std::lock_guard lock(mutex_);
  closed_ = true;
  ++closes_;
  journal_.push_back("close");
  changed_.notify_all();
  return c_text("");
}

// ---- process ---------------------------------------------------------------------

std::shared_ptr<Core> next_core() {
  auto core = std::make_shared<Core>();
  std::lock_guard lock(process().mutex);
  process().next.push_back(core);
  process().all.push_back(core);
  return core;
}

void set_failure_handler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(process().mutex);
  process().failure = std::move(handler);
}

std::vector<std::vector<std::string>> runtime_starts() {
  std::lock_guard lock(process().mutex);
  return process().starts;
}

bool runtime_argv_terminated() {
  std::lock_guard lock(process().mutex);
  return process().terminated;
}

}  // namespace quilloxide::standin

// ---- the C interface -------------------------------------------------------------

using quilloxide::standin::Core;
using quilloxide::standin::process;
using quilloxide::standin::report;

extern "C" {

void qncrt_init(int* argc, char*** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < *argc; ++i) args.emplace_back((*argv)[i]);
  std::lock_guard lock(process().mutex);
  process().starts.push_back(std::move(args));
  if ((*argv)[*argc] != nullptr) process().terminated = false;
}

char* chat_migrate_init(const char* path, const char* key, const char* confirm, chat_ctrl* ctrl) {
  std::shared_ptr<Core> core;
  bool started = false;
  {
    std::lock_guard lock(process().mutex);
    started = !process().starts.empty();
    if (!process().next.empty()) {
      core = process().next.front();
      process().next.pop_front();
    }
  }
  if (!started) report("chat_migrate_init before qncrt_init");
  if (!core) {
    report("chat_migrate_init without a scripted core");
    return quilloxide::standin::c_text(R"({"type":"errorStandin"})");
  }
  return core->migrate(path, key, confirm, ctrl);
}

char* chat_send_cmd(chat_ctrl ctrl, const char* cmd) {
  Core* core = quilloxide::standin::core_of(ctrl, "chat_send_cmd");
  return core ? core->send_cmd(cmd) : nullptr;
}

char* chat_recv_msg_wait(chat_ctrl ctrl, int32_t wait_us) {
  Core* core = quilloxide::standin::core_of(ctrl, "chat_recv_msg_wait");
  return core ? core->recv_msg_wait(wait_us) : nullptr;
}

char* chat_close_store(chat_ctrl ctrl) {
  Core* core = quilloxide::standin::core_of(ctrl, "chat_close_store");
  return core ? core->close_store() : nullptr;
}

}  // extern "C"
