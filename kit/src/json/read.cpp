#include "kit/json/read.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <system_error>

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

namespace kit::json {
namespace {

namespace bj = boost::json;

// Builds the Value from Boost.JSON's parse events (its DOM would merge
// repeated keys and round numbers).
//
// Everything under construction lives on one stack of members. A key pushes
// its member at once, with a null value that the next value fills. A
// container, when it begins, gets such a slot too (array elements and the
// root have empty keys); its elements are pushed above the slot and, when it
// ends, moved into the container that then fills the slot.
class Builder {
 public:
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);

  Builder() { stack_.reserve(64); }

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_array_begin(bj::error_code&) { return open(); }
  bool on_array_end(std::size_t n, bj::error_code&) {
    Array array;
    array.reserve(n);
    const auto first = stack_.end() - static_cast<std::ptrdiff_t>(n);
    for (auto it = first; it != stack_.end(); ++it) array.push_back(std::move(it->value));
    stack_.erase(first, stack_.end());
    stack_.back().value = std::move(array);
    return true;
  }

  bool on_object_begin(bj::error_code&) { return open(); }
  bool on_object_end(std::size_t n, bj::error_code&) {
    const auto first = stack_.end() - static_cast<std::ptrdiff_t>(n);
    Object object(std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
    stack_.erase(first, stack_.end());
    stack_.back().value = std::move(object);
    return true;
  }

  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    if (text_.empty()) return emit(std::string(s.data(), s.size()));
    text_.append(s.data(), s.size());
    emit(std::move(text_));
    text_.clear();
    return true;
  }

  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    std::string& key = stack_.emplace_back().key;
    if (text_.empty()) {
      key.assign(s.data(), s.size());
    } else {
      text_.append(s.data(), s.size());
      key = std::move(text_);
      text_.clear();
    }
    keyed_ = true;
    return true;
  }

  bool on_number_part(bj::string_view s, bj::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
    text_.clear();
    return emit(i);
  }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
    text_.clear();
    return emit(u);
  }
  // Boost's own double is not always the nearest one, so the text is
  // converted again; `approx` only tells overflow from underflow.
  bool on_double(double approx, bj::string_view s, bj::error_code& ec) {
    text_.append(s.data(), s.size());
    Number number{std::move(text_), 0};
    text_.clear();
    const char* begin = number.text.data();
    const auto [end, err] = std::from_chars(begin, begin + number.text.size(), number.value);
    if (err == std::errc::result_out_of_range) {
      if (std::fabs(approx) > 1) {
        out_of_range_ = true;
        ec = bj::error::exception;
        return false;
      }
      number.value = number.text.front() == '-' ? -0.0 : 0.0;
    }
    return emit(std::move(number));
  }

  bool on_bool(bool b, bj::error_code&) { return emit(b); }
  bool on_null(bj::error_code&) { return emit(nullptr); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

  bool out_of_range() const noexcept { return out_of_range_; }
  Value take() { return std::move(stack_.front().value); }

 private:
  bool open() {
    if (keyed_) {
      keyed_ = false;
    } else {
      stack_.emplace_back();
    }
    return true;
  }
  // Fills the slot of the last key, or pushes an element.
  template <class T>
  bool emit(T&& value) {
    if (keyed_) {
      keyed_ = false;
    } else {
      stack_.emplace_back();
    }
    stack_.back().value = Value(std::forward<T>(value));
    return true;
  }

  std::vector<Member> stack_;
  std::string text_;    // a string, key or number read in parts
  bool keyed_ = false;  // the last member pushed is a key waiting for its value
  bool out_of_range_ = false;
};

constexpr bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What the text before a fault looked like, to name the fault the way a
// reader of the document thinks of it (Boost only says "syntax error").
struct Context {
  std::string containers;    // '[' and '{' still open
  bool in_string = false;    // the text ends inside a string
  char last = 0;             // last byte of the last token ('"' for a string), 0 before the first
  bool last_is_key = false;  // that token is an object key
};

Context scan(std::string_view text) {
  Context c;
  bool string_is_key = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (c.in_string) {
      if (ch == '\\') {
        ++i;
      } else if (ch == '"') {
        c.in_string = false;
        c.last = '"';
        c.last_is_key = string_is_key;
      }
      continue;
    }
    if (is_space(ch)) continue;
    if (ch == '"') {
      c.in_string = true;
      string_is_key = !c.containers.empty() && c.containers.back() == '{' && (c.last == '{' || c.last == ',');
      continue;
    }
    if (ch == '[' || ch == '{') {
      c.containers += ch;
    } else if ((ch == ']' || ch == '}') && !c.containers.empty()) {
      c.containers.pop_back();
    }
    c.last = ch;
    c.last_is_key = false;
  }
  return c;
}

// The message for a value expected at `at`; a misspelt literal is reported
// where it stops matching.
std::string_view bad_value(std::string_view text, std::size_t& at) {
  const char c = text[at];
  if (c == 't' || c == 'f' || c == 'n') {
    const std::string_view literal = c == 't' ? "true" : c == 'f' ? "false" : "null";
    std::size_t k = 0;
    while (k < literal.size() && at + k < text.size() && text[at + k] == literal[k]) ++k;
    at += k;
    return at == text.size() ? "EOF while parsing a value" : "expected ident";
  }
  return "expected value";
}

std::string_view describe(std::string_view text, std::size_t& at, const bj::error_code& ec,
                          bool out_of_range) {
  if (out_of_range || ec == bj::error::exponent_overflow) return "number out of range";
  if (ec == bj::error::too_deep) return "recursion limit exceeded";
  if (ec == bj::error::illegal_leading_surrogate || ec == bj::error::illegal_trailing_surrogate ||
      ec == bj::error::expected_utf16_escape) {
    return "lone surrogate in hex escape";
  }
  if (ec == bj::error::expected_hex_digit) return "invalid escape";

  const Context c = scan(text.substr(0, at));
  if (at >= text.size()) {
    if (c.in_string) return "EOF while parsing a string";
    if (c.containers.empty()) return "EOF while parsing a value";
    return c.containers.back() == '[' ? "EOF while parsing a list" : "EOF while parsing an object";
  }
  const auto byte = static_cast<unsigned char>(text[at]);
  if (c.in_string) {
    if (byte < 0x20) return "control character (\\u0000-\\u001F) found while parsing a string";
    if (byte >= 0x80) return "invalid unicode code point";
    // A leading surrogate escape not followed by its trailing half.
    if (at >= 6 && text.substr(at - 6, 2) == "\\u" && (text[at - 4] == 'd' || text[at - 4] == 'D') &&
        std::string_view("89abAB").find(text[at - 3]) != std::string_view::npos) {
      return "lone surrogate in hex escape";
    }
    return "invalid escape";
  }
  // Right after a number: an unfinished one ("1.", "-"), or a digit after a leading zero.
  std::size_t start = at;
  while (start > 0 && std::string_view("0123456789+-.eE").find(text[start - 1]) != std::string_view::npos) {
    --start;
  }
  if (start < at && (text[start] == '-' || (text[start] >= '0' && text[start] <= '9'))) {
    const char prev = text[at - 1];
    if (prev < '0' || prev > '9' || (byte >= '0' && byte <= '9')) return "invalid number";
  }
  if (c.containers.empty()) return c.last == 0 ? bad_value(text, at) : "trailing characters";
  if (c.last == ',' && (byte == ']' || byte == '}')) return "trailing comma";
  if (c.containers.back() == '[') {
    return c.last == '[' || c.last == ',' ? bad_value(text, at) : "expected `,` or `]`";
  }
  if (c.last == '{' || c.last == ',') return "key must be a string";
  if (c.last == '"' && c.last_is_key) return "expected `:`";
  if (c.last == ':') return bad_value(text, at);
  return "expected `,` or `}`";
}

ParseError error_at(std::string_view text, std::size_t at, std::string_view message) {
  ParseError error{std::string(message), 1, 0};
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++error.line;
      line_start = i + 1;
    }
  }
  error.column = at < text.size() ? at - line_start + 1 : text.size() - line_start;
  return error;
}

}  // namespace

std::string ParseError::text() const { return fmt::format("{} at line {} column {}", message, line, column); }

ParseResult parse(std::string_view text) {
  bj::parse_options options;
  options.max_depth = kMaxDepth;
  bj::basic_parser<Builder> parser(options);
  bj::error_code ec;
  std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    const std::string_view message = describe(text, used, ec, parser.handler().out_of_range());
    return error_at(text, used, message);
  }
  while (used < text.size() && is_space(text[used])) ++used;
  if (used < text.size()) {
    const std::string_view message = describe(text, used, ec, false);
    return error_at(text, used, message);
  }
  return parser.handler().take();
}

}  // namespace kit::json
