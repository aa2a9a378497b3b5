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

// A value or an Error. Small and explicit: `if (!r) return r.error();`.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { new (&value_) T(std::move(value)); }  // NOLINT: implicit by design
  Result(Error error) : ok_(false) { new (&error_) Error(std::move(error)); }  // NOLINT
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_) new (&value_) T(other.value_); else new (&error_) Error(other.error_);
  }
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) new (&value_) T(std::move(other.value_)); else new (&error_) Error(std::move(other.error_));
  }
  Result& operator=(Result other) noexcept {
    destroy();
    ok_ = other.ok_;
    if (ok_) new (&value_) T(std::move(other.value_)); else new (&error_) Error(std::move(other.error_));
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return ok_; }

  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }
  T& operator*() & { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

  Error& error() & { return error_; }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  void destroy() noexcept {
    if (ok_) value_.~T(); else error_.~Error();
  }
  bool ok_;
  union {
    T value_;
    Error error_;
  };
};

// Success without a value.
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::make_unique<Error>(std::move(error))) {}  // NOLINT
  Result(const Result& other) : error_(other.error_ ? std::make_unique<Error>(*other.error_) : nullptr) {}
  Result(Result&&) noexcept = default;
  Result& operator=(Result other) noexcept { error_ = std::move(other.error_); return *this; }

  bool ok() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return ok(); }
  Error& error() & { return *error_; }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::unique_ptr<Error> error_;
};

}  // namespace kit
