// Failures of calls into the chat core's C interface, and of starting a core.
//
// Each error has a display text (text()), a debug form (print_debug(), so
// kit::record::debug() shows it compact or pretty: the variant name and its
// payload in parentheses) and to_error(), the kit::Error with the chain of
// underlying errors that callers put their context in front of.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "kit/error.h"
#include "kit/json/debug.h"
#include "kit/json/read.h"
#include "kit/json/value.h"

namespace quilloxide::ffi_core {

using Printer = kit::json::DebugWriter;

// A NUL byte inside a text that must cross the C interface as a C string.
struct NulError {
  std::size_t position = 0;
  std::string bytes;    // the whole text; empty when `secret`
  bool secret = false;  // the text is key material: its bytes are not kept

  // "nul byte found in provided data at position: 3"
  std::string text() const;
  // NulError(3, [97, 0, 98]); the bytes masked when secret.
  void print_debug(Printer& p) const;
};

// The first ill-formed UTF-8 sequence of a text.
struct Utf8Error {
  std::size_t valid_up_to = 0;            // length of the valid prefix
  std::optional<std::size_t> error_len;   // length of the bad sequence; none when the text ends inside one

  // "invalid utf-8 sequence of 1 bytes from index 4", or
  // "incomplete utf-8 byte sequence from index 4".
  std::string text() const;
  // Utf8Error { valid_up_to: 4, error_len: Some(1) }
  void print_debug(Printer& p) const;
};

// The text's bytes up to the first NUL as a C string, or where the NUL is.
std::optional<NulError> find_nul(std::string_view text, bool secret = false);
// The first ill-formed sequence of `text`, if any.
std::optional<Utf8Error> check_utf8(std::string_view text);

// The failure of one call into the chat core.
class CallError {
 public:
  struct NullByteInput {
    NulError error;
  };
  struct Failure {};
  struct NotUtf8 {
    Utf8Error error;
  };
  struct InvalidJson {
    kit::json::ParseError error;
  };
  using Value = std::variant<NullByteInput, Failure, NotUtf8, InvalidJson>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  CallError(V&& value) : value_(std::forward<V>(value)) {}  // NOLINT: implicit by design
  static CallError failure() { return Failure{}; }

  const Value& value() const noexcept { return value_; }
  template <class V>
  bool is() const noexcept {
    return std::holds_alternative<V>(value_);
  }

  // "null byte injection in one of the input strings {}",
  // "ffi call returned nullptr instead of string",
  // "ffi call returned non-utf8 string {}", "ffi call returned invalid JSON {}".
  std::string text() const;
  void print_debug(Printer& p) const;
  // The text, caused by the underlying error's text when there is one.
  kit::Error to_error() const;

 private:
  Value value_;
};

// The failure of a start: a failed call, or the core refusing to open or
// start its databases.
class InitError {
 public:
  struct CallError {
    ffi_core::CallError error;
  };
  struct DbError {
    kit::json::Value reply;  // the refusing reply, members ordered by key
  };
  using Value = std::variant<CallError, DbError>;

  InitError(CallError error) : value_(std::move(error)) {}  // NOLINT: implicit by design
  InitError(DbError error) : value_(std::move(error)) {}  // NOLINT
  InitError(ffi_core::CallError error) : value_(CallError{std::move(error)}) {}  // NOLINT

  const Value& value() const noexcept { return value_; }

  // The call error's text; or "cannot create DB connection:", a line break
  // and the reply as indented JSON (no line break at the end).
  std::string text() const;
  void print_debug(Printer& p) const;
  kit::Error to_error() const;

 private:
  Value value_;
};

}  // namespace quilloxide::ffi_core
