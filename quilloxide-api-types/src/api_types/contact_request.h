// An incoming contact request, held by the chat core until the user accepts
// or rejects it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "api_types/connection.h"
#include "api_types/profile.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

struct UserContactRequest {
  std::int64_t contact_request_id = 0;
  std::string agent_invitation_id;
  std::optional<std::int64_t> contact_id;
  std::optional<std::int64_t> business_group_id;
  std::optional<std::int64_t> user_contact_link_id;
  VersionRange c_req_chat_v_range;
  std::string local_display_name;
  std::int64_t profile_id = 0;
  Profile profile;  // the requester's
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> x_contact_id;
  bool pq_support = false;
  std::optional<std::string> welcome_shared_msg_id;
  std::optional<std::string> request_shared_msg_id;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UserContactRequest";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kNumOrText;
    using R = UserContactRequest;
    return std::tuple{
        field("contact_request_id", "contactRequestId", &R::contact_request_id, kNumOrText),
        field("agent_invitation_id", "agentInvitationId", &R::agent_invitation_id),
        field("contact_id", "contactId_", &R::contact_id, kNumOrText),
        field("business_group_id", "businessGroupId_", &R::business_group_id, kNumOrText),
        field("user_contact_link_id", "userContactLinkId_", &R::user_contact_link_id, kNumOrText),
        field("c_req_chat_v_range", "cReqChatVRange", &R::c_req_chat_v_range),
        field("local_display_name", "localDisplayName", &R::local_display_name),
        field("profile_id", "profileId", &R::profile_id, kNumOrText),
        field("profile", "profile", &R::profile),
        field("created_at", "createdAt", &R::created_at),
        field("updated_at", "updatedAt", &R::updated_at),
        field("x_contact_id", "xContactId", &R::x_contact_id),
        field("pq_support", "pqSupport", &R::pq_support, kit::record::kDefault),
        field("welcome_shared_msg_id", "welcomeSharedMsgId", &R::welcome_shared_msg_id),
        field("request_shared_msg_id", "requestSharedMsgId", &R::request_shared_msg_id)};
  }
  friend bool operator==(const UserContactRequest&, const UserContactRequest&) = default;
};

}  // namespace quilloxide::api_types
