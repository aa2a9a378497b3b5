// The typed commands of the chat-core client.
//
// Each operation writes one command text, sends it with the implementation's
// send_raw and reads the reply through the envelope: the command's response
// on {"result": ...} of an accepted kind, else the implementation's error
// carrying a BadResponseError (a chat error, a reply that is not JSON, or JSON
// of another kind, kept whole). A failure of send_raw is returned unchanged.
// No operation retries or has a time limit.
//
// An implementation derives from ClientApi<Impl, Error> and supplies
//   awaitable<std::variant<std::string, Error>> send_raw(std::string) const;
//   static Error bad_response(BadResponseError);
// Client is one; tests use a scripted one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "api_types/commands.h"
#include "api_types/responses.h"
#include "client/errors.h"

namespace quilloxide::client {

template <class Impl, class Error>
class ClientApi {
 public:
  template <class T>
  using Result = std::variant<T, Error>;
  template <class T>
  using Shared = api_types::Shared<T>;

  // "/users": every user profile with its unread count.
  boost::asio::awaitable<Result<Shared<api_types::UsersListResponse>>> list_users() const {
    return single<api_types::ListUsersResponse>("/users");
  }

  // "/user": the active user profile.
  boost::asio::awaitable<Result<Shared<api_types::ActiveUserResponse>>> show_active_user() const {
    return single<api_types::ShowActiveUserResponse>("/user");
  }

  // Accepts a file sent to the active user; either reply kind is a success.
  boost::asio::awaitable<Result<api_types::ReceiveFileResponse>> receive_file(
      std::int64_t file_id, bool approved_relays, std::optional<bool> encrypt, std::optional<bool> inline_,
      std::optional<std::string> file_path) const {
    const api_types::ReceiveFile command{file_id, approved_relays, encrypt, inline_, std::move(file_path)};
    return exchange<api_types::ReceiveFileResponse>(api_types::command_text(command, command.kReserve));
  }

  // Sends messages to a chat; the chat items the core created for them.
  boost::asio::awaitable<Result<Shared<api_types::NewChatItemsResponse>>> api_send_messages(
      api_types::ApiSendMessages command) const {
    return single<api_types::ApiSendMessagesResponse>(api_types::command_text(command, command.kReserve));
  }

  // Replaces a user's profile; "updated" and "no change" are both successes.
  boost::asio::awaitable<Result<api_types::ApiUpdateProfileResponse>> api_update_profile(
      std::int64_t user_id, api_types::Profile profile) const {
    const api_types::ApiUpdateProfile command{user_id, std::move(profile)};
    return exchange<api_types::ApiUpdateProfileResponse>(api_types::command_text(command, command.kReserve));
  }

  // Adds or removes a reaction to a chat item.
  boost::asio::awaitable<Result<Shared<api_types::ChatItemReactionResponse>>> api_chat_item_reaction(
      api_types::ApiChatItemReaction command) const {
    return single<api_types::ApiChatItemReactionResponse>(api_types::command_text(command, command.kReserve));
  }

  // Deletes a direct chat (or a pending connection, or a group the user left).
  boost::asio::awaitable<Result<api_types::ApiDeleteChatResponse>> api_delete_chat(
      api_types::ApiDeleteChat command) const {
    return exchange<api_types::ApiDeleteChatResponse>(api_types::command_text(command, command.kReserve));
  }

  // Deletes a user profile.
  boost::asio::awaitable<Result<Shared<api_types::CmdOkResponse>>> api_delete_user(
      api_types::ApiDeleteUser command) const {
    return single<api_types::ApiDeleteUserResponse>(api_types::command_text(command, command.kReserve));
  }

  // Leaves a group.
  boost::asio::awaitable<Result<Shared<api_types::LeftMemberUserResponse>>> api_leave_group(
      api_types::ApiLeaveGroup command) const {
    return single<api_types::ApiLeaveGroupResponse>(api_types::command_text(command, command.kReserve));
  }

  // A user's groups, optionally shared with a contact or matching a search.
  boost::asio::awaitable<Result<Shared<api_types::GroupsListResponse>>> api_list_groups(
      api_types::ApiListGroups command) const {
    return single<api_types::ApiListGroupsResponse>(api_types::command_text(command, command.kReserve));
  }

  // Makes a user profile the active one.
  boost::asio::awaitable<Result<Shared<api_types::ActiveUserResponse>>> api_set_active_user(
      api_types::ApiSetActiveUser command) const {
    return single<api_types::ApiSetActiveUserResponse>(api_types::command_text(command, command.kReserve));
  }

 protected:
  // One exchange: send the text, read the reply as `Response`.
  template <class Response>
  boost::asio::awaitable<Result<Response>> exchange(std::string command) const {
    auto raw = co_await static_cast<const Impl&>(*this).send_raw(std::move(command));
    if (auto* error = std::get_if<Error>(&raw)) co_return std::move(*error);
    auto read = read_response<Response>(std::get<std::string>(raw));
    if (auto* bad = std::get_if<BadResponseError>(&read)) co_return Impl::bad_response(std::move(*bad));
    co_return std::get<Response>(std::move(read));
  }

  // An exchange whose response has one reply kind: that kind's record.
  template <class Response>
  boost::asio::awaitable<Result<std::variant_alternative_t<0, decltype(Response::value)>>> single(
      std::string command) const {
    static_assert(std::variant_size_v<decltype(Response::value)> == 1);
    auto result = co_await exchange<Response>(std::move(command));
    if (auto* error = std::get_if<Error>(&result)) co_return std::move(*error);
    co_return std::get<0>(std::get<Response>(std::move(result)).value);
  }
};

}  // namespace quilloxide::client
