// Connections of the messaging agent as the chat core reports them, the links
// it creates, connections that are not contacts yet, the states of queue
// switches and ratchet re-synchronisation, and the status of a group of relay
// subscriptions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// What a connection belongs to.
enum class ConnType : std::uint8_t { Contact, Member, UserContact };

// The kind of a connection link: a one-time invitation or a contact address.
enum class ConnectionMode : std::uint8_t { Inv, Con };

// The phase reached by moving one of a connection's queues to a new queue.
enum class SwitchPhase : std::uint8_t { Started, Confirmed, Secured, Completed };

// The state of re-synchronising a connection's encryption ratchet.
enum class RatchetSyncState : std::uint8_t { Ok, Allowed, Required, Started, Agreed };

}  // namespace quilloxide::api_types

namespace kit::record {

template <>
struct EnumInfo<quilloxide::api_types::ConnType> {
  using E = quilloxide::api_types::ConnType;
  static constexpr std::string_view kName = "ConnType";
  static constexpr std::array<EnumCase<E>, 3> kCases{{
      {E::Contact, "Contact", "contact"},
      {E::Member, "Member", "member"},
      {E::UserContact, "UserContact", "user_contact"},
  }};
};

template <>
struct EnumInfo<quilloxide::api_types::ConnectionMode> {
  using E = quilloxide::api_types::ConnectionMode;
  static constexpr std::string_view kName = "ConnectionMode";
  static constexpr std::array<EnumCase<E>, 2> kCases{{{E::Inv, "Inv", "inv"}, {E::Con, "Con", "con"}}};
};

template <>
struct EnumInfo<quilloxide::api_types::SwitchPhase> {
  using E = quilloxide::api_types::SwitchPhase;
  static constexpr std::string_view kName = "SwitchPhase";
  static constexpr std::array<EnumCase<E>, 4> kCases{{
      {E::Started, "Started", "started"},
      {E::Confirmed, "Confirmed", "confirmed"},
      {E::Secured, "Secured", "secured"},
      {E::Completed, "Completed", "completed"},
  }};
};

template <>
struct EnumInfo<quilloxide::api_types::RatchetSyncState> {
  using E = quilloxide::api_types::RatchetSyncState;
  static constexpr std::string_view kName = "RatchetSyncState";
  static constexpr std::array<EnumCase<E>, 5> kCases{{
      {E::Ok, "Ok", "ok"},
      {E::Allowed, "Allowed", "allowed"},
      {E::Required, "Required", "required"},
      {E::Started, "Started", "started"},
      {E::Agreed, "Agreed", "agreed"},
  }};
};

}  // namespace kit::record

namespace quilloxide::api_types {

// A range of chat protocol versions; the bounds are kept as sent, unchecked.
struct VersionRange {
  std::int32_t min_version = 0;
  std::int32_t max_version = 0;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "VersionRange";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kNumOrText;
    return std::tuple{field("min_version", "minVersion", &VersionRange::min_version, kNumOrText),
                      field("max_version", "maxVersion", &VersionRange::max_version, kNumOrText)};
  }
  friend bool operator==(const VersionRange&, const VersionRange&) = default;
};

// The security code of a connection and when it was verified. The code is
// derived from the connection's keys, so logs never show it.
struct SecurityCode {
  std::string security_code;
  std::string verified_at;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "SecurityCode";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{
        field("security_code", "securityCode", &SecurityCode::security_code, kit::record::kSecret),
        field("verified_at", "verifiedAt", &SecurityCode::verified_at)};
  }
  friend bool operator==(const SecurityCode&, const SecurityCode&) = default;
};

// The status of a connection. A status of a kind or shape not known here is
// kept whole, so a newer chat core never makes a connection unreadable.
struct ConnStatus {
  struct Failed {
    std::string conn_error;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Failed";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("conn_error", "connError", &Failed::conn_error)};
    }
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  using Unit = kit::record::Unit;
  std::variant<Unit, Unit, Unit, Unit, Unit, Unit, Unit, Unit, Failed, kit::record::Undocumented> value;

  // Positions of the kinds in `value`.
  static constexpr std::size_t kNew = 0;
  static constexpr std::size_t kPrepared = 1;
  static constexpr std::size_t kJoined = 2;
  static constexpr std::size_t kRequested = 3;
  static constexpr std::size_t kAccepted = 4;
  static constexpr std::size_t kSndReady = 5;
  static constexpr std::size_t kReady = 6;
  static constexpr std::size_t kDeleted = 7;
  static constexpr std::size_t kFailed = 8;
  static constexpr std::size_t kUndocumented = 9;

  static constexpr std::string_view kName = "ConnStatus";
  static constexpr std::array<kit::record::CaseName, 9> kCases{{
      {"New", "new"},
      {"Prepared", "prepared"},
      {"Joined", "joined"},
      {"Requested", "requested"},
      {"Accepted", "accepted"},
      {"SndReady", "sndReady"},
      {"Ready", "ready"},
      {"Deleted", "deleted"},
      {"Failed", "failed"},
  }};
  friend bool operator==(const ConnStatus&, const ConnStatus&) = default;
};

// One connection of the messaging agent.
struct Connection {
  std::int64_t conn_id = 0;
  std::string agent_conn_id;
  std::int32_t conn_chat_version = 0;
  VersionRange peer_chat_v_range;
  std::int32_t conn_level = 0;
  std::optional<std::int64_t> via_contact;
  std::optional<std::int64_t> via_user_contact_link;
  bool via_group_link = false;
  std::optional<std::string> group_link_id;
  std::optional<std::string> x_contact_id;
  std::optional<std::int64_t> custom_user_profile_id;
  ConnType conn_type = ConnType::Contact;
  ConnStatus conn_status;
  bool contact_conn_initiated = false;
  std::string local_alias;
  std::optional<std::int64_t> entity_id;
  std::optional<SecurityCode> connection_code;
  bool pq_support = false;
  bool pq_encryption = false;
  std::optional<bool> pq_snd_enabled;
  std::optional<bool> pq_rcv_enabled;
  std::int32_t auth_err_counter = 0;
  std::int32_t quota_err_counter = 0;
  std::string created_at;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "Connection";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kDefault;
    using kit::record::kNumOrText;
    using C = Connection;
    return std::tuple{
        field("conn_id", "connId", &C::conn_id, kNumOrText),
        field("agent_conn_id", "agentConnId", &C::agent_conn_id),
        field("conn_chat_version", "connChatVersion", &C::conn_chat_version, kNumOrText),
        field("peer_chat_v_range", "peerChatVRange", &C::peer_chat_v_range),
        field("conn_level", "connLevel", &C::conn_level, kNumOrText),
        field("via_contact", "viaContact", &C::via_contact, kNumOrText),
        field("via_user_contact_link", "viaUserContactLink", &C::via_user_contact_link, kNumOrText),
        field("via_group_link", "viaGroupLink", &C::via_group_link, kDefault),
        field("group_link_id", "groupLinkId", &C::group_link_id),
        field("x_contact_id", "xContactId", &C::x_contact_id),
        field("custom_user_profile_id", "customUserProfileId", &C::custom_user_profile_id, kNumOrText),
        field("conn_type", "connType", &C::conn_type),
        field("conn_status", "connStatus", &C::conn_status),
        field("contact_conn_initiated", "contactConnInitiated", &C::contact_conn_initiated, kDefault),
        field("local_alias", "localAlias", &C::local_alias),
        field("entity_id", "entityId", &C::entity_id, kNumOrText),
        field("connection_code", "connectionCode", &C::connection_code),
        field("pq_support", "pqSupport", &C::pq_support, kDefault),
        field("pq_encryption", "pqEncryption", &C::pq_encryption, kDefault),
        field("pq_snd_enabled", "pqSndEnabled", &C::pq_snd_enabled),
        field("pq_rcv_enabled", "pqRcvEnabled", &C::pq_rcv_enabled),
        field("auth_err_counter", "authErrCounter", &C::auth_err_counter, kNumOrText),
        field("quota_err_counter", "quotaErrCounter", &C::quota_err_counter, kNumOrText),
        field("created_at", "createdAt", &C::created_at)};
  }
  friend bool operator==(const Connection&, const Connection&) = default;
};

// A link the chat core created or prepared, in full and, where made, short
// form. Both carry the keys of the connection, so logs never show them.
struct CreatedConnLink {
  std::string conn_full_link;
  std::optional<std::string> conn_short_link;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "CreatedConnLink";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kSecret;
    return std::tuple{field("conn_full_link", "connFullLink", &CreatedConnLink::conn_full_link, kSecret),
                      field("conn_short_link", "connShortLink", &CreatedConnLink::conn_short_link, kSecret)};
  }
  friend bool operator==(const CreatedConnLink&, const CreatedConnLink&) = default;
};

// A connection the user created or accepted that is not a contact yet.
struct PendingContactConnection {
  std::int64_t pcc_conn_id = 0;
  std::string pcc_agent_conn_id;
  ConnStatus pcc_conn_status;
  bool via_contact_uri = false;
  std::optional<std::int64_t> via_user_contact_link;
  std::optional<std::string> group_link_id;
  std::optional<std::int64_t> custom_user_profile_id;
  std::optional<CreatedConnLink> conn_link_inv;  // the invitation link, when the user created one
  std::string local_alias;
  std::string created_at;
  std::string updated_at;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "PendingContactConnection";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kNumOrText;
    using P = PendingContactConnection;
    return std::tuple{
        field("pcc_conn_id", "pccConnId", &P::pcc_conn_id, kNumOrText),
        field("pcc_agent_conn_id", "pccAgentConnId", &P::pcc_agent_conn_id),
        field("pcc_conn_status", "pccConnStatus", &P::pcc_conn_status),
        field("via_contact_uri", "viaContactUri", &P::via_contact_uri, kit::record::kDefault),
        field("via_user_contact_link", "viaUserContactLink", &P::via_user_contact_link, kNumOrText),
        field("group_link_id", "groupLinkId", &P::group_link_id),
        field("custom_user_profile_id", "customUserProfileId", &P::custom_user_profile_id, kNumOrText),
        field("conn_link_inv", "connLinkInv", &P::conn_link_inv),
        field("local_alias", "localAlias", &P::local_alias),
        field("created_at", "createdAt", &P::created_at),
        field("updated_at", "updatedAt", &P::updated_at)};
  }
  friend bool operator==(const PendingContactConnection&, const PendingContactConnection&) = default;
};

// The state of the relay subscription of a group of connections.
struct SubscriptionStatus {
  struct Removed {
    std::string sub_error;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Removed";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("sub_error", "subError", &Removed::sub_error)};
    }
    friend bool operator==(const Removed&, const Removed&) = default;
  };

  using Unit = kit::record::Unit;
  std::variant<Unit, Unit, Removed, Unit, kit::record::Undocumented> value;

  // Positions of the kinds in `value`.
  static constexpr std::size_t kActive = 0;
  static constexpr std::size_t kPending = 1;
  static constexpr std::size_t kRemoved = 2;
  static constexpr std::size_t kNoSub = 3;
  static constexpr std::size_t kUndocumented = 4;

  static constexpr std::string_view kName = "SubscriptionStatus";
  static constexpr std::array<kit::record::CaseName, 4> kCases{
      {{"Active", "active"}, {"Pending", "pending"}, {"Removed", "removed"}, {"NoSub", "noSub"}}};
  friend bool operator==(const SubscriptionStatus&, const SubscriptionStatus&) = default;
};

}  // namespace quilloxide::api_types
