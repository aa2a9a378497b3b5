#include "fs/cleaner.h"

#include <errno.h>
#include <unistd.h>

#include <optional>
#include <system_error>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "kit/async/runtime.h"
#include "kit/log.h"

namespace wispline::fs::store {
namespace {

using Wake = FileCleaner::Wake;

// Sleeps out the delay and then wakes the removal. A removal cancelled
// meanwhile no longer listens, and the late wake-up is refused.
boost::asio::awaitable<void> time_removal(Sleeper sleep, kit::async::UnboundedSender<Wake> wake) {
  co_await sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kRemovalDelay));
  (void)wake.send(Wake::TimeUp);
}

boost::asio::awaitable<void> remove_later(std::string uniq_name, kit::async::UnboundedReceiver<Wake> wake) {
  const std::optional<Wake> first = co_await wake.recv();
  if (!first) co_return;  // the store is gone
  bool cancelled = *first == Wake::Cancelled;
  // When the time ran out and the cancellation came together, the cancellation wins.
  for (auto next = wake.try_recv(); next; next = wake.try_recv()) {
    if (*next.item == Wake::Cancelled) cancelled = true;
  }
  if (cancelled) {
    KIT_LOG_DEBUG("File deletion was cancelled", {"file_uniq_name", uniq_name});
    co_return;
  }
  // The store hands the entry out only when nobody acquired it again.
  const std::optional<StoredFile> stored = co_await purge(uniq_name);
  if (stored) remove_file(stored->path);
}

boost::asio::awaitable<void> real_sleep(std::chrono::milliseconds duration) {
  co_await kit::async::sleep(duration);
}

}  // namespace

void remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) {
    const std::error_code error(errno, std::generic_category());
    KIT_LOG_WARN("Failed to remove file", {"path", path.string()}, {"error", error.message()});
    return;
  }
  KIT_LOG_DEBUG("File removed", {"path", path.string()});
}

FileCleaner::FileCleaner(boost::asio::any_io_executor executor, Sleeper sleep)
    : executor_(std::move(executor)), sleep_(sleep ? std::move(sleep) : Sleeper(real_sleep)) {}

void FileCleaner::schedule_removal(const std::string& uniq_name) {
  if (scheduled_.contains(uniq_name)) return;
  KIT_LOG_DEBUG("File is scheduled for removal", {"file_uniq_name", uniq_name},
                {"removal_delay_secs", static_cast<std::uint64_t>(kRemovalDelay.count())});
  auto [signal, wake] = kit::async::unbounded<Wake>();
  boost::asio::co_spawn(executor_, time_removal(sleep_, signal), boost::asio::detached);
  boost::asio::co_spawn(executor_, remove_later(uniq_name, std::move(wake)), boost::asio::detached);
  scheduled_.emplace(uniq_name, std::move(signal));
}

void FileCleaner::cancel(const std::string& uniq_name) {
  auto node = scheduled_.extract(uniq_name);
  if (node.empty()) return;
  (void)node.mapped().send(Wake::Cancelled);
}

}  // namespace wispline::fs::store
