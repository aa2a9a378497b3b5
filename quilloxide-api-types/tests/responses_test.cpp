// The reply envelope and the command responses: results, chat errors and
// everything else told apart, and nothing of a reply lost.
#include <gtest/gtest.h>

#include <string>

#include "api_types/responses.h"
#include "kit/record/debug.h"

namespace quilloxide::api_types {
namespace {

const std::string kUser =
    R"({"userId": 1, "agentUserId": "2", "userContactId": 3, "localDisplayName": "bot",)"
    R"( "profile": {"profileId": 4, "displayName": "bot", "fullName": "", "localAlias": ""},)"
    R"( "fullPreferences": {"timedMessages": {"allow": "yes"}, "fullDelete": {"allow": "no"},)"
    R"( "reactions": {"allow": "yes"}, "voice": {"allow": "yes"}, "files": {"allow": "yes"},)"
    R"( "calls": {"allow": "yes"}, "sessions": {"allow": "no"}, "commands": []}, "activeOrder": 5})";

// What a reply reads as, in a few words: the case and the debug text of what it holds.
template <class Payload>
std::string outcome(const std::string& text) {
  auto read = read_reply<Payload>(text);
  if (auto* invalid = std::get_if<InvalidJson>(&read)) return "InvalidJson: " + invalid->message;
  auto& shape = std::get<FfiResponseShape<Payload>>(read);
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, typename FfiResponseShape<Payload>::Result>) {
          return "Result: " + kit::record::debug(c.result);
        } else if constexpr (std::is_same_v<C, typename FfiResponseShape<Payload>::Error>) {
          return "Error: " + kit::record::debug(*c.error);
        } else {
          return "Undocumented: " + kit::record::debug(c);
        }
      },
      shape.value);
}

TEST(Envelope, TellsResultsErrorsAndEverythingElseApart) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"({"result": {"type": "usersList", "users": []}})",
       "Result: UsersList(UsersListResponse { users: [], undocumented: Object {} })"},
      {R"({"result": {"users": [], "type": "usersList"}})" "\n",
       "Result: UsersList(UsersListResponse { users: [], undocumented: Object {} })"},
      {R"({"result": {"type": 0, "users": [], "note": 1, "note": 2}})",
       "Result: UsersList(UsersListResponse { users: [], undocumented: Object {\"note\": Number(2)} })"},
      {R"({"result": {"type": "UsersList", "users": []}})",
       "Undocumented: Undocumented(Object {\"result\": Object {\"type\": String(\"UsersList\"), \"users\": Array []}})"},
      {R"({"result": {"type": 1, "users": []}})",
       "Undocumented: Undocumented(Object {\"result\": Object {\"type\": Number(1), \"users\": Array []}})"},
      {R"({"result": {"type": "activeUser"}})",
       "Undocumented: Undocumented(Object {\"result\": Object {\"type\": String(\"activeUser\")}})"},
      {R"({"result": {"type": "usersList", "users": []}, "remoteHostId": 1})",
       "Undocumented: Undocumented(Object {\"remoteHostId\": Number(1), \"result\": Object {\"type\": "
       "String(\"usersList\"), \"users\": Array []}})"},
      {R"({"other": 1})", "Undocumented: Undocumented(Object {\"other\": Number(1)})"},
      {R"("result")", "Undocumented: Undocumented(String(\"result\"))"},
      {R"([1])", "Undocumented: Undocumented(Array [Number(1)])"},
      {R"(null)", "Undocumented: Undocumented(Null)"},
      // An error the chat error reader does not know is still a chat error.
      {R"({"error": {"type": "somethingNew", "x": 1}})",
       "Error: Undocumented(Object {\"type\": String(\"somethingNew\"), \"x\": Number(1)})"},
      {R"({"error": {"type": "error", "errorType": {"type": "noActiveUser"}}})",
       "Error: Error { error_type: Object {\"type\": String(\"noActiveUser\")}, undocumented: Object {} }"},
      {R"({"error": {"type": "errorAgent", "agentError": {"type": "NO_MSG"}, "agentConnId": "YQ"}})",
       "Error: ErrorAgent { agent_error: Object {\"type\": String(\"NO_MSG\")}, agent_conn_id: \"YQ\", "
       "connection_entity: None, undocumented: Object {} }"},
      {R"({"result": {"type": "usersList", "users": []}}x)", "InvalidJson: trailing characters at line 1 column 47"},
      {"", "InvalidJson: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<ListUsersResponse>(c.text), c.expected) << c.text;
}

TEST(Envelope, NestingLimitIsInvalidJson) {
  auto nested = [](int depth) {
    // The envelope's own object counts as a level.
    return R"({"result": )" + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
  };
  EXPECT_EQ(outcome<ListUsersResponse>(nested(127)).substr(0, 14), "Undocumented: ");
  EXPECT_EQ(outcome<ListUsersResponse>(nested(128)).substr(0, 13), "InvalidJson: ");
}

TEST(Responses, RepliesReadAsTheirRecords) {
  // The same active-user reply reads as each of its three response types and
  // as nothing else.
  const std::string active = R"({"result": {"type": "activeUser", "extra": 1, "user": )" + kUser + "}}";
  for (const std::string& got :
       {outcome<ShowActiveUserResponse>(active), outcome<ApiSetActiveUserResponse>(active),
        outcome<CreateActiveUserResponse>(active)}) {
    EXPECT_EQ(got.substr(0, 52), "Result: ActiveUser(ActiveUserResponse { user: User {") << got;
    EXPECT_TRUE(got.ends_with("undocumented: Object {\"extra\": Number(1)} })")) << got;
  }
  EXPECT_EQ(outcome<ListUsersResponse>(active).substr(0, 14), "Undocumented: ");

  EXPECT_EQ(outcome<ApiDeleteUserResponse>(R"({"result": {"type": "cmdOk"}})"),
            "Result: CmdOk(CmdOkResponse { user: None, undocumented: Object {} })");
  EXPECT_EQ(outcome<ApiDeleteUserResponse>(R"({"result": {"type": "cmdOk", "user_": null}})"),
            "Result: CmdOk(CmdOkResponse { user: None, undocumented: Object {} })");

  const std::string users = R"({"result": {"type": "usersList", "users": [{"user": )" + kUser +
                            R"(, "unreadCount": "3"}]}})";
  const std::string got = outcome<ListUsersResponse>(users);
  EXPECT_TRUE(got.ends_with("unread_count: 3, undocumented: Object {} }], undocumented: Object {} })")) << got;
}

TEST(Responses, ProfileUpdateSummaryCounts) {
  const std::string profile = R"({"displayName": "a", "fullName": ""})";
  auto reply = [&](const std::string& successes) {
    return R"({"result": {"type": "userProfileUpdated", "user": )" + kUser + R"(, "fromProfile": )" + profile +
           R"(, "toProfile": )" + profile + R"(, "updateSummary": {"updateSuccesses": )" + successes +
           R"(, "updateFailures": 0, "changedContacts": []}}})";
  };
  EXPECT_NE(outcome<ApiUpdateProfileResponse>(reply(R"("3")")).find("update_successes: 3, update_failures: 0"),
            std::string::npos);
  for (const char* bad : {R"("3.0")", "3.5", "null"}) {
    EXPECT_EQ(outcome<ApiUpdateProfileResponse>(reply(bad)).substr(0, 14), "Undocumented: ") << bad;
  }
  EXPECT_EQ(outcome<ApiUpdateProfileResponse>(R"({"result": {"type": "userProfileNoChange", "user": )" + kUser +
                                              "}}")
                .substr(0, 55),
            "Result: UserProfileNoChange(UserProfileNoChangeResponse");
}

// Which reply kind a reply reads as, or "Undocumented" when the envelope kept it whole.
template <class Payload>
std::string kind_of(const std::string& text) {
  const std::string got = outcome<Payload>(text);
  if (got.starts_with("Undocumented: ")) return "Undocumented";
  return got.substr(0, got.find('('));
}

TEST(Responses, KindsPresenceAndDefaults) {
  const std::string user = R"("user": )" + kUser;
  const struct {
    std::string text;
    std::string kind;
    std::string shows;  // a piece of the debug text, when it reads
  } connect[] = {
      {R"({"result": {"type": "sentConfirmation", )" + user + R"(, "connection": {"pccConnId": 1}}})",
       "Result: SentConfirmation", "custom_user_profile: None"},
      {R"({"result": {"type": "sentInvitation", )" + user + R"(, "connection": {}, "customUserProfile": null}})",
       "Result: SentInvitation", "custom_user_profile: None"},
      {R"({"result": {"type": 3, )" + user + R"(, "connection": {}}})", "Undocumented", ""},
      {R"({"result": {"type": 1, )" + user + R"(}})", "Undocumented", ""},  // no "contact"
      {R"({"result": {"type": "sentConfirmation", )" + user + ", " + user + R"(, "connection": {}}})",
       "Undocumented", ""},
  };
  for (const auto& c : connect) {
    EXPECT_EQ(kind_of<ConnectResponse>(c.text), c.kind) << c.text;
    if (!c.shows.empty()) {
      EXPECT_NE(outcome<ConnectResponse>(c.text).find(c.shows), std::string::npos) << c.text;
    }
  }

  const std::string item = R"({"chatInfo": {}, "chatItem": {}})";
  const struct {
    std::string members;
    std::string result;
  } deleted[] = {
      {R"("chatItemDeletions": [])", "by_user: false, timed: false"},
      {R"("chatItemDeletions": [], "byUser": true)", "by_user: true, timed: false"},
      {R"("chatItemDeletions": [], "byUser": null)", "Undocumented"},
      {R"("chatItemDeletions": [{"deletedChatItem": )" + item + R"(, "toChatItem": null}])", "to_chat_item: None"},
      {R"("chatItemDeletions": [{"toChatItem": )" + item + "}]", "Undocumented"},
  };
  for (const auto& c : deleted) {
    const std::string text = R"({"result": {"type": "chatItemsDeleted", )" + user + ", " + c.members + "}}";
    const std::string got = outcome<ApiDeleteChatItemResponse>(text);
    if (c.result == "Undocumented") {
      EXPECT_TRUE(got.starts_with("Undocumented: ")) << text << "\n" << got;
    } else {
      EXPECT_NE(got.find(c.result), std::string::npos) << text << "\n" << got;
    }
  }
}

}  // namespace
}  // namespace quilloxide::api_types
