// What connecting through a link would do, as the chat core plans it: the kind
// of link (invitation, contact address, group link) and what it is to the
// user. Every plan and link plan keeps a form it does not know whole, so a
// plan never fails to read; a nested link plan that is not understood stays
// inside the recognised outer kind.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <variant>

#include "api_types/contact.h"
#include "api_types/errors.h"
#include "api_types/links.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// The kind of a plan whose link can be used, with what its owner published.
struct ContactLinkOk {
  std::optional<ContactShortLinkData> contact_s_link_data;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "Ok";
  static constexpr auto fields() {
    return std::tuple{
        kit::record::field("contact_s_link_data", "contactSLinkData_", &ContactLinkOk::contact_s_link_data)};
  }
  friend bool operator==(const ContactLinkOk&, const ContactLinkOk&) = default;
};

// The members of the plan kinds that name one contact; each kind derives its
// own type from it, so the kinds stay apart.
struct WithContact {
  Contact contact;
  kit::json::Value undocumented;

  static constexpr auto fields() {
    return std::tuple{kit::record::field("contact", "contact", &WithContact::contact)};
  }
  friend bool operator==(const WithContact&, const WithContact&) = default;
};

// The members of the group link plan kinds that name one group.
struct WithGroupInfo {
  kit::json::Value group_info;  // read as raw JSON until GroupInfo exists
  kit::json::Value undocumented;

  static constexpr auto fields() {
    return std::tuple{kit::record::field("group_info", "groupInfo", &WithGroupInfo::group_info)};
  }
  friend bool operator==(const WithGroupInfo&, const WithGroupInfo&) = default;
};

// What a one-time invitation link is to the user.
struct InvitationLinkPlan {
  // The link can be used; the data its owner published with a short link.
  using Ok = ContactLinkOk;

  // A connection through the link is under way, with its contact if any.
  struct Connecting {
    std::optional<Contact> contact;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Connecting";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("contact", "contact_", &Connecting::contact)};
    }
    friend bool operator==(const Connecting&, const Connecting&) = default;
  };

  // The link leads to a contact the user already has.
  struct Known : WithContact {
    static constexpr std::string_view kName = "Known";
  };

  std::variant<Ok, kit::record::Unit, Connecting, Known, kit::record::Undocumented> value;

  // Positions of the kinds in `value`.
  static constexpr std::size_t kOk = 0;
  static constexpr std::size_t kOwnLink = 1;
  static constexpr std::size_t kConnecting = 2;
  static constexpr std::size_t kKnown = 3;
  static constexpr std::size_t kUndocumented = 4;

  static constexpr std::string_view kName = "InvitationLinkPlan";
  static constexpr std::array<kit::record::CaseName, 4> kCases{
      {{"Ok", "ok"}, {"OwnLink", "ownLink"}, {"Connecting", "connecting"}, {"Known", "known"}}};
  friend bool operator==(const InvitationLinkPlan&, const InvitationLinkPlan&) = default;
};

// What a contact address is to the user.
struct ContactAddressPlan {
  using Ok = ContactLinkOk;

  // A connection through the address is under way with this contact.
  struct ConnectingProhibit : WithContact {
    static constexpr std::string_view kName = "ConnectingProhibit";
  };

  struct Known : WithContact {
    static constexpr std::string_view kName = "Known";
  };

  // The address belongs to this contact, to be connected through it.
  struct ContactViaAddress : WithContact {
    static constexpr std::string_view kName = "ContactViaAddress";
  };

  std::variant<Ok, kit::record::Unit, kit::record::Unit, ConnectingProhibit, Known, ContactViaAddress,
               kit::record::Undocumented>
      value;

  static constexpr std::size_t kOk = 0;
  static constexpr std::size_t kOwnLink = 1;
  static constexpr std::size_t kConnectingConfirmReconnect = 2;
  static constexpr std::size_t kConnectingProhibit = 3;
  static constexpr std::size_t kKnown = 4;
  static constexpr std::size_t kContactViaAddress = 5;
  static constexpr std::size_t kUndocumented = 6;

  static constexpr std::string_view kName = "ContactAddressPlan";
  static constexpr std::array<kit::record::CaseName, 6> kCases{{
      {"Ok", "ok"},
      {"OwnLink", "ownLink"},
      {"ConnectingConfirmReconnect", "connectingConfirmReconnect"},
      {"ConnectingProhibit", "connectingProhibit"},
      {"Known", "known"},
      {"ContactViaAddress", "contactViaAddress"},
  }};
  friend bool operator==(const ContactAddressPlan&, const ContactAddressPlan&) = default;
};

// What a group link is to the user.
struct GroupLinkPlan {
  struct Ok {
    std::optional<kit::json::Value> group_s_link_data;  // read as raw JSON until GroupShortLinkData exists
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Ok";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("group_s_link_data", "groupSLinkData_", &Ok::group_s_link_data)};
    }
    friend bool operator==(const Ok&, const Ok&) = default;
  };

  struct OwnLink : WithGroupInfo {
    static constexpr std::string_view kName = "OwnLink";
  };

  // Joining is under way, with the group if it is known.
  struct ConnectingProhibit {
    std::optional<kit::json::Value> group_info;  // read as raw JSON until GroupInfo exists
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "ConnectingProhibit";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("group_info", "groupInfo_", &ConnectingProhibit::group_info)};
    }
    friend bool operator==(const ConnectingProhibit&, const ConnectingProhibit&) = default;
  };

  struct Known : WithGroupInfo {
    static constexpr std::string_view kName = "Known";
  };

  std::variant<Ok, OwnLink, kit::record::Unit, ConnectingProhibit, Known, kit::record::Undocumented> value;

  static constexpr std::size_t kOk = 0;
  static constexpr std::size_t kOwnLink = 1;
  static constexpr std::size_t kConnectingConfirmReconnect = 2;
  static constexpr std::size_t kConnectingProhibit = 3;
  static constexpr std::size_t kKnown = 4;
  static constexpr std::size_t kUndocumented = 5;

  static constexpr std::string_view kName = "GroupLinkPlan";
  static constexpr std::array<kit::record::CaseName, 5> kCases{{
      {"Ok", "ok"},
      {"OwnLink", "ownLink"},
      {"ConnectingConfirmReconnect", "connectingConfirmReconnect"},
      {"ConnectingProhibit", "connectingProhibit"},
      {"Known", "known"},
  }};
  friend bool operator==(const GroupLinkPlan&, const GroupLinkPlan&) = default;
};

// The chat core's answer to a connect-plan request.
struct ConnectionPlan {
  struct InvitationLink {
    InvitationLinkPlan invitation_link_plan;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "InvitationLink";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("invitation_link_plan", "invitationLinkPlan",
                                           &InvitationLink::invitation_link_plan)};
    }
    friend bool operator==(const InvitationLink&, const InvitationLink&) = default;
  };

  struct ContactAddress {
    ContactAddressPlan contact_address_plan;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "ContactAddress";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("contact_address_plan", "contactAddressPlan",
                                           &ContactAddress::contact_address_plan)};
    }
    friend bool operator==(const ContactAddress&, const ContactAddress&) = default;
  };

  struct GroupLink {
    GroupLinkPlan group_link_plan;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "GroupLink";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("group_link_plan", "groupLinkPlan", &GroupLink::group_link_plan)};
    }
    friend bool operator==(const GroupLink&, const GroupLink&) = default;
  };

  // Planning failed; the chat error says why. An error of a kind the chat
  // error reader does not know stays a plan of this kind.
  struct Error {
    errors::ChatError chat_error;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Error";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("chat_error", "chatError", &Error::chat_error)};
    }
    friend bool operator==(const Error&, const Error&) = default;
  };

  std::variant<InvitationLink, ContactAddress, GroupLink, Error, kit::record::Undocumented> value;

  static constexpr std::string_view kName = "ConnectionPlan";
  static constexpr std::array<kit::record::CaseName, 4> kCases{{{"InvitationLink", "invitationLink"},
                                                                {"ContactAddress", "contactAddress"},
                                                                {"GroupLink", "groupLink"},
                                                                {"Error", "error"}}};
  friend bool operator==(const ConnectionPlan&, const ConnectionPlan&) = default;
};

}  // namespace quilloxide::api_types
