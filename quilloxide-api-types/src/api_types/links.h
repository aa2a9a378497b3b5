// Two small records that carry a profile with a little more: a reference to a
// group member, and the data the owner of a contact short link publishes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "api_types/profile.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

struct GroupMemberRef {
  std::int64_t group_member_id = 0;
  Profile profile;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "GroupMemberRef";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{
        field("group_member_id", "groupMemberId", &GroupMemberRef::group_member_id, kit::record::kNumOrText),
        field("profile", "profile", &GroupMemberRef::profile)};
  }
  friend bool operator==(const GroupMemberRef&, const GroupMemberRef&) = default;
};

struct ContactShortLinkData {
  Profile profile;
  std::optional<kit::json::Value> message;  // read as raw JSON until MsgContent exists
  bool business = false;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ContactShortLinkData";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("profile", "profile", &ContactShortLinkData::profile),
                      field("message", "message", &ContactShortLinkData::message),
                      field("business", "business", &ContactShortLinkData::business, kit::record::kDefault)};
  }
  friend bool operator==(const ContactShortLinkData&, const ContactShortLinkData&) = default;
};

}  // namespace quilloxide::api_types
