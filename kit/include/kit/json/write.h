// Writing JSON text: a streaming Writer that appends to the caller's string
// (no tree is built), and to_string() for a whole Value.
//
// Strings are escaped minimally and byte-exactly: `\"` `\\` `\b` `\f` `\n` `\r` `\t`,
// every other byte below 0x20 as `\u00xx` (lower-case hex); '/', 0x7f and all
// bytes from 0x80 up are written as they are (the writer does not check UTF-8).
// Int and UInt are written in decimal, a Float as its text.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "kit/json/value.h"

namespace kit::json {

// Compact: no white space at all. Pretty: one element or member a line,
// indented by 2 blanks a level, "key": value, "{}" and "[]" when empty.
enum class Style : std::uint8_t { Compact, Pretty };
// Document: members as held. Sorted: members of every object ordered by key,
// byte-wise ascending; members with the same key keep their order.
enum class Order : std::uint8_t { Document, Sorted };

// Writes one JSON document as a sequence of calls. Commas, colons and
// (pretty) line breaks are inserted by the writer. In an object, every value
// must follow a key(); the calls must describe well-formed JSON (this is
// not checked).
class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::Compact) noexcept : out_(out), style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view key);

  Writer& value(std::nullptr_t);
  Writer& value(bool b);
  Writer& value(std::int64_t i);
  Writer& value(std::uint64_t u);
  Writer& value(const Number& n);
  Writer& value(std::string_view s);
  // Whole values (and their members) in the given order.
  Writer& value(const Value& v, Order order = Order::Document);

  // The overloads below only keep calls unambiguous: other integer types go
  // to int64/uint64, and text never turns into a bool.
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Writer& value(T n) {
    if constexpr (std::is_signed_v<T>) return value(static_cast<std::int64_t>(n));
    else return value(static_cast<std::uint64_t>(n));
  }
  Writer& value(const char* s) { return value(std::string_view(s)); }
  Writer& value(const std::string& s) { return value(std::string_view(s)); }

 private:
  void separate();  // the comma and line break before an element or key
  void close(char bracket);

  std::string& out_;
  Style style_;
  std::size_t depth_ = 0;
  bool first_ = true;       // nothing written yet in the innermost open container
  bool after_key_ = false;  // a key was written; its value comes next
};

std::string to_string(const Value& value, Style style = Style::Compact, Order order = Order::Document);

}  // namespace kit::json
