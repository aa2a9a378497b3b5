#include <algorithm>
#include <array>
#include <span>
#include <charconv>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "kit/json/debug.h"
#include "kit/log.h"
#include "kit/record/debug.h"
#include "kit/record/read.h"
#include "kit/record/write.h"

namespace kit::record {

inline constexpr std::string_view kLogModule = "kit::record";

// ---- messages -------------------------------------------------------------------

std::string found_text(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Kind::Int: return fmt::format("integer `{}`", value.as_int());
    case json::Kind::UInt: return fmt::format("integer `{}`", value.as_uint());
    case json::Kind::Float: return fmt::format("floating point `{}`", json::float_display(value.as_number().value));
    case json::Kind::String: {
      std::string out = "string ";
      json::debug_string(out, value.as_string());
      return out;
    }
    case json::Kind::Array: return "sequence";
    case json::Kind::Object: return "map";
  }
  return "map";
}

ReadError invalid_type(const json::Value& found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", found_text(found), expected)};
}

ReadError invalid_value(const json::Value& found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", found_text(found), expected)};
}

ReadError duplicate_field(std::string_view key) { return {fmt::format("duplicate field `{}`", key)}; }

ReadError missing_field(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }

ReadError unknown_variant(std::string_view tag, const std::string_view* tags, std::size_t count) {
  std::string out = fmt::format("unknown variant `{}`, expected ", tag);
  if (count == 0) {
    out += "nothing";
  } else if (count == 1) {
    fmt::format_to(std::back_inserter(out), "`{}`", tags[0]);
  } else if (count == 2) {
    fmt::format_to(std::back_inserter(out), "`{}` or `{}`", tags[0], tags[1]);
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i) out += ", ";
      fmt::format_to(std::back_inserter(out), "`{}`", tags[i]);
    }
  }
  return {std::move(out)};
}

ReadError untagged_mismatch(std::string_view type_name) {
  return {fmt::format("data did not match any variant of untagged enum {}", type_name)};
}

ReadError invalid_length_error() { return {"invalid length, expected the tag alone"}; }

bool parse_decimal(std::string_view text, std::int64_t min, std::uint64_t max, std::int64_t& out_signed,
                   std::uint64_t& out_unsigned, ReadError& error) {
  if (text.empty()) {
    error = {"cannot parse integer from empty string"};
    return false;
  }
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
    // A lone sign, or "-" for an unsigned type, is an invalid digit.
    if (text.size() == 1 || (negative && min == 0)) {
      error = {"invalid digit found in string"};
      return false;
    }
  }
  // One pass from the left, like the integer parser the messages come from:
  // whichever comes first, a bad character or the overflow, is reported.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : max;
  std::uint64_t magnitude = 0;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') {
      error = {"invalid digit found in string"};
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(text[k] - '0');
    if (magnitude > (limit - digit) / 10) {
      error = {negative ? "number too small to fit in target type" : "number too large to fit in target type"};
      return false;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    out_signed = magnitude == 0 ? 0 : static_cast<std::int64_t>(~(magnitude - 1));
    out_unsigned = 0;
  } else {
    out_unsigned = magnitude;
    out_signed = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

WriteError flatten_error(const json::Value& value) {
  std::string_view got = "a map";
  switch (value.kind()) {
    case json::Kind::Bool: got = "a boolean"; break;
    case json::Kind::Int:
    case json::Kind::UInt: got = "an integer"; break;
    case json::Kind::Float: got = "a float"; break;
    case json::Kind::String: got = "a string"; break;
    case json::Kind::Array: got = "a sequence"; break;
    case json::Kind::Null:
    case json::Kind::Object: break;
  }
  return {fmt::format("can only flatten structs and maps (got {})", got)};
}

std::string float_json(double value) {
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));  // "-d.ddde+XX"
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits(1, sci[0]);
  if (e > 1) digits += sci.substr(2, e - 2);
  const int exponent = std::stoi(std::string(sci.substr(e + 1)));
  const int point = exponent + 1;  // digits before the decimal point
  const int n = static_cast<int>(digits.size());
  if (point > -5 && point <= 16) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point >= n) {
      out += digits;
      out.append(static_cast<std::size_t>(point - n), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(point));
    }
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

// ---- canonical JSON values -----------------------------------------------------

namespace {

// The object of `members` in key order, a repeated key keeping its last value,
// every value canonical. The pointers are sorted in place, stably (insertion
// sort for the small objects that are the rule), and each member is copied
// once, straight into its place.
json::Object ordered_copy(std::span<const json::Member*> members) {
  const auto before = [](const json::Member* a, const json::Member* b) { return a->key < b->key; };
  if (members.size() <= 32) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      const json::Member* moving = members[i];
      std::size_t j = i;
      for (; j > 0 && before(moving, members[j - 1]); --j) members[j] = members[j - 1];
      members[j] = moving;
    }
  } else {
    std::stable_sort(members.begin(), members.end(), before);
  }
  json::Object out;
  out.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1]->key == members[i]->key) continue;
    out.push_back(json::Member{members[i]->key, canonical(members[i]->value)});
  }
  return out;
}

// ordered_copy over the `n` members that `at(i)` points to, with the pointers
// on the stack for small objects.
template <class At>
json::Object with_pointers(std::size_t n, At at) {
  constexpr std::size_t kSmall = 32;
  if (n <= kSmall) {
    std::array<const json::Member*, kSmall> local;
    for (std::size_t i = 0; i < n; ++i) local[i] = at(i);
    return ordered_copy(std::span(local.data(), n));
  }
  std::vector<const json::Member*> many(n);
  for (std::size_t i = 0; i < n; ++i) many[i] = at(i);
  return ordered_copy(std::span(many));
}

}  // namespace

json::Value canonical(const json::Value& value) {
  if (value.is_array()) {
    json::Array out;
    out.reserve(value.as_array().size());
    for (const auto& element : value.as_array()) out.push_back(canonical(element));
    return out;
  }
  if (value.is_object()) {
    const json::Object& object = value.as_object();
    return with_pointers(object.size(), [&](std::size_t i) { return &object[i]; });
  }
  return value;
}

json::Value undocumented_from(const std::vector<const json::Member*>& members) {
  return with_pointers(members.size(), [&](std::size_t i) { return members[i]; });
}

namespace {
thread_local std::string t_fallback_reason;
}  // namespace

const std::string& last_fallback_reason() noexcept { return t_fallback_reason; }
std::string scrub_quoted_texts(std::string_view reason) {
  constexpr std::string_view kQuoted = "string \"";
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = reason.find(kQuoted, at);
    if (start == std::string_view::npos) break;
    out.append(reason.substr(at, start - at));
    out += "string ";
    out += kMask;
    std::size_t k = start + kQuoted.size();
    while (k < reason.size() && reason[k] != '"') k += reason[k] == '\\' ? 2 : 1;
    at = std::min(k + 1, reason.size());
  }
  out.append(reason.substr(at));
  return out;
}

void note_fallback(std::string_view type_name, std::string reason) {
  // Dropped reads are expected now and then (a newer core, a kind this client
  // does not know), but never silent: debug logs show what fell back and why.
  if (kit::log::enabled(kit::log::Level::Debug)) {
    KIT_LOG_DEBUG("Read as Undocumented", {"type", type_name}, {"reason", scrub_quoted_texts(reason)});
  }
  t_fallback_reason = std::move(reason);
}

}  // namespace kit::record
