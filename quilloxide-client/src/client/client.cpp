#include "client/client.h"

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "kit/async/channel.h"
#include "kit/log.h"

namespace quilloxide::client {
namespace {

inline constexpr std::string_view kLogModule = "quilloxide::client";

// The worker thread's stack, as any thread gets by default.
constexpr std::size_t kWorkerStackSize = std::size_t{2} << 20;

ClientError ffi_failure(ffi_core::CallError error) { return ClientError::FfiFailure{std::move(error)}; }

void* run_worker(void* arg) {
  std::unique_ptr<ffi_core::StartRecord> start(static_cast<ffi_core::StartRecord*>(arg));
  ffi_core::init(std::move(*start));
  return nullptr;
}

// Starts the worker detached and unnamed; nobody joins it.
void spawn_worker(std::unique_ptr<ffi_core::StartRecord> start) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, kWorkerStackSize);
  if (rc == 0) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, run_worker, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    kit::log::crash("failed to spawn thread: " + std::system_category().message(rc) + " (os error " +
                    std::to_string(rc) + ")");
  }
  static_cast<void>(start.release());  // the thread owns it now
}

}  // namespace

boost::asio::awaitable<RawReply> Client::send_raw(std::string command) const {
  auto [reply_tx, reply_rx] = kit::async::oneshot<ffi_core::CallResult>();
  if (!raw_.send(ffi_core::ChatWorkerCommand{std::move(command), std::move(reply_tx)})) {
    // The worker has stopped and dropped its queue.
    co_return ffi_failure(ffi_core::CallError::failure());
  }
  std::optional<ffi_core::CallResult> reply = co_await reply_rx.recv();
  if (!reply) co_return ffi_failure(ffi_core::CallError::failure());
  if (auto* error = std::get_if<ffi_core::CallError>(&*reply)) co_return ffi_failure(std::move(*error));
  co_return std::move(std::get<std::string>(*reply));
}

EventItem read_event(std::string_view text) {
  auto read = read_response<Event>(text);
  if (auto* event = std::get_if<Event>(&read)) return std::move(*event);
  return ClientError::BadResponse{std::move(std::get<BadResponseError>(read))};
}

boost::asio::awaitable<std::optional<EventItem>> EventStream::next() {
  std::optional<ffi_core::CallResult> item = co_await queue_.recv();
  if (!item) co_return std::nullopt;
  if (auto* error = std::get_if<ffi_core::CallError>(&*item)) co_return EventItem(ffi_failure(std::move(*error)));
  co_return read_event(std::get<std::string>(*item));
}

namespace ffi {

boost::asio::awaitable<std::variant<Started, InitError>> init(DefaultUser default_user, DbOpts db_opts) {
  // The name goes between single quotes into the create command, and the
  // command language has no escape inside them: a name the bridge chose
  // that cannot be written so is a programming fault.
  for (const char c : default_user.display_name) {
    if (c == '\'' || static_cast<unsigned char>(c) < 0x20) {
      throw std::invalid_argument("a default user's display name cannot hold a single quote or a control character");
    }
  }
  auto [command_tx, command_rx] = kit::async::unbounded<ffi_core::ChatWorkerCommand>();
  auto [event_tx, event_rx] = kit::async::unbounded<ffi_core::CallResult>();
  auto [start_tx, start_rx] = kit::async::oneshot<ffi_core::StartResult>();
  spawn_worker(std::make_unique<ffi_core::StartRecord>(ffi_core::StartRecord{
      std::move(command_tx), std::move(command_rx), std::move(default_user), std::move(db_opts),
      std::move(event_rx), std::move(event_tx), std::move(start_tx)}));

  std::optional<ffi_core::StartResult> result = co_await start_rx.recv();
  if (!result) kit::log::crash("internal error: the chat worker thread ended without reporting its start");
  if (auto* error = std::get_if<InitError>(&*result)) co_return std::move(*error);
  auto& started = std::get<ffi_core::StartedCore>(*result);
  KIT_LOG_DEBUG("Chat core started");
  co_return Started{Client(std::move(started.client)), EventStream(std::move(started.events))};
}

}  // namespace ffi

}  // namespace quilloxide::client
