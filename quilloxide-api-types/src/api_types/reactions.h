// Reactions to chat items.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// A reaction: an emoji, a reaction of a kind the chat core itself does not
// know (its tag and JSON kept), or any other value kept whole.
struct MsgReaction {
  struct Emoji {
    std::string emoji;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Emoji";
    static constexpr auto fields() { return std::tuple{kit::record::field("emoji", "emoji", &Emoji::emoji)}; }
    friend bool operator==(const Emoji&, const Emoji&) = default;
  };
  struct Unknown {
    std::string tag;
    kit::json::Value json;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Unknown";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{field("tag", "tag", &Unknown::tag), field("json", "json", &Unknown::json)};
    }
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };

  std::variant<Emoji, Unknown, kit::record::Undocumented> value;

  static constexpr std::string_view kName = "MsgReaction";
  static constexpr std::array<kit::record::CaseName, 2> kCases{{{"Emoji", "emoji"}, {"Unknown", "unknown"}}};
  friend bool operator==(const MsgReaction&, const MsgReaction&) = default;
};

}  // namespace quilloxide::api_types
