// The identifier of a Quillnet user profile of the chat core, as the bridge
// stores it and shows it to the owner ("contact ID").
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

namespace wispline::core {

// Why a text is not a signed 64-bit decimal number.
enum class ParseIntError {
  Empty,         // the text is empty
  InvalidDigit,  // a byte other than a digit, after an optional leading sign
  TooLarge,      // above the largest signed 64-bit value
  TooSmall,      // below the smallest signed 64-bit value
};

std::string_view to_string(ParseIntError error) noexcept;

class UserId {
 public:
  constexpr explicit UserId(std::int64_t value) noexcept : value_(value) {}

  // Signed decimal, an optional leading "+" or "-", leading zeros allowed, no
  // blanks (callers trim first).
  static std::variant<UserId, ParseIntError> from_str(std::string_view text) noexcept;

  constexpr std::int64_t value() const noexcept { return value_; }
  // "UserId(-5)".
  std::string debug() const;

  friend constexpr auto operator<=>(const UserId&, const UserId&) = default;

 private:
  std::int64_t value_;
};

}  // namespace wispline::core

// Shown as the plain integer, with width, fill and sign honoured like any integer.
template <>
struct fmt::formatter<wispline::core::UserId> : fmt::formatter<std::int64_t> {
  template <class FormatContext>
  auto format(wispline::core::UserId id, FormatContext& ctx) const {
    return fmt::formatter<std::int64_t>::format(id.value(), ctx);
  }
};
