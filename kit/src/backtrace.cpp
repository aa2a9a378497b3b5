#include "kit/backtrace.h"

#include <atomic>

#include <boost/stacktrace.hpp>
#include <fmt/format.h>

namespace kit {
namespace {
std::atomic<bool> g_enabled{false};
}  // namespace

void set_backtraces_enabled(bool enabled) noexcept { g_enabled.store(enabled, std::memory_order_relaxed); }
bool backtraces_enabled() noexcept { return g_enabled.load(std::memory_order_relaxed); }

Backtrace Backtrace::capture(std::size_t skip) {
  Backtrace result;
  if (!backtraces_enabled()) return result;
  // +1 leaves out this function's own frame.
  boost::stacktrace::stacktrace trace(skip + 1, static_cast<std::size_t>(-1));
  result.frames_.reserve(trace.size());
  for (const auto& frame : trace) result.frames_.push_back(const_cast<void*>(frame.address()));
  return result;
}

std::string Backtrace::to_string() const {
  std::string out;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    boost::stacktrace::frame frame(frames_[i]);
    if (i) out += '\n';
    std::string name = frame.name();
    if (name.empty()) name = fmt::format("{}", frames_[i]);
    fmt::format_to(std::back_inserter(out), "{:>4}: {}", i, name);
    std::string file = frame.source_file();
    if (!file.empty()) {
      fmt::format_to(std::back_inserter(out), "\n             at {}:{}", file, frame.source_line());
    }
  }
  return out;
}

}  // namespace kit
