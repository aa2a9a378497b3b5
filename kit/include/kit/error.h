// The one error value of the repository: a text, a chain of causes behind it
// and the stack backtrace of its creation.
//
// A lower layer's failure becomes an Error with its own display text; each
// layer above puts its own text in front with context(). The display form is
// the outermost text alone; the debug form lists the causes and the backtrace:
//
//   Failed to open Wispline database
//
//   Caused by:
//       file is not a database
//
//   Stack backtrace:
//      0: ...
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/backtrace.h"
#include "kit/expected.h"

namespace kit {

class Error {
 public:
  // A root error; records a backtrace when capturing is on.
  explicit Error(std::string text);
  // A root error that keeps a backtrace captured elsewhere.
  Error(std::string text, Backtrace backtrace);

  // This error as the cause of a new one with the text `outer`.
  [[nodiscard]] Error context(std::string outer) &&;
  [[nodiscard]] Error context(std::string outer) const&;

  // The outermost text (the display form).
  const std::string& text() const noexcept { return chain_.front(); }
  // The texts from the outermost to the root cause.
  const std::vector<std::string>& chain() const noexcept { return chain_; }
  const Backtrace& backtrace() const noexcept { return *backtrace_; }

  // Text, then "\n\nCaused by:" with the causes (one: indented by four
  // blanks; several: numbered from 0, right-aligned in five columns, then
  // ": "; further lines of a cause indented to the same depth), then
  // "\n\nStack backtrace:\n" and the backtrace when one was captured.
  std::string debug() const;

 private:
  std::vector<std::string> chain_;
  std::shared_ptr<const Backtrace> backtrace_;
};

// A value or an Error.
template <class T>
using Result = Expected<T, Error>;

// Success without a value.
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};

}  // namespace kit
