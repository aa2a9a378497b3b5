// Profiles: the public profile of a user or contact, which the bridge also
// writes to the chat core (creating bot users, updating a user's profile),
// and the stored profile with its local id and alias.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "api_types/preferences.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"
#include "kit/record/write.h"

namespace quilloxide::api_types {

// Whether a person or a bot stands behind a profile.
enum class ChatPeerType : std::uint8_t { Human, Bot };

}  // namespace quilloxide::api_types

namespace kit::record {

template <>
struct EnumInfo<quilloxide::api_types::ChatPeerType> {
  using E = quilloxide::api_types::ChatPeerType;
  static constexpr std::string_view kName = "ChatPeerType";
  static constexpr std::array<EnumCase<E>, 2> kCases{{{E::Human, "Human", "human"}, {E::Bot, "Bot", "bot"}}};
};

}  // namespace kit::record

namespace quilloxide::api_types {

struct Profile {
  std::string display_name;
  std::string full_name;
  std::optional<std::string> short_descr;
  std::optional<std::string> image;         // the picture as a data URI
  std::optional<std::string> contact_link;  // a contact address link
  std::optional<Preferences> preferences;
  std::optional<ChatPeerType> peer_type;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "Profile";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("display_name", "displayName", &Profile::display_name),
                      field("full_name", "fullName", &Profile::full_name),
                      field("short_descr", "shortDescr", &Profile::short_descr),
                      field("image", "image", &Profile::image),
                      field("contact_link", "contactLink", &Profile::contact_link),
                      field("preferences", "preferences", &Profile::preferences),
                      field("peer_type", "peerType", &Profile::peer_type)};
  }

  // Appends the profile as compact JSON behind what `out` already holds (the
  // command text before it). On failure the text written so far stays.
  std::optional<kit::record::WriteError> serialize(std::string& out) const {
    return kit::record::write_json(out, *this);
  }

  friend bool operator==(const Profile&, const Profile&) = default;
};

// A profile as the chat core stores it: the profile's members side by side
// with its id and the alias the user gave it.
struct LocalProfile {
  std::int64_t profile_id = 0;
  std::string display_name;
  std::string full_name;
  std::optional<std::string> short_descr;
  std::optional<std::string> image;
  std::optional<std::string> contact_link;
  std::optional<Preferences> preferences;
  std::optional<ChatPeerType> peer_type;
  std::string local_alias;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "LocalProfile";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("profile_id", "profileId", &LocalProfile::profile_id, kit::record::kNumOrText),
                      field("display_name", "displayName", &LocalProfile::display_name),
                      field("full_name", "fullName", &LocalProfile::full_name),
                      field("short_descr", "shortDescr", &LocalProfile::short_descr),
                      field("image", "image", &LocalProfile::image),
                      field("contact_link", "contactLink", &LocalProfile::contact_link),
                      field("preferences", "preferences", &LocalProfile::preferences),
                      field("peer_type", "peerType", &LocalProfile::peer_type),
                      field("local_alias", "localAlias", &LocalProfile::local_alias)};
  }
  friend bool operator==(const LocalProfile&, const LocalProfile&) = default;
};

}  // namespace quilloxide::api_types
