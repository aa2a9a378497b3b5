// The store task's delayed removals: a file nobody holds any more is deleted
// kRemovalDelay after its last release unless it is acquired again first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "fs/store.h"
#include "kit/async/channel.h"

namespace wispline::fs::store {

inline constexpr std::string_view kLogModule = "wispline::fs::store";

// Deletes a store file at once, logging the outcome; a file that is missing
// counts as a failure.
void remove_file(const std::filesystem::path& path);

// Owned by the store task, which calls it for every last release and every
// acquire. Each scheduled removal runs as a task of its own, because it asks
// the store task (purge()) whether the file may go.
class FileCleaner {
 public:
  // `sleep` empty: the removals wait on a real timer.
  FileCleaner(boost::asio::any_io_executor executor, Sleeper sleep);

  // Starts the removal of `uniq_name` unless one is already scheduled.
  void schedule_removal(const std::string& uniq_name);
  // Stops the scheduled removal of `uniq_name`, if any.
  void cancel(const std::string& uniq_name);

  // What wakes a scheduled removal.
  enum class Wake : std::uint8_t { Cancelled, TimeUp };

 private:
  boost::asio::any_io_executor executor_;
  Sleeper sleep_;
  // The cancellation signal of each scheduled removal; a Cancelled sent
  // before the removal waits stays queued for it.
  std::map<std::string, kit::async::UnboundedSender<Wake>> scheduled_;
};

}  // namespace wispline::fs::store
