// The handles of one started chat core, and starting it.
//
//   auto started = co_await ffi::init(default_user, db_opts);
//   // Client: any task sends command texts and awaits their reply texts.
//   // EventStream: one task reads the core's events.
//
// The core runs on its own worker thread (ffi_core/worker.h); these handles
// only talk to it over channels, and never block a runtime thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "client/api.h"
#include "client/errors.h"
#include "ffi_core/errors.h"
#include "ffi_core/worker.h"
#include "kit/json/value.h"

namespace quilloxide::client {

using ffi_core::DbOpts;
using ffi_core::DefaultUser;
using ffi_core::InitError;
using ffi_core::MigrationConfirmation;

// An event of the core, the "result" of its envelope.
using Event = kit::json::Value;  // read as raw JSON until events::Event exists

// The reply text of a command, unparsed, or why there is none.
using RawReply = std::variant<std::string, ClientError>;
// One item of the event stream.
using EventItem = std::variant<Event, ClientError>;

// Sends commands to one chat core. Copies share the core; the core stops
// once every copy is gone. Any number of tasks may send at once: the worker
// runs the commands one at a time in the order they were queued. The typed
// commands come from ClientApi.
class Client : public ClientApi<Client, ClientError> {
 public:
  explicit Client(ffi_core::RawClient raw) : raw_(std::move(raw)) {}

  static ClientError bad_response(BadResponseError error) { return ClientError::BadResponse{std::move(error)}; }

  // The core's reply text; FfiFailure when the call failed or the worker has
  // stopped. The command is queued at once when the operation starts; if the
  // caller stops awaiting, it still runs and its reply is dropped.
  boost::asio::awaitable<RawReply> send_raw(std::string command) const;

 private:
  ffi_core::RawClient raw_;
};

// The events of one chat core, read by one task.
class EventStream {
 public:
  explicit EventStream(ffi_core::RawEventQueue queue) : queue_(std::move(queue)) {}

  // The next item in the worker's order: an event, or the error of an item
  // that is not one (the failure of the wait for events, or a text that does
  // not read as an event envelope). nullopt once the worker has stopped and
  // every item was taken, and again on every later call.
  boost::asio::awaitable<std::optional<EventItem>> next();

 private:
  ffi_core::RawEventQueue queue_;
};

// Reads one event text through the reply envelope.
EventItem read_event(std::string_view text);

struct Started {
  Client client;
  EventStream events;
};

namespace ffi {

// Starts a chat core on a new worker thread and waits, without blocking the
// runtime, until it reports: the two handles, or why the start failed (the
// store is closed again by then). A thread that cannot be created, or a
// worker that ends without reporting, stops the program. A display name with
// a single quote or a control character cannot be written into the create
// command: it throws std::invalid_argument before anything starts.
boost::asio::awaitable<std::variant<Started, InitError>> init(DefaultUser default_user, DbOpts db_opts);

}  // namespace ffi

}  // namespace quilloxide::client
