// Stack backtraces of error values and crash records.
//
// Capturing only records return addresses; symbols, files and lines are
// resolved when the backtrace is rendered, so an error that is never shown
// costs little. Capturing is off until the process turns it on (the program
// does so first thing at start); while off, a capture records nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kit {

// Turns capturing on or off for the whole process.
void set_backtraces_enabled(bool enabled) noexcept;
bool backtraces_enabled() noexcept;

class Backtrace {
 public:
  Backtrace() = default;

  // The caller's stack, without this function's own frame and `skip` more.
  // Empty when capturing is off.
  static Backtrace capture(std::size_t skip = 0);

  bool captured() const noexcept { return !frames_.empty(); }
  std::size_t size() const noexcept { return frames_.size(); }

  // One frame a line: "{:>4}: {function}" and, where the debug information
  // knows it, "             at {file}:{line}" below it. No trailing line break.
  std::string to_string() const;

 private:
  std::vector<void*> frames_;
};

}  // namespace kit
