// The chat worker thread: the one OS thread that starts a chat core and makes
// every call that names its controller.
//
// The async side reaches it only through channels: commands, each with its own
// one-shot reply, over an unbounded queue (RawClient is its sending end); the
// core's events over an unbounded queue the other way (RawEventQueue is its
// receiving end); and one start result over a one-shot channel.
//
// Serving: the thread waits up to 250 ms at a time for the core's next event
// and forwards each one; after every forwarded event it runs the commands
// already queued, so a command never waits for more than the event being
// handled. A wait that brings no event switches to serving commands, back to
// back while each arrives within 250 ms of the previous one. After every
// command the events that became ready meanwhile are forwarded at once (waits
// of 0), so a core whose event queue fills while commands run never stalls.
//
// Stopping: once every RawClient is gone (or a wait for events failed, which
// is forwarded as an error item), commands still arriving are answered with
// Failure until 250 ms pass without one; then the command queue is dropped,
// the remaining events are forwarded (not after a failed wait), "/_stop" is
// sent, the event queue's sending end is dropped (the stream ends) and the
// store is closed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ffi_core/call.h"
#include "ffi_core/errors.h"
#include "kit/async/channel.h"
#include "kit/secret.h"

namespace quilloxide::ffi_core {

// The user a core creates on its first start, when its database has none.
struct DefaultUser {
  std::string display_name;  // written verbatim between single quotes
  bool is_bot = false;
};

// What the core may do when the stored schema differs from its own.
enum class MigrationConfirmation : std::uint8_t { YesUp, YesUpDown, Console, Error };

// "yesUp", "yesUpDown", "console", "error".
std::string_view to_text(MigrationConfirmation confirmation) noexcept;

// How the core opens its databases.
struct DbOpts {
  std::string prefix;               // path prefix of the database files
  std::optional<kit::Secret> key;   // none: the empty text
  MigrationConfirmation confirmation = MigrationConfirmation::YesUp;
};

// One command for the worker thread and where its answer goes.
struct ChatWorkerCommand {
  std::string command;
  kit::async::OneshotSender<CallResult> reply;
};

// Command queue ends, event queue ends (items: an event text, or the failure
// of the wait for events).
using RawClient = kit::async::UnboundedSender<ChatWorkerCommand>;
using CommandReceiver = kit::async::UnboundedReceiver<ChatWorkerCommand>;
using EventSender = kit::async::UnboundedSender<CallResult>;
using RawEventQueue = kit::async::UnboundedReceiver<CallResult>;

// A started core's two handles.
struct StartedCore {
  RawClient client;
  RawEventQueue events;
};
using StartResult = std::variant<StartedCore, InitError>;

// Everything the worker thread owns from its spawn on.
struct StartRecord {
  RawClient command_sender;            // handed back in the start result
  CommandReceiver command_receiver;
  DefaultUser default_user;
  DbOpts db_opts;
  RawEventQueue event_receiver;        // handed back in the start result
  EventSender event_sender;
  kit::async::OneshotSender<StartResult> start_reply;
};

// The thread body: starts the core, reports on `start_reply`, serves until
// the core stops. Returns when the thread should end.
void init(StartRecord start);

// The waits of the serve loop.
inline constexpr std::int32_t kEventWaitMicros = 250'000;
inline constexpr auto kCommandWait = std::chrono::milliseconds(250);

}  // namespace quilloxide::ffi_core
