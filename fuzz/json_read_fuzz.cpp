// Reads arbitrary bytes as JSON. What parses must write back, compact and
// pretty, to a text that parses to the same value; written sorted, to one
// with the same debug text; every string read must be well-formed UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kit/json/debug.h"
#include "kit/json/read.h"
#include "kit/json/write.h"
#include "kit/utf8.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "json_read_fuzz: %s\n", what);
  std::abort();
}

void check_strings(const kit::json::Value& v) {
  using kit::json::Kind;
  switch (v.kind()) {
    case Kind::String:
      if (!kit::utf8::is_valid(v.as_string())) fail("a string read is not UTF-8");
      break;
    case Kind::Array:
      for (const auto& element : v.as_array()) check_strings(element);
      break;
    case Kind::Object:
      for (const auto& m : v.as_object()) {
        if (!kit::utf8::is_valid(m.key)) fail("a key read is not UTF-8");
        check_strings(m.value);
      }
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kit::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParseResult result = parse(text);
  if (!result) {
    const ParseError& error = result.error();
    if (error.message.empty() || error.line == 0) fail("an error without message or line");
    // The position is inside the text: the line exists and the column is on it.
    std::size_t line_start = 0;
    for (std::size_t line = 1; line < error.line; ++line) {
      line_start = text.find('\n', line_start);
      if (line_start == std::string_view::npos) fail("an error on a line past the end");
      ++line_start;
    }
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    if (error.column > line_end - line_start + (line_end < text.size() ? 1 : 0)) fail("a column past its line");
    (void)error.text();
    return 0;
  }
  const Value& value = result.value();
  check_strings(value);

  const std::string compact = to_string(value);
  const ParseResult again = parse(compact);
  if (!again) fail("compact output does not parse");
  if (again.value() != value) fail("compact output parses to another value");

  const std::string pretty = to_string(value, Style::Pretty);
  const ParseResult pretty_again = parse(pretty);
  if (!pretty_again || pretty_again.value() != value) fail("pretty output does not read back");

  // Debug text shows objects by key with the last of repeated keys, which
  // sorting (stable) keeps: the sorted text must show the same.
  const std::string shown = debug(value);
  const ParseResult sorted = parse(to_string(value, Style::Compact, Order::Sorted));
  if (!sorted || debug(sorted.value()) != shown) fail("sorted output shows another value");
  (void)debug_pretty(value);
  return 0;
}
