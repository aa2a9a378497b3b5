// Reading JSON text into a Value, strictly: no comments, no trailing commas,
// well-formed UTF-8 only (lone surrogate escapes such as "\ud800" are errors
// too), one value with nothing but white space around it.
//
// What the reader keeps (see value.h): member order and repeated keys; whole
// numbers exactly in both 64-bit ranges ("-0" is Int 0); every other number as
// its text plus the nearest double. Numbers whose magnitude is too large for a
// double ("1e400") are errors, so a parsed Float is always finite.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kit/json/value.h"

namespace kit::json {

// Arrays and objects nest at most this deep; a deeper document fails with
// "recursion limit exceeded" (the reader never recurses further than this).
inline constexpr std::size_t kMaxDepth = 127;

// Where and why a text is not JSON. `line` is 1-based; `column` counts bytes
// within the line, 1-based, and points at the byte where the fault was found;
// at the end of the input it is the column of the last byte (0 on an empty line).
struct ParseError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 0;

  // "{message} at line {line} column {column}".
  std::string text() const;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// A Value or a ParseError, used like kit::Result: `if (!r) return r.error()...`.
class [[nodiscard]] ParseResult {
 public:
  ParseResult(Value value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  ParseResult(ParseError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  Value& value() & { return std::get<0>(v_); }
  const Value& value() const& { return std::get<0>(v_); }
  Value&& value() && { return std::get<0>(std::move(v_)); }
  Value& operator*() & { return value(); }
  const Value& operator*() const& { return value(); }
  Value* operator->() { return &value(); }
  const Value* operator->() const { return &value(); }

  const ParseError& error() const { return std::get<1>(v_); }

 private:
  std::variant<Value, ParseError> v_;
};

// Parses one JSON document. The text is read in place: a std::string argument
// is viewed, not copied; the only allocations are the Value's own.
ParseResult parse(std::string_view text);

}  // namespace kit::json
