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
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "api_types/contact.h"
#include "api_types/errors.h"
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

}  // namespace quilloxide::api_types
