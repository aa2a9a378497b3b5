// Chat theme overrides of users, contacts and groups, and the named colours of
// coloured message text. Colours of themes are free texts, kept as sent.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>

#include "kit/json/value.h"
#include "kit/record/debug.h"
#include "kit/record/describe.h"
#include "kit/record/read.h"

namespace quilloxide::api_types {

enum class UIColorMode : std::uint8_t { Light, Dark };

enum class ChatWallpaperScale : std::uint8_t { Fill, Fit, Repeat };

// The colour of a coloured span of formatted message text.
enum class Color : std::uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

// An optional 64-bit float that may also come as a decimal text: null and the
// empty text give none; any other text must be a whole float literal (sign,
// digits, fraction, exponent, or inf/infinity/nan), without blanks.
struct OptionalFloatOrText {
  std::optional<double> value;

  static bool read_json(const kit::json::Value& json, OptionalFloatOrText& out,
                        kit::record::ReadError& error);
  void print_debug(kit::record::Printer& p) const;
  friend bool operator==(const OptionalFloatOrText&, const OptionalFloatOrText&) = default;
};

}  // namespace quilloxide::api_types

namespace kit::record {

template <>
struct EnumInfo<quilloxide::api_types::UIColorMode> {
  using E = quilloxide::api_types::UIColorMode;
  static constexpr std::string_view kName = "UIColorMode";
  static constexpr std::array<EnumCase<E>, 2> kCases{
      {{E::Light, "Light", "light"}, {E::Dark, "Dark", "dark"}}};
};

template <>
struct EnumInfo<quilloxide::api_types::ChatWallpaperScale> {
  using E = quilloxide::api_types::ChatWallpaperScale;
  static constexpr std::string_view kName = "ChatWallpaperScale";
  static constexpr std::array<EnumCase<E>, 3> kCases{
      {{E::Fill, "Fill", "fill"}, {E::Fit, "Fit", "fit"}, {E::Repeat, "Repeat", "repeat"}}};
};

template <>
struct EnumInfo<quilloxide::api_types::Color> {
  using E = quilloxide::api_types::Color;
  static constexpr std::string_view kName = "Color";
  static constexpr std::array<EnumCase<E>, 8> kCases{{{E::Black, "Black", "black"},
                                                      {E::Red, "Red", "red"},
                                                      {E::Green, "Green", "green"},
                                                      {E::Yellow, "Yellow", "yellow"},
                                                      {E::Blue, "Blue", "blue"},
                                                      {E::Magenta, "Magenta", "magenta"},
                                                      {E::Cyan, "Cyan", "cyan"},
                                                      {E::White, "White", "white"}}};
};

}  // namespace kit::record

namespace quilloxide::api_types {

struct ChatWallpaper {
  std::optional<std::string> preset;
  std::optional<std::string> image_file;
  std::optional<std::string> background;
  std::optional<std::string> tint;
  std::optional<ChatWallpaperScale> scale_type;
  OptionalFloatOrText scale;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ChatWallpaper";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("preset", "preset", &ChatWallpaper::preset),
                      field("image_file", "imageFile", &ChatWallpaper::image_file),
                      field("background", "background", &ChatWallpaper::background),
                      field("tint", "tint", &ChatWallpaper::tint),
                      field("scale_type", "scaleType", &ChatWallpaper::scale_type),
                      field("scale", "scale", &ChatWallpaper::scale, kit::record::kDefault)};
  }
  friend bool operator==(const ChatWallpaper&, const ChatWallpaper&) = default;
};

struct UIColors {
  std::optional<std::string> accent;
  std::optional<std::string> accent_variant;
  std::optional<std::string> secondary;
  std::optional<std::string> secondary_variant;
  std::optional<std::string> background;
  std::optional<std::string> menus;
  std::optional<std::string> title;
  std::optional<std::string> accent_variant_2;
  std::optional<std::string> sent_message;
  std::optional<std::string> sent_reply;
  std::optional<std::string> received_message;
  std::optional<std::string> received_reply;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UIColors";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("accent", "accent", &UIColors::accent),
                      field("accent_variant", "accentVariant", &UIColors::accent_variant),
                      field("secondary", "secondary", &UIColors::secondary),
                      field("secondary_variant", "secondaryVariant", &UIColors::secondary_variant),
                      field("background", "background", &UIColors::background),
                      field("menus", "menus", &UIColors::menus),
                      field("title", "title", &UIColors::title),
                      field("accent_variant_2", "accentVariant2", &UIColors::accent_variant_2),
                      field("sent_message", "sentMessage", &UIColors::sent_message),
                      field("sent_reply", "sentReply", &UIColors::sent_reply),
                      field("received_message", "receivedMessage", &UIColors::received_message),
                      field("received_reply", "receivedReply", &UIColors::received_reply)};
  }
  friend bool operator==(const UIColors&, const UIColors&) = default;
};

// The override for one appearance (light or dark).
struct UIThemeEntityOverride {
  UIColorMode mode{};
  std::optional<ChatWallpaper> wallpaper;
  UIColors colors;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UIThemeEntityOverride";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("mode", "mode", &UIThemeEntityOverride::mode),
                      field("wallpaper", "wallpaper", &UIThemeEntityOverride::wallpaper),
                      field("colors", "colors", &UIThemeEntityOverride::colors)};
  }
  friend bool operator==(const UIThemeEntityOverride&, const UIThemeEntityOverride&) = default;
};

// The theme overrides of one user, contact or group.
struct UIThemeEntityOverrides {
  std::optional<UIThemeEntityOverride> light;
  std::optional<UIThemeEntityOverride> dark;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UIThemeEntityOverrides";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("light", "light", &UIThemeEntityOverrides::light),
                      field("dark", "dark", &UIThemeEntityOverrides::dark)};
  }
  friend bool operator==(const UIThemeEntityOverrides&, const UIThemeEntityOverrides&) = default;
};

// ---- the float-or-text rule ------------------------------------------------------

namespace detail {

// Parses a whole float literal the way the chat core's texts are written:
// an optional sign, then digits with an optional fraction and exponent, or
// one of inf, infinity, nan (any letter case). Too large gives infinity, too
// small gives zero.
inline bool parse_float_text(std::string_view text, double& out) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  auto equals_nocase = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char c = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      if (c != b[i]) return false;
    }
    return true;
  };
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity")) {
    out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (equals_nocase(body, "nan")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // digits [. digits] [e|E [sign] digits], with at least one digit before the exponent
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  bool negative_exponent = false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative_exponent = body[i++] == '-';
    std::size_t exponent_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (i != body.size()) return false;
  // from_chars takes no leading sign of ours: hand it the body, apply the sign here.
  double magnitude = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
  if (ec == std::errc::result_out_of_range) {
    magnitude = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return false;
  }
  out = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace detail

inline bool OptionalFloatOrText::read_json(const kit::json::Value& json, OptionalFloatOrText& out,
                                           kit::record::ReadError& error) {
  if (json.is_null()) {
    out.value.reset();
    return true;
  }
  if (json.is_string()) {
    const std::string& text = json.as_string();
    if (text.empty()) {
      out.value.reset();
      return true;
    }
    double parsed = 0;
    if (!detail::parse_float_text(text, parsed)) {
      error = {"invalid float literal"};
      return false;
    }
    out.value = parsed;
    return true;
  }
  if (json.is_int()) {
    out.value = static_cast<double>(json.as_int());
  } else if (json.is_uint()) {
    out.value = static_cast<double>(json.as_uint());
  } else if (json.is_float()) {
    out.value = json.as_number().value;
  } else {
    error = kit::record::untagged_mismatch("NumericOrNull");
    return false;
  }
  return true;
}

inline void OptionalFloatOrText::print_debug(kit::record::Printer& p) const { kit::record::print(p, value); }

}  // namespace quilloxide::api_types
