// The envelope of every reply and event of the chat core, and the typed
// responses of the commands whose records exist.
//
// A reply text is parsed once. {"result": ...} reads the payload the caller
// expects, {"error": ...} the chat error; anything else, and a result that
// does not read as the expected payload, is kept whole as Undocumented, so a
// reply is never lost. Only a text that is not one JSON value fails.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "api_types/chats.h"
#include "api_types/connection.h"
#include "api_types/contact.h"
#include "api_types/errors.h"
#include "api_types/file_transfers.h"
#include "api_types/plans.h"
#include "api_types/profile.h"
#include "api_types/user.h"
#include "kit/json/read.h"
#include "kit/record/read.h"

namespace quilloxide::api_types {

template <class Payload>
struct FfiResponseShape {
  struct Result {
    Payload result;
  };
  struct Error {
    std::shared_ptr<const errors::ChatError> error;
  };
  std::variant<Result, Error, kit::record::Undocumented> value;
};

// A reply text that is not one complete JSON value, with the reader's message.
struct InvalidJson {
  std::string message;
};

// Reads an envelope from a parsed reply.
template <class Payload>
FfiResponseShape<Payload> read_envelope(const kit::json::Value& tree) {
  if (tree.is_object() && tree.as_object().size() == 1) {
    const kit::json::Member& member = tree.as_object().front();
    if (member.key == "result") {
      Payload payload{};
      kit::record::ReadError error;
      if (kit::record::read(member.value, payload, error)) {
        return {typename FfiResponseShape<Payload>::Result{std::move(payload)}};
      }
      kit::record::note_fallback("FfiResponseShape", std::move(error.message));
    } else if (member.key == "error") {
      auto chat_error = std::make_shared<errors::ChatError>();
      kit::record::ReadError never;  // a chat error always reads
      kit::record::read(member.value, *chat_error, never);
      return {typename FfiResponseShape<Payload>::Error{std::move(chat_error)}};
    }
  }
  return {kit::record::Undocumented{kit::record::canonical(tree)}};
}

// Reads an envelope from a reply text: the envelope, or InvalidJson for a
// text that is empty, cut short, malformed, nested deeper than 127 levels or
// followed by anything but white space.
template <class Payload>
std::variant<FfiResponseShape<Payload>, InvalidJson> read_reply(std::string_view text) {
  auto parsed = kit::json::parse(text);
  if (!parsed) return InvalidJson{parsed.error().text()};
  return read_envelope<Payload>(*parsed);
}

// ---- reply records ---------------------------------------------------------------

struct UserInfo {
  User user;
  std::int32_t unread_count = 0;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UserInfo";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &UserInfo::user),
                      field("unread_count", "unreadCount", &UserInfo::unread_count, kit::record::kNumOrText)};
  }
};

struct UsersListResponse {
  std::vector<UserInfo> users;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UsersListResponse";
  static constexpr auto fields() {
    return std::tuple{kit::record::field("users", "users", &UsersListResponse::users)};
  }
};

// Shared by the three commands that answer with the active user.
struct ActiveUserResponse {
  User user;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ActiveUserResponse";
  static constexpr auto fields() { return std::tuple{kit::record::field("user", "user", &ActiveUserResponse::user)}; }
};

struct CmdOkResponse {
  std::optional<User> user;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "CmdOkResponse";
  static constexpr auto fields() { return std::tuple{kit::record::field("user", "user_", &CmdOkResponse::user)}; }
};

struct ContactsListResponse {
  User user;
  std::vector<Contact> contacts;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ContactsListResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &ContactsListResponse::user),
                      field("contacts", "contacts", &ContactsListResponse::contacts)};
  }
};

struct UserProfileUpdateSummary {
  std::int32_t update_successes = 0;
  std::int32_t update_failures = 0;
  std::vector<Contact> changed_contacts;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UserProfileUpdateSummary";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kNumOrText;
    return std::tuple{
        field("update_successes", "updateSuccesses", &UserProfileUpdateSummary::update_successes, kNumOrText),
        field("update_failures", "updateFailures", &UserProfileUpdateSummary::update_failures, kNumOrText),
        field("changed_contacts", "changedContacts", &UserProfileUpdateSummary::changed_contacts)};
  }
};

struct UserProfileUpdatedResponse {
  User user;
  Profile from_profile;
  Profile to_profile;
  UserProfileUpdateSummary update_summary;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UserProfileUpdatedResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &UserProfileUpdatedResponse::user),
                      field("from_profile", "fromProfile", &UserProfileUpdatedResponse::from_profile),
                      field("to_profile", "toProfile", &UserProfileUpdatedResponse::to_profile),
                      field("update_summary", "updateSummary", &UserProfileUpdatedResponse::update_summary)};
  }
};

struct UserProfileNoChangeResponse {
  User user;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UserProfileNoChangeResponse";
  static constexpr auto fields() {
    return std::tuple{kit::record::field("user", "user", &UserProfileNoChangeResponse::user)};
  }
};

// Members whose records are not readable yet are kept as raw JSON: nothing of
// the reply is lost, and the typed members around them read as usual.
using GroupInfoJson = kit::json::Value;        // read as raw JSON until GroupInfo exists
using AChatItemJson = kit::json::Value;        // read as raw JSON until AChatItem exists
using RcvFileTransferJson = kit::json::Value;  // read as raw JSON until RcvFileTransfer exists

// Sent a request to connect: through an invitation (confirmation) or a contact address.
struct SentConnectionResponse {
  User user;
  PendingContactConnection connection;
  std::optional<Profile> custom_user_profile;
  kit::json::Value undocumented;

  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &SentConnectionResponse::user),
                      field("connection", "connection", &SentConnectionResponse::connection),
                      field("custom_user_profile", "customUserProfile", &SentConnectionResponse::custom_user_profile)};
  }
};

struct SentConfirmationResponse : SentConnectionResponse {
  static constexpr std::string_view kName = "SentConfirmationResponse";
};

struct SentInvitationResponse : SentConnectionResponse {
  static constexpr std::string_view kName = "SentInvitationResponse";
};

struct ContactAlreadyExistsResponse {
  User user;
  Contact contact;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ContactAlreadyExistsResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &ContactAlreadyExistsResponse::user),
                      field("contact", "contact", &ContactAlreadyExistsResponse::contact)};
  }
};

struct RcvFileCancelledResponse {
  User user;
  std::optional<AChatItemJson> chat_item;
  RcvFileTransferJson rcv_file_transfer;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "RcvFileCancelledResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &RcvFileCancelledResponse::user),
                      field("chat_item", "chatItem_", &RcvFileCancelledResponse::chat_item),
                      field("rcv_file_transfer", "rcvFileTransfer", &RcvFileCancelledResponse::rcv_file_transfer)};
  }
};

// A user and one chat item: a received file accepted, an item updated or left unchanged.
struct UserChatItemResponse {
  User user;
  AChatItemJson chat_item;
  kit::json::Value undocumented;

  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &UserChatItemResponse::user),
                      field("chat_item", "chatItem", &UserChatItemResponse::chat_item)};
  }
};

struct RcvFileAcceptedResponse : UserChatItemResponse {
  static constexpr std::string_view kName = "RcvFileAcceptedResponse";
};

struct ChatItemUpdatedResponse : UserChatItemResponse {
  static constexpr std::string_view kName = "ChatItemUpdatedResponse";
};

struct ChatItemNotChangedResponse : UserChatItemResponse {
  static constexpr std::string_view kName = "ChatItemNotChangedResponse";
};

struct RcvFileAcceptedSndCancelledResponse {
  User user;
  RcvFileTransferJson rcv_file_transfer;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "RcvFileAcceptedSndCancelledResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &RcvFileAcceptedSndCancelledResponse::user),
                      field("rcv_file_transfer", "rcvFileTransfer",
                            &RcvFileAcceptedSndCancelledResponse::rcv_file_transfer)};
  }
};

struct ContactDeletedResponse {
  User user;
  Contact contact;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ContactDeletedResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &ContactDeletedResponse::user),
                      field("contact", "contact", &ContactDeletedResponse::contact)};
  }
};

struct ContactConnectionDeletedResponse {
  User user;
  PendingContactConnection connection;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ContactConnectionDeletedResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &ContactConnectionDeletedResponse::user),
                      field("connection", "connection", &ContactConnectionDeletedResponse::connection)};
  }
};

// A user and one group: the group deleted, or left.
struct UserGroupResponse {
  User user;
  GroupInfoJson group_info;
  kit::json::Value undocumented;

  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &UserGroupResponse::user),
                      field("group_info", "groupInfo", &UserGroupResponse::group_info)};
  }
};

struct GroupDeletedUserResponse : UserGroupResponse {
  static constexpr std::string_view kName = "GroupDeletedUserResponse";
};

struct LeftMemberUserResponse : UserGroupResponse {
  static constexpr std::string_view kName = "LeftMemberUserResponse";
};

struct GroupsListResponse {
  User user;
  std::vector<GroupInfoJson> groups;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "GroupsListResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &GroupsListResponse::user),
                      field("groups", "groups", &GroupsListResponse::groups)};
  }
};

struct NewChatItemsResponse {
  User user;
  std::vector<AChatItemJson> chat_items;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "NewChatItemsResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &NewChatItemsResponse::user),
                      field("chat_items", "chatItems", &NewChatItemsResponse::chat_items)};
  }
};

struct ChatItemDeletion {
  AChatItemJson deleted_chat_item;
  std::optional<AChatItemJson> to_chat_item;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ChatItemDeletion";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("deleted_chat_item", "deletedChatItem", &ChatItemDeletion::deleted_chat_item),
                      field("to_chat_item", "toChatItem", &ChatItemDeletion::to_chat_item)};
  }
};

struct ChatItemsDeletedResponse {
  User user;
  std::vector<ChatItemDeletion> chat_item_deletions;
  bool by_user = false;
  bool timed = false;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ChatItemsDeletedResponse";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kDefault;
    return std::tuple{field("user", "user", &ChatItemsDeletedResponse::user),
                      field("chat_item_deletions", "chatItemDeletions", &ChatItemsDeletedResponse::chat_item_deletions),
                      field("by_user", "byUser", &ChatItemsDeletedResponse::by_user, kDefault),
                      field("timed", "timed", &ChatItemsDeletedResponse::timed, kDefault)};
  }
};

// What connecting through a link would do, with the link as the chat core
// read it.
struct ConnectionPlanResponse {
  User user;
  CreatedConnLink conn_link;
  ConnectionPlan connection_plan;  // never fails to read: null or any unknown form is kept whole
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ConnectionPlanResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &ConnectionPlanResponse::user),
                      field("conn_link", "connLink", &ConnectionPlanResponse::conn_link),
                      field("connection_plan", "connectionPlan", &ConnectionPlanResponse::connection_plan)};
  }
};

// Sending a file was cancelled: the file, and its transfer to each recipient.
struct SndFileCancelledResponse {
  User user;
  std::optional<AChatItemJson> chat_item;
  FileTransferMeta file_transfer_meta;
  std::vector<SndFileTransfer> snd_file_transfers;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "SndFileCancelledResponse";
  static constexpr auto fields() {
    using kit::record::field;
    using S = SndFileCancelledResponse;
    return std::tuple{field("user", "user", &S::user),
                      field("chat_item", "chatItem_", &S::chat_item),
                      field("file_transfer_meta", "fileTransferMeta", &S::file_transfer_meta),
                      field("snd_file_transfers", "sndFileTransfers", &S::snd_file_transfers)};
  }
};

// A reaction was added to a chat item (`added`) or taken back.
struct ChatItemReactionResponse {
  User user;
  bool added = false;
  ACIReaction reaction;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ChatItemReactionResponse";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("user", "user", &ChatItemReactionResponse::user),
                      field("added", "added", &ChatItemReactionResponse::added, kit::record::kDefault),
                      field("reaction", "reaction", &ChatItemReactionResponse::reaction)};
  }
};

// ---- response types: the reply kinds each command accepts ------------------------

template <class T>
using Shared = std::shared_ptr<const T>;

struct ListUsersResponse {
  std::variant<Shared<UsersListResponse>> value;
  static constexpr std::string_view kName = "ListUsersResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"UsersList", "usersList"}}};
};

struct ShowActiveUserResponse {
  std::variant<Shared<ActiveUserResponse>> value;
  static constexpr std::string_view kName = "ShowActiveUserResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"ActiveUser", "activeUser"}}};
};

struct ApiSetActiveUserResponse {
  std::variant<Shared<ActiveUserResponse>> value;
  static constexpr std::string_view kName = "ApiSetActiveUserResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"ActiveUser", "activeUser"}}};
};

struct CreateActiveUserResponse {
  std::variant<Shared<ActiveUserResponse>> value;
  static constexpr std::string_view kName = "CreateActiveUserResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"ActiveUser", "activeUser"}}};
};

struct ApiDeleteUserResponse {
  std::variant<Shared<CmdOkResponse>> value;
  static constexpr std::string_view kName = "ApiDeleteUserResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"CmdOk", "cmdOk"}}};
};

struct ApiListContactsResponse {
  std::variant<Shared<ContactsListResponse>> value;
  static constexpr std::string_view kName = "ApiListContactsResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"ContactsList", "contactsList"}}};
};

struct ApiUpdateProfileResponse {
  std::variant<Shared<UserProfileUpdatedResponse>, Shared<UserProfileNoChangeResponse>> value;
  static constexpr std::string_view kName = "ApiUpdateProfileResponse";
  static constexpr std::array<kit::record::CaseName, 2> kCases{
      {{"UserProfileUpdated", "userProfileUpdated"}, {"UserProfileNoChange", "userProfileNoChange"}}};
};

struct ConnectResponse {
  std::variant<Shared<SentConfirmationResponse>, Shared<ContactAlreadyExistsResponse>, Shared<SentInvitationResponse>>
      value;
  static constexpr std::string_view kName = "ConnectResponse";
  static constexpr std::array<kit::record::CaseName, 3> kCases{{{"SentConfirmation", "sentConfirmation"},
                                                                {"ContactAlreadyExists", "contactAlreadyExists"},
                                                                {"SentInvitation", "sentInvitation"}}};
};

struct ApiConnectPlanResponse {
  std::variant<Shared<ConnectionPlanResponse>> value;
  static constexpr std::string_view kName = "ApiConnectPlanResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"ConnectionPlan", "connectionPlan"}}};
};

struct CancelFileResponse {
  std::variant<Shared<SndFileCancelledResponse>, Shared<RcvFileCancelledResponse>> value;
  static constexpr std::string_view kName = "CancelFileResponse";
  static constexpr std::array<kit::record::CaseName, 2> kCases{
      {{"SndFileCancelled", "sndFileCancelled"}, {"RcvFileCancelled", "rcvFileCancelled"}}};
};

struct ReceiveFileResponse {
  std::variant<Shared<RcvFileAcceptedResponse>, Shared<RcvFileAcceptedSndCancelledResponse>> value;
  static constexpr std::string_view kName = "ReceiveFileResponse";
  static constexpr std::array<kit::record::CaseName, 2> kCases{
      {{"RcvFileAccepted", "rcvFileAccepted"}, {"RcvFileAcceptedSndCancelled", "rcvFileAcceptedSndCancelled"}}};
};

struct ApiDeleteChatResponse {
  std::variant<Shared<ContactDeletedResponse>, Shared<ContactConnectionDeletedResponse>,
               Shared<GroupDeletedUserResponse>>
      value;
  static constexpr std::string_view kName = "ApiDeleteChatResponse";
  static constexpr std::array<kit::record::CaseName, 3> kCases{{{"ContactDeleted", "contactDeleted"},
                                                                {"ContactConnectionDeleted", "contactConnectionDeleted"},
                                                                {"GroupDeletedUser", "groupDeletedUser"}}};
};

struct ApiLeaveGroupResponse {
  std::variant<Shared<LeftMemberUserResponse>> value;
  static constexpr std::string_view kName = "ApiLeaveGroupResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"LeftMemberUser", "leftMemberUser"}}};
};

struct ApiListGroupsResponse {
  std::variant<Shared<GroupsListResponse>> value;
  static constexpr std::string_view kName = "ApiListGroupsResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"GroupsList", "groupsList"}}};
};

struct ApiSendMessagesResponse {
  std::variant<Shared<NewChatItemsResponse>> value;
  static constexpr std::string_view kName = "ApiSendMessagesResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"NewChatItems", "newChatItems"}}};
};

struct ApiDeleteChatItemResponse {
  std::variant<Shared<ChatItemsDeletedResponse>> value;
  static constexpr std::string_view kName = "ApiDeleteChatItemResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"ChatItemsDeleted", "chatItemsDeleted"}}};
};

struct ApiUpdateChatItemResponse {
  std::variant<Shared<ChatItemUpdatedResponse>, Shared<ChatItemNotChangedResponse>> value;
  static constexpr std::string_view kName = "ApiUpdateChatItemResponse";
  static constexpr std::array<kit::record::CaseName, 2> kCases{
      {{"ChatItemUpdated", "chatItemUpdated"}, {"ChatItemNotChanged", "chatItemNotChanged"}}};
};

struct ApiChatItemReactionResponse {
  std::variant<Shared<ChatItemReactionResponse>> value;
  static constexpr std::string_view kName = "ApiChatItemReactionResponse";
  static constexpr std::array<kit::record::CaseName, 1> kCases{{{"ChatItemReaction", "chatItemReaction"}}};
};

}  // namespace quilloxide::api_types
