// Chats as the chat core reports them (a direct chat with its contact, a group,
// the notes chat, a contact request, a pending connection), the scope of a
// group chat, and a reaction to a chat item with the chat it belongs to.
//
// A chat, a scope or a reaction of a kind or shape not known here is kept
// whole as Undocumented, so it never makes the record around it fail.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "api_types/connection.h"
#include "api_types/contact.h"
#include "api_types/contact_request.h"
#include "api_types/reactions.h"
#include "api_types/user.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// The part of a group chat a view or an item belongs to: the support chat
// with one member (or with the user, when there is no member).
struct GroupChatScopeInfo {
  struct MemberSupport {
    std::optional<kit::json::Value> group_member;  // read as raw JSON until GroupMember exists
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "MemberSupport";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("group_member", "groupMember_", &MemberSupport::group_member)};
    }
    friend bool operator==(const MemberSupport&, const MemberSupport&) = default;
  };

  std::variant<MemberSupport, kit::record::Undocumented> value;

  static constexpr std::size_t kMemberSupport = 0;
  static constexpr std::size_t kUndocumented = 1;

  static constexpr std::string_view kName = "GroupChatScopeInfo";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"MemberSupport", "memberSupport"}}};
  friend bool operator==(const GroupChatScopeInfo&, const GroupChatScopeInfo&) = default;
};

// A chat of any type with what the chat core knows of it.
struct ChatInfo {
  struct Direct {
    Contact contact;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Direct";
    static constexpr auto fields() { return std::tuple{kit::record::field("contact", "contact", &Direct::contact)}; }
    friend bool operator==(const Direct&, const Direct&) = default;
  };

  struct Group {
    kit::json::Value group_info;  // read as raw JSON until GroupInfo exists
    std::optional<GroupChatScopeInfo> group_chat_scope;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Group";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{field("group_info", "groupInfo", &Group::group_info),
                        field("group_chat_scope", "groupChatScope", &Group::group_chat_scope)};
    }
    friend bool operator==(const Group&, const Group&) = default;
  };

  // The user's notes chat.
  struct Local {
    NoteFolder note_folder;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Local";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("note_folder", "noteFolder", &Local::note_folder)};
    }
    friend bool operator==(const Local&, const Local&) = default;
  };

  struct ContactRequest {
    UserContactRequest contact_request;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "ContactRequest";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("contact_request", "contactRequest", &ContactRequest::contact_request)};
    }
    friend bool operator==(const ContactRequest&, const ContactRequest&) = default;
  };

  struct ContactConnection {
    PendingContactConnection contact_connection;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "ContactConnection";
    static constexpr auto fields() {
      return std::tuple{
          kit::record::field("contact_connection", "contactConnection", &ContactConnection::contact_connection)};
    }
    friend bool operator==(const ContactConnection&, const ContactConnection&) = default;
  };

  std::variant<Direct, Group, Local, ContactRequest, ContactConnection, kit::record::Undocumented> value;

  // Positions of the kinds in `value`.
  static constexpr std::size_t kDirect = 0;
  static constexpr std::size_t kGroup = 1;
  static constexpr std::size_t kLocal = 2;
  static constexpr std::size_t kContactRequest = 3;
  static constexpr std::size_t kContactConnection = 4;
  static constexpr std::size_t kUndocumented = 5;

  static constexpr std::string_view kName = "ChatInfo";
  static constexpr std::array<kit::record::CaseName, 5> kCases{{
      {"Direct", "direct"},
      {"Group", "group"},
      {"Local", "local"},
      {"ContactRequest", "contactRequest"},
      {"ContactConnection", "contactConnection"},
  }};
  friend bool operator==(const ChatInfo&, const ChatInfo&) = default;
};

// A reaction to a chat item: who reacted (the item's direction), the item,
// when and with what.
struct CIReaction {
  kit::json::Value chat_dir;   // read as raw JSON until CIDirection exists
  kit::json::Value chat_item;  // read as raw JSON until ChatItem exists
  std::string sent_at;         // a time as the chat core writes it
  MsgReaction reaction;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "CIReaction";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("chat_dir", "chatDir", &CIReaction::chat_dir),
                      field("chat_item", "chatItem", &CIReaction::chat_item),
                      field("sent_at", "sentAt", &CIReaction::sent_at),
                      field("reaction", "reaction", &CIReaction::reaction)};
  }
  friend bool operator==(const CIReaction&, const CIReaction&) = default;
};

// A reaction with the chat of its item.
struct ACIReaction {
  ChatInfo chat_info;
  CIReaction chat_reaction;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ACIReaction";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("chat_info", "chatInfo", &ACIReaction::chat_info),
                      field("chat_reaction", "chatReaction", &ACIReaction::chat_reaction)};
  }
  friend bool operator==(const ACIReaction&, const ACIReaction&) = default;
};

}  // namespace quilloxide::api_types
