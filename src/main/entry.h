// The process entry of the wispline program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace wispline {

// Reads the command line and the environment, drives the start-up sequence
// on the async runtime until it ends, then shuts the runtime down. Returns
// the exit status, always 1; usage, version and argument errors end the
// process before.
int main_entry(int argc, char** argv);

inline constexpr std::size_t kMaxWorkerThreads = 4;
inline constexpr const char* kRuntimeThreadName = "wispline-reactor";

struct RuntimeSettings {
  std::optional<std::size_t> workers;  // the runtime's default when absent
  std::string thread_name;             // empty: threads keep their default name
};

// With a known processor count, that many workers (at most 4), every thread
// named; otherwise the runtime's defaults.
inline RuntimeSettings runtime_settings(std::optional<unsigned> processors) {
  if (!processors || *processors == 0) return {};
  return {std::min<std::size_t>(*processors, kMaxWorkerThreads), kRuntimeThreadName};
}

}  // namespace wispline
