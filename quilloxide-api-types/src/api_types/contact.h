// Direct contacts of a user, with their chat settings, prepared links and
// group invitations, and the entity a connection of the agent leads to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "api_types/connection.h"
#include "api_types/preferences.h"
#include "api_types/profile.h"
#include "api_types/themes.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// Which messages of a chat raise a notification.
enum class MsgFilter : std::uint8_t { None, All, Mentions };

enum class ContactStatus : std::uint8_t { Active, Deleted, DeletedByUser };

}  // namespace quilloxide::api_types

namespace kit::record {

template <>
struct EnumInfo<quilloxide::api_types::MsgFilter> {
  using E = quilloxide::api_types::MsgFilter;
  static constexpr std::string_view kName = "MsgFilter";
  static constexpr std::array<EnumCase<E>, 3> kCases{
      {{E::None, "None", "none"}, {E::All, "All", "all"}, {E::Mentions, "Mentions", "mentions"}}};
};

template <>
struct EnumInfo<quilloxide::api_types::ContactStatus> {
  using E = quilloxide::api_types::ContactStatus;
  static constexpr std::string_view kName = "ContactStatus";
  static constexpr std::array<EnumCase<E>, 3> kCases{{
      {E::Active, "Active", "active"},
      {E::Deleted, "Deleted", "deleted"},
      {E::DeletedByUser, "DeletedByUser", "deletedByUser"},
  }};
};

}  // namespace kit::record

namespace quilloxide::api_types {

// The settings of one chat; groups carry them too.
struct ChatSettings {
  MsgFilter enable_ntfs = MsgFilter::None;
  std::optional<bool> send_rcpts;
  bool favorite = false;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ChatSettings";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("enable_ntfs", "enableNtfs", &ChatSettings::enable_ntfs),
                      field("send_rcpts", "sendRcpts", &ChatSettings::send_rcpts),
                      field("favorite", "favorite", &ChatSettings::favorite, kit::record::kDefault)};
  }
  friend bool operator==(const ChatSettings&, const ChatSettings&) = default;
};

// A contact prepared from a link before connecting.
struct PreparedContact {
  CreatedConnLink conn_link_to_connect;
  ConnectionMode ui_conn_link_type = ConnectionMode::Inv;
  std::optional<std::string> welcome_shared_msg_id;
  std::optional<std::string> request_shared_msg_id;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "PreparedContact";
  static constexpr auto fields() {
    using kit::record::field;
    using P = PreparedContact;
    return std::tuple{field("conn_link_to_connect", "connLinkToConnect", &P::conn_link_to_connect),
                      field("ui_conn_link_type", "uiConnLinkType", &P::ui_conn_link_type),
                      field("welcome_shared_msg_id", "welcomeSharedMsgId", &P::welcome_shared_msg_id),
                      field("request_shared_msg_id", "requestSharedMsgId", &P::request_shared_msg_id)};
  }
  friend bool operator==(const PreparedContact&, const PreparedContact&) = default;
};

// An invitation link for a direct connection, received from a group member.
// The link carries keys, so logs never show it.
struct GroupDirectInvitation {
  std::string group_direct_inv_link;
  std::optional<std::int64_t> from_group_id;
  std::optional<std::int64_t> from_group_member_id;
  std::optional<std::int64_t> from_group_member_conn_id;
  bool group_direct_inv_started_connection = false;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "GroupDirectInvitation";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kNumOrText;
    using G = GroupDirectInvitation;
    return std::tuple{
        field("group_direct_inv_link", "groupDirectInvLink", &G::group_direct_inv_link, kit::record::kSecret),
        field("from_group_id", "fromGroupId_", &G::from_group_id, kNumOrText),
        field("from_group_member_id", "fromGroupMemberId_", &G::from_group_member_id, kNumOrText),
        field("from_group_member_conn_id", "fromGroupMemberConnId_", &G::from_group_member_conn_id,
              kNumOrText),
        field("group_direct_inv_started_connection", "groupDirectInvStartedConnection",
              &G::group_direct_inv_started_connection, kit::record::kDefault)};
  }
  friend bool operator==(const GroupDirectInvitation&, const GroupDirectInvitation&) = default;
};

// One direct contact of a user.
struct Contact {
  std::int64_t contact_id = 0;
  std::string local_display_name;
  LocalProfile profile;
  std::optional<Connection> active_conn;
  bool contact_used = false;
  ContactStatus contact_status = ContactStatus::Active;
  ChatSettings chat_settings;
  Preferences user_preferences;
  ContactUserPreferences merged_preferences;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> chat_ts;
  std::optional<PreparedContact> prepared_contact;
  std::optional<std::int64_t> contact_request_id;
  std::optional<std::int64_t> contact_group_member_id;
  bool contact_grp_inv_sent = false;
  std::optional<GroupDirectInvitation> group_direct_inv;
  std::vector<std::int64_t> chat_tags;
  std::optional<std::int64_t> chat_item_ttl;
  std::optional<UIThemeEntityOverrides> ui_themes;
  bool chat_deleted = false;
  std::optional<kit::json::Value> custom_data;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "Contact";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kDefault;
    using kit::record::kNumOrText;
    using C = Contact;
    return std::tuple{
        field("contact_id", "contactId", &C::contact_id, kNumOrText),
        field("local_display_name", "localDisplayName", &C::local_display_name),
        field("profile", "profile", &C::profile),
        field("active_conn", "activeConn", &C::active_conn),
        field("contact_used", "contactUsed", &C::contact_used, kDefault),
        field("contact_status", "contactStatus", &C::contact_status),
        field("chat_settings", "chatSettings", &C::chat_settings),
        field("user_preferences", "userPreferences", &C::user_preferences),
        field("merged_preferences", "mergedPreferences", &C::merged_preferences),
        field("created_at", "createdAt", &C::created_at),
        field("updated_at", "updatedAt", &C::updated_at),
        field("chat_ts", "chatTs", &C::chat_ts),
        field("prepared_contact", "preparedContact", &C::prepared_contact),
        field("contact_request_id", "contactRequestId", &C::contact_request_id, kNumOrText),
        field("contact_group_member_id", "contactGroupMemberId", &C::contact_group_member_id, kNumOrText),
        field("contact_grp_inv_sent", "contactGrpInvSent", &C::contact_grp_inv_sent, kDefault),
        field("group_direct_inv", "groupDirectInv", &C::group_direct_inv),
        field("chat_tags", "chatTags", &C::chat_tags),
        field("chat_item_ttl", "chatItemTTL", &C::chat_item_ttl, kNumOrText),
        field("ui_themes", "uiThemes", &C::ui_themes),
        field("chat_deleted", "chatDeleted", &C::chat_deleted, kDefault),
        field("custom_data", "customData", &C::custom_data)};
  }
  friend bool operator==(const Contact&, const Contact&) = default;
};

// One of the user's contact addresses. Its connection request carries keys,
// so logs never show it.
struct UserContact {
  std::int64_t user_contact_link_id = 0;
  std::string conn_req_contact;
  std::optional<std::int64_t> group_id;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UserContact";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kNumOrText;
    using U = UserContact;
    return std::tuple{
        field("user_contact_link_id", "userContactLinkId", &U::user_contact_link_id, kNumOrText),
        field("conn_req_contact", "connReqContact", &U::conn_req_contact, kit::record::kSecret),
        field("group_id", "groupId", &U::group_id, kNumOrText)};
  }
  friend bool operator==(const UserContact&, const UserContact&) = default;
};

// What a connection of the agent serves: a direct contact, a group member or
// one of the user's contact addresses. An entity of any other kind or shape
// is kept whole, so it never makes the error that names it unreadable.
struct ConnectionEntity {
  struct RcvDirectMsgConnection {
    Connection entity_connection;
    std::optional<Contact> contact;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "RcvDirectMsgConnection";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{
          field("entity_connection", "entityConnection", &RcvDirectMsgConnection::entity_connection),
          field("contact", "contact", &RcvDirectMsgConnection::contact)};
    }
    friend bool operator==(const RcvDirectMsgConnection&, const RcvDirectMsgConnection&) = default;
  };

  struct RcvGroupMsgConnection {
    Connection entity_connection;
    kit::json::Value group_info;    // read as raw JSON until GroupInfo exists
    kit::json::Value group_member;  // read as raw JSON until GroupMember exists
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "RcvGroupMsgConnection";
    static constexpr auto fields() {
      using kit::record::field;
      using R = RcvGroupMsgConnection;
      return std::tuple{field("entity_connection", "entityConnection", &R::entity_connection),
                        field("group_info", "groupInfo", &R::group_info),
                        field("group_member", "groupMember", &R::group_member)};
    }
    friend bool operator==(const RcvGroupMsgConnection&, const RcvGroupMsgConnection&) = default;
  };

  struct UserContactConnection {
    Connection entity_connection;
    UserContact user_contact;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "UserContactConnection";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{
          field("entity_connection", "entityConnection", &UserContactConnection::entity_connection),
          field("user_contact", "userContact", &UserContactConnection::user_contact)};
    }
    friend bool operator==(const UserContactConnection&, const UserContactConnection&) = default;
  };

  std::variant<RcvDirectMsgConnection, RcvGroupMsgConnection, UserContactConnection,
               kit::record::Undocumented>
      value;

  static constexpr std::string_view kName = "ConnectionEntity";
  static constexpr std::array<kit::record::CaseName, 3> kCases{{
      {"RcvDirectMsgConnection", "rcvDirectMsgConnection"},
      {"RcvGroupMsgConnection", "rcvGroupMsgConnection"},
      {"UserContactConnection", "userContactConnection"},
  }};
  friend bool operator==(const ConnectionEntity&, const ConnectionEntity&) = default;
};

}  // namespace quilloxide::api_types
