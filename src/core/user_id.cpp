#include "core/user_id.h"

#include <limits>

namespace wispline::core {

std::string_view to_string(ParseIntError error) noexcept {
  switch (error) {
    case ParseIntError::Empty: return "empty text";
    case ParseIntError::InvalidDigit: return "invalid digit";
    case ParseIntError::TooLarge: return "number too large";
    case ParseIntError::TooSmall: return "number too small";
  }
  return "invalid number";
}

std::variant<UserId, ParseIntError> UserId::from_str(std::string_view text) noexcept {
  if (text.empty()) return ParseIntError::Empty;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return ParseIntError::InvalidDigit;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return ParseIntError::InvalidDigit;
    const int digit = c - '0';
    // Accumulating towards the sign of the text reaches both ends of the range.
    if (negative) {
      if (value < (kMin + digit) / 10) return ParseIntError::TooSmall;
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10) return ParseIntError::TooLarge;
      value = value * 10 + digit;
    }
  }
  return UserId(value);
}

std::string UserId::debug() const { return fmt::format("UserId({})", value_); }

}  // namespace wispline::core
