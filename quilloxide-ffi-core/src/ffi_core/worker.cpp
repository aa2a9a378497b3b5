#include "ffi_core/worker.h"

#include <chrono>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "kit/json/read.h"
#include "kit/log.h"
#include "kit/record/describe.h"
#include "kit/record/read.h"

namespace quilloxide::ffi_core {
namespace {

inline constexpr std::string_view kLogModule = "quilloxide::ffi_core";

using Clock = std::chrono::steady_clock;

// The one member of the migration result the start looks at.
struct MigrationResult {
  std::string type;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "MigrationResult";
  static constexpr auto fields() { return std::tuple{kit::record::field("type", "type", &MigrationResult::type)}; }
};

// Line and column (1-based, in bytes) of the last byte of `text` that is not
// white space: where the reading of a complete document found it wrong.
kit::json::ParseError error_at_end(std::string_view text, std::string message) {
  std::size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) end = 0;
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {std::move(message), line, text.empty() ? 0 : end - line_start + 1};
}

// A reply that refused the start, read whole: DbError, or InvalidJson when it
// is not JSON.
InitError refusal(std::string_view reply) {
  auto parsed = kit::json::parse(reply);
  if (!parsed) return CallError(CallError::InvalidJson{parsed.error()});
  return InitError::DbError{kit::record::canonical(*parsed)};
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

void close_store(chat_ctrl ctrl) {
  char* result = chat_close_store(ctrl);
  std::free(result);  // released unread
}

class Worker {
 public:
  Worker(chat_ctrl ctrl, CommandReceiver commands, EventSender events)
      : ctrl_(ctrl), commands_(std::move(commands)), events_(std::move(events)) {}

  // Serves until the command queue is disconnected or a wait for events
  // fails, then stops the core and closes its store.
  void run() {
    const Stop stop = serve();
    shut_down(stop);
  }

 private:
  enum class Stop : std::uint8_t { Disconnected, Broken };

  CallResult wait_event(std::int32_t micros) {
    char* text = chat_recv_msg_wait(ctrl_, micros);
    return c_res_to_string(text);
  }

  // Queues an event item; false when the event stream is gone (the item is dropped).
  bool forward(CallResult item) { return events_->send(std::move(item)).ok(); }

  void fail_events(const CallError& error) {
    KIT_LOG_WARN("Chat core event wait failed", {"error", error.text()});
    forward(error);
  }

  void execute(ChatWorkerCommand& command) {
    CallResult result = QuillnetChat::send_cmd(ctrl_, command.command);
    // A caller that stopped waiting drops the reply.
    static_cast<void>(command.reply.send(std::move(result)));
  }

  // Forwards the events that are ready now (waits of 0). False after a
  // failed wait, whose error has been forwarded.
  bool forward_ready_events() {
    for (;;) {
      CallResult item = wait_event(0);
      if (const auto* error = std::get_if<CallError>(&item)) {
        fail_events(*error);
        return false;
      }
      if (std::get<std::string>(item).empty()) return true;
      forward(std::move(item));
    }
  }

  // Runs a command, then forwards what became ready while it ran.
  std::optional<Stop> serve_command(ChatWorkerCommand& command) {
    execute(command);
    if (!forward_ready_events()) return Stop::Broken;
    return std::nullopt;
  }

  // The commands already queued, without waiting for more.
  std::optional<Stop> serve_queued_commands() {
    for (;;) {
      auto next = commands_->try_recv();
      if (next.status == kit::async::RecvStatus::Empty) return std::nullopt;
      if (next.status == kit::async::RecvStatus::Disconnected) return Stop::Disconnected;
      if (auto stop = serve_command(*next.item)) return stop;
    }
  }

  // Commands back to back while each arrives within kCommandWait.
  std::optional<Stop> serve_arriving_commands() {
    for (;;) {
      auto next = commands_->recv_until(Clock::now() + kCommandWait);
      if (next.status == kit::async::RecvStatus::TimedOut) return std::nullopt;
      if (next.status == kit::async::RecvStatus::Disconnected) return Stop::Disconnected;
      if (auto stop = serve_command(*next.item)) return stop;
    }
  }

  Stop serve() {
    for (;;) {
      CallResult item = wait_event(kEventWaitMicros);
      if (const auto* error = std::get_if<CallError>(&item)) {
        fail_events(*error);
        return Stop::Broken;
      }
      if (std::get<std::string>(item).empty()) {
        if (auto stop = serve_arriving_commands()) return *stop;
        continue;
      }
      forward(std::move(item));
      if (auto stop = serve_queued_commands()) return *stop;
    }
  }

  void shut_down(Stop stop) {
    // Commands still arriving are refused until the queue has been quiet for
    // kCommandWait (at once when it is disconnected); then it is dropped and
    // later sends fail for their senders.
    for (;;) {
      auto next = commands_->recv_until(Clock::now() + kCommandWait);
      if (!next) break;
      static_cast<void>(next.item->reply.send(CallError::failure()));
    }
    commands_.reset();

    if (stop == Stop::Disconnected) {
      for (;;) {
        CallResult item = wait_event(kEventWaitMicros);
        if (const auto* error = std::get_if<CallError>(&item)) {
          fail_events(*error);
          break;
        }
        if (std::get<std::string>(item).empty()) break;
        if (!forward(std::move(item))) break;
      }
    }

    static_cast<void>(QuillnetChat::send_cmd(ctrl_, "/_stop"));
    events_.reset();  // the event stream ends once its reader has taken the rest
    close_store(ctrl_);
    KIT_LOG_DEBUG("Chat worker stopped", {"broken", stop == Stop::Broken});
  }

  chat_ctrl ctrl_;
  std::optional<CommandReceiver> commands_;
  std::optional<EventSender> events_;
};

// Opens the databases and brings the core up. The controller on success.
std::variant<chat_ctrl, InitError> open_core(const DefaultUser& user, const DbOpts& opts) {
  if (auto error = find_nul(opts.prefix)) return InitError(CallError(CallError::NullByteInput{std::move(*error)}));
  const std::string_view key = opts.key ? opts.key->view() : std::string_view();
  if (auto error = find_nul(key, true)) return InitError(CallError(CallError::NullByteInput{std::move(*error)}));
  const std::string c_prefix(opts.prefix);
  kit::Secret c_key(key);
  c_key.append(std::string_view("\0", 1));
  const std::string c_confirmation(to_text(opts.confirmation));

  chat_ctrl ctrl = nullptr;
  char* migrated = chat_migrate_init(c_prefix.c_str(), c_key.data(), c_confirmation.c_str(), &ctrl);
  c_key.clear();
  CallResult migration = c_res_to_string(migrated);
  if (auto* error = std::get_if<CallError>(&migration)) return InitError(std::move(*error));

  const std::string& text = std::get<std::string>(migration);
  auto parsed = kit::json::parse(text);
  if (!parsed) return InitError(CallError(CallError::InvalidJson{parsed.error()}));
  MigrationResult result;
  kit::record::ReadError read_error;
  if (!kit::record::read(*parsed, result, read_error)) {
    return InitError(CallError(CallError::InvalidJson{error_at_end(text, std::move(read_error.message))}));
  }
  if (result.type != "ok") return InitError(InitError::DbError{kit::record::canonical(*parsed)});

  // From here on the store is open: every failure closes it first.
  const auto failed = [ctrl](InitError error) {
    close_store(ctrl);
    return std::variant<chat_ctrl, InitError>(std::move(error));
  };
  CallResult users = QuillnetChat::send_cmd(ctrl, "/users");
  if (auto* error = std::get_if<CallError>(&users)) return failed(std::move(*error));
  if (contains(std::get<std::string>(users), R"("users":[])")) {
    const std::string create =
        std::string("/create ") + (user.is_bot ? "bot" : "user") + " '" + user.display_name + "'";
    CallResult created = QuillnetChat::send_cmd(ctrl, create);
    if (auto* error = std::get_if<CallError>(&created)) return failed(std::move(*error));
    if (!contains(std::get<std::string>(created), "activeUser")) return failed(refusal(std::get<std::string>(created)));
  }
  CallResult started = QuillnetChat::send_cmd(ctrl, "/_start");
  if (auto* error = std::get_if<CallError>(&started)) return failed(std::move(*error));
  if (!contains(std::get<std::string>(started), "chatStarted")) return failed(refusal(std::get<std::string>(started)));
  return ctrl;
}

}  // namespace

std::string_view to_text(MigrationConfirmation confirmation) noexcept {
  switch (confirmation) {
    case MigrationConfirmation::YesUp: return "yesUp";
    case MigrationConfirmation::YesUpDown: return "yesUpDown";
    case MigrationConfirmation::Console: return "console";
    case MigrationConfirmation::Error: return "error";
  }
  return "error";
}

void init(StartRecord start) {
  start_core_runtime();
  auto opened = open_core(start.default_user, start.db_opts);
  if (auto* error = std::get_if<InitError>(&opened)) {
    // The queues of a failed start go with this thread.
    static_cast<void>(start.start_reply.send(std::move(*error)));
    return;
  }
  Worker worker(std::get<chat_ctrl>(opened), std::move(start.command_receiver), std::move(start.event_sender));
  // Nobody waiting for the result: it is dropped with the command sender in
  // it, and the worker finds the command queue disconnected.
  static_cast<void>(start.start_reply.send(
      StartedCore{std::move(start.command_sender), std::move(start.event_receiver)}));
  worker.run();
}

}  // namespace quilloxide::ffi_core
