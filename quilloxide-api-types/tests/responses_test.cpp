// The reply envelope and the command responses: results, chat errors and
// everything else told apart, and nothing of a reply lost.
#include <gtest/gtest.h>

#include <string>

#include "api_types/responses.h"
#include "kit/record/debug.h"
#include "record_cases.h"

namespace quilloxide::api_types {
namespace {

using cases::kUser;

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
  const std::string pending = cases::object(cases::kPending);
  const std::string pending_no_alias = cases::object(cases::without(cases::kPending, "localAlias"));
  const struct {
    std::string text;
    std::string kind;
    std::string shows;  // a piece of the debug text, when it reads
  } connect[] = {
      {R"({"result": {"type": "sentConfirmation", )" + user + R"(, "connection": )" + pending + "}}",
       "Result: SentConfirmation", "connection: " + std::string(cases::kPendingDebug) + ", custom_user_profile: None"},
      {R"({"result": {"type": "sentInvitation", )" + user + R"(, "connection": )" + pending +
           R"(, "customUserProfile": null}})",
       "Result: SentInvitation", "custom_user_profile: None"},
      // A pending connection that does not read fails the reply.
      {R"({"result": {"type": "sentInvitation", )" + user + R"(, "connection": )" + pending_no_alias + "}}",
       "Undocumented", ""},
      {R"({"result": {"type": "sentInvitation", )" + user + R"(, "connection": {}}})", "Undocumented", ""},
      {R"({"result": {"type": 3, )" + user + R"(, "connection": )" + pending + "}}", "Undocumented", ""},
      {R"({"result": {"type": 1, )" + user + R"(}})", "Undocumented", ""},  // no "contact"
      {R"({"result": {"type": "sentConfirmation", )" + user + ", " + user + R"(, "connection": )" + pending + "}}",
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

TEST(Responses, DeleteAndListRepliesEdgeCases) {
  const std::string user = R"("user": )" + kUser;
  const std::string contact = R"("contact": )" + cases::object(cases::kContact);
  const std::string pending = R"("connection": )" + cases::object(cases::kPending);
  const struct {
    std::string result;  // the value of "result"
    std::string shows;   // a piece of the debug text, or "Undocumented" when the reply is kept whole
  } deleted[] = {
      {"{" + contact + ", " + user + R"(, "type": "contactDeleted"})", "Result: ContactDeleted(ContactDeletedResponse"},
      {R"({"type": "contactDeleted", )" + user + ", " + pending + "}", "Undocumented"},
      {R"({"type": "contactDeleted", )" + user + ", " + contact + ", " + pending + "}",
       "undocumented: Object {\"connection\": Object {"},
      {R"({"type": "contactDeleted", "type": "contactDeleted", )" + user + ", " + contact + "}", "Undocumented"},
      {R"({"type": "groupDeletedUser", )" + user + "}", "Undocumented"},
      {R"({"type": "groupDeletedUser", )" + user + R"(, "groupInfo": {"groupId": 1}})",
       "group_info: Object {\"groupId\": Number(1)}, undocumented: Object {} })"},
      {R"(["contactDeleted"])", "Undocumented"},
      {R"("contactDeleted")", "Undocumented"},
  };
  for (const auto& c : deleted) {
    const std::string got = outcome<ApiDeleteChatResponse>(R"({"result": )" + c.result + "}");
    if (c.shows == "Undocumented") {
      EXPECT_TRUE(got.starts_with("Undocumented: ")) << c.result << "\n" << got;
    } else {
      EXPECT_NE(got.find(c.shows), std::string::npos) << c.result << "\n" << got;
    }
  }

  EXPECT_EQ(kind_of<ApiDeleteUserResponse>(R"({"result": {"type": "cmdOk", )" + user + "}}"), "Result: CmdOk");
  EXPECT_TRUE(outcome<ApiDeleteUserResponse>(R"({"result": {"type": "cmdOk", )" + user + "}}")
                  .starts_with("Result: CmdOk(CmdOkResponse { user: None, undocumented: Object {\"user\": Object {"));
  EXPECT_EQ(kind_of<ApiSetActiveUserResponse>(R"({"result": {"type": "ActiveUser", )" + user + "}}"), "Undocumented");
  EXPECT_NE(outcome<ApiSetActiveUserResponse>(R"({"result": {"type": "activeUser", "extra": [1, 2], )" + user + "}}")
                .find("undocumented: Object {\"extra\": Array [Number(1), Number(2)]} })"),
            std::string::npos);
  for (const char* count : {R"("7a")", "4294967296", "2147483648", "7.0"}) {
    const std::string text =
        R"({"result": {"type": "usersList", "users": [{"user": )" + kUser + R"(, "unreadCount": )" + count + "}]}}";
    EXPECT_EQ(kind_of<ListUsersResponse>(text), "Undocumented") << count;
  }
  EXPECT_NE(outcome<ListUsersResponse>(R"({"result": {"type": "usersList", "users": [{"user": )" + kUser +
                                       R"(, "unreadCount": "-7"}]}})")
                .find("unread_count: -7, "),
            std::string::npos);
}

TEST(Responses, DeletedPendingConnectionReadsTyped) {
  const std::string reply = R"({"result": {"type": "contactConnectionDeleted", "user": )" + kUser +
                            R"(, "connection": )" + cases::object(cases::kPending) + "}}";
  auto read = read_reply<ApiDeleteChatResponse>(reply);
  const auto& shape = std::get<FfiResponseShape<ApiDeleteChatResponse>>(read);
  const auto& result = std::get<FfiResponseShape<ApiDeleteChatResponse>::Result>(shape.value);
  const auto& deleted = std::get<Shared<ContactConnectionDeletedResponse>>(result.result.value);
  EXPECT_EQ(deleted->connection.pcc_conn_id, 15);
  EXPECT_EQ(deleted->connection.pcc_conn_status.value.index(), ConnStatus::kNew);
}

// ---- the connection plan reply -------------------------------------------------------------

using cases::Members;
using cases::object;
using cases::with;
using cases::without;
using cases::also;

// The link carries keys; no debug text may show them.
const std::string kLink = R"({"connFullLink": "https://quill.example/i#/?v=1&k=SECRETLINK"})";

const Members kPlanReply = {
    {"user", kUser},
    {"connLink", kLink},
    {"connectionPlan", R"({"type": "contactAddress", "contactAddressPlan": {"type": "ok"}})"},
};

// The debug text of the plan inside a connection-plan reply record, or the reading error.
std::string plan_of(const Members& members) {
  auto read = kit::record::read_value<ConnectionPlanResponse>(cases::parse(object(members)));
  if (auto* error = std::get_if<kit::record::ReadError>(&read)) return "error: " + error->message;
  const auto& reply = std::get<ConnectionPlanResponse>(read);
  return kit::record::debug(reply.connection_plan) + " / " + kit::json::debug(reply.undocumented);
}

TEST(ConnectionPlanResponse, PlanNeverFailsTheReply) {
  const struct {
    std::string plan;
    std::string shows;
  } plans[] = {
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "ok"}})",
       "ContactAddress { contact_address_plan: Ok { contact_s_link_data: None, undocumented: Object {} }, "
       "undocumented: Object {} }"},
      {"null", "Undocumented(Null)"},
      {R"({"type": "relayLink", "x": 1})", "Undocumented(Object {\"type\": String(\"relayLink\"), \"x\": Number(1)})"},
      {R"({"type": "groupLink"})", "Undocumented(Object {\"type\": String(\"groupLink\")})"},
      {R"({"type": "groupLink", "type": "groupLink", "groupLinkPlan": {"type": "ok"}})",
       "Undocumented(Object {\"groupLinkPlan\": Object {\"type\": String(\"ok\")}, \"type\": String(\"groupLink\")})"},
      {R"(["invitationLink", {"type": "ok"}])",
       "Undocumented(Array [String(\"invitationLink\"), Object {\"type\": String(\"ok\")}])"},
      {R"({"type": "error", "chatError": {"type": "chatBroken"}})",
       "Error { chat_error: Undocumented(Object {\"type\": String(\"chatBroken\")}), undocumented: Object {} }"},
      {R"({"type": "error", "chatError": {"type": "error", "errorType": {"type": "noActiveUser"}}})",
       "Error { chat_error: Error { error_type: Object {\"type\": String(\"noActiveUser\")}, undocumented: Object "
       "{} }, undocumented: Object {} }"},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "known"}})",
       "ContactAddress { contact_address_plan: Undocumented(Object {\"type\": String(\"known\")}), undocumented: "
       "Object {} }"},
      // A member beside the link plan stays with the plan, not with the reply.
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "ownLink"}, "extra": 1})",
       "InvitationLink { invitation_link_plan: OwnLink, undocumented: Object {\"extra\": Number(1)} } / Object {}"},
  };
  for (const auto& c : plans) {
    const std::string got = plan_of(with(kPlanReply, "connectionPlan", c.plan));
    EXPECT_EQ(got.substr(0, c.shows.size()), c.shows) << c.plan;
  }
  // A member of the reply it does not name stays with the reply.
  EXPECT_EQ(plan_of(also(kPlanReply, "remoteHostId", "1")),
            "ContactAddress { contact_address_plan: Ok { contact_s_link_data: None, undocumented: Object {} }, "
            "undocumented: Object {} } / Object {\"remoteHostId\": Number(1)}");
}

TEST(ConnectionPlanResponse, WhatFailsTheReply) {
  const struct {
    Members members;
    std::string error;
  } cases[] = {
      {without(kPlanReply, "connectionPlan"), "error: missing field `connectionPlan`"},
      {without(without(kPlanReply, "user"), "connLink"), "error: missing field `user`"},
      {without(kPlanReply, "connLink"), "error: missing field `connLink`"},
      // Even two equal values.
      {also(kPlanReply, "user", kUser), "error: duplicate field `user`"},
      {also(kPlanReply, "connectionPlan", "null"), "error: duplicate field `connectionPlan`"},
      {with(kPlanReply, "connLink", R"({"connShortLink": "https://s.example/a"})"),
       "error: missing field `connFullLink`"},
      {with(kPlanReply, "connLink", R"("https://quill.example/i")"),
       "error: invalid type: string \"https://quill.example/i\", expected struct CreatedConnLink"},
      {with(kPlanReply, "user", "{}"), "error: missing field `userId`"},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_of(c.members), c.error) << object(c.members);
}

TEST(ConnectionPlanResponse, ThroughTheEnvelope) {
  const std::string body = object(kPlanReply).substr(1);  // the members and the closing brace
  const std::string result = outcome<ApiConnectPlanResponse>(R"({"result": {"type": "connectionPlan", )" + body + "}");
  EXPECT_TRUE(result.starts_with("Result: ConnectionPlan(ConnectionPlanResponse { user: User {")) << result;
  EXPECT_TRUE(result.ends_with("conn_link: CreatedConnLink { conn_full_link: <scrubbed-bytes>, conn_short_link: "
                               "None, undocumented: Object {} }, connection_plan: ContactAddress { "
                               "contact_address_plan: Ok { contact_s_link_data: None, undocumented: Object {} }, "
                               "undocumented: Object {} }, undocumented: Object {} })"))
      << result;
  EXPECT_EQ(result.find("SECRETLINK"), std::string::npos);

  EXPECT_EQ(outcome<ApiConnectPlanResponse>(R"({"error": {"type": "errorStore", "storeError": {"type": "x"}}})"),
            "Error: ErrorStore { store_error: Object {\"type\": String(\"x\")}, undocumented: Object {} }");
  // A reply missing a member, or of another kind, is kept whole.
  for (const std::string& text :
       {R"({"result": {"type": "connectionPlan", "user": )" + kUser + "}}",
        R"({"result": {"type": "contactAlreadyExists", )" + body + "}",
        R"({"result": {"type": "ConnectionPlan", )" + body + "}"}) {
    auto read = read_reply<ApiConnectPlanResponse>(text);
    const auto& shape = std::get<FfiResponseShape<ApiConnectPlanResponse>>(read);
    ASSERT_TRUE(std::holds_alternative<kit::record::Undocumented>(shape.value)) << text;
    EXPECT_EQ(std::get<kit::record::Undocumented>(shape.value).value, kit::record::canonical(cases::parse(text)));
  }
}

// ---- the file-cancellation replies -----------------------------------------------------

const std::string kMeta =
    R"({"fileId": "42", "fileName": "a.jpg", "filePath": "/tmp/a.jpg", "fileSize": 1024, "chunkSize": 256,)"
    R"( "qftpSndFile": {"agentSndFileId": "c25k", "privateSndFileDescr": "SECRETDESCR",)"
    R"( "cryptoArgs": {"fileKey": "SECRETKEY", "fileNonce": "SECRETNONCE"}}})";

const std::string kTransfer =
    R"({"fileId": 42, "fileName": "a.jpg", "filePath": "/tmp/a.jpg", "fileSize": 1024, "chunkSize": 256,)"
    R"( "recipientDisplayName": "alice", "connId": 3, "agentConnId": "YWM", "fileStatus": "cancelled"})";

const Members kSndCancelled = {
    {"user", kUser},
    {"fileTransferMeta", kMeta},
    {"sndFileTransfers", "[" + kTransfer + "]"},
};

TEST(SndFileCancelledResponse, ReadingRules) {
  const auto reply = cases::read_ok<SndFileCancelledResponse>(object(kSndCancelled));
  EXPECT_FALSE(reply.chat_item.has_value());
  EXPECT_EQ(reply.file_transfer_meta.file_id, 42);
  ASSERT_TRUE(reply.file_transfer_meta.qftp_snd_file.has_value());
  EXPECT_EQ(reply.file_transfer_meta.qftp_snd_file->agent_snd_file_id, "c25k");
  ASSERT_EQ(reply.snd_file_transfers.size(), 1u);
  EXPECT_EQ(reply.snd_file_transfers[0].file_status, FileStatus::Cancelled);

  cases::expect_shows<SndFileCancelledResponse>({
      {object(also(kSndCancelled, "chatItem_", "null")), "chat_item: None, file_transfer_meta: "},
      {object(also(kSndCancelled, "chatItem_", R"({"chatInfo": {}, "chatItem": {}})")),
       "chat_item: Some(Object {\"chatInfo\": Object {}, \"chatItem\": Object {}}), file_transfer_meta: "},
      {object(with(kSndCancelled, "sndFileTransfers", "[]")), "snd_file_transfers: [], undocumented: Object {} }"},
      {object(also(kSndCancelled, "note", "1")), "undocumented: Object {\"note\": Number(1)} }"},
  });
  cases::expect_cases<SndFileCancelledResponse>({
      {object(without(without(kSndCancelled, "user"), "fileTransferMeta")), "error: missing field `user`"},
      {object(without(without(kSndCancelled, "fileTransferMeta"), "sndFileTransfers")),
       "error: missing field `fileTransferMeta`"},
      {object(without(kSndCancelled, "sndFileTransfers")), "error: missing field `sndFileTransfers`"},
      {object(also(also(kSndCancelled, "chatItem_", "null"), "chatItem_", "null")),
       "error: duplicate field `chatItem_`"},
      {object(also(kSndCancelled, "fileTransferMeta", kMeta)), "error: duplicate field `fileTransferMeta`"},
      {object(with(kSndCancelled, "sndFileTransfers", "{}")), "error: invalid type: map, expected a sequence"},
      {object(with(kSndCancelled, "fileTransferMeta", "[]")),
       "error: invalid type: sequence, expected struct FileTransferMeta"},
      {object(with(kSndCancelled, "sndFileTransfers", "[" + kTransfer + ", {}]")), "error: missing field `fileId`"},
      {object(with(kSndCancelled, "fileTransferMeta", R"({"fileId": 1, "cancelled": null})")),
       "error: invalid type: null, expected a boolean"},
  });
}

TEST(CancelFileResponse, BothKindsThroughTheEnvelope) {
  const std::string snd = R"({"result": {"type": "sndFileCancelled", )" + object(kSndCancelled).substr(1) + "}";
  const std::string got = outcome<CancelFileResponse>(snd);
  EXPECT_TRUE(got.starts_with("Result: SndFileCancelled(SndFileCancelledResponse { user: User {")) << got;
  EXPECT_TRUE(got.ends_with("file_inline: None, undocumented: Object {} }], undocumented: Object {} })")) << got;
  for (const auto layout : {kit::record::Layout::Compact, kit::record::Layout::Pretty}) {
    auto read = read_reply<CancelFileResponse>(snd);
    const auto& shape = std::get<FfiResponseShape<CancelFileResponse>>(read);
    const auto& result = std::get<FfiResponseShape<CancelFileResponse>::Result>(shape.value);
    EXPECT_EQ(kit::record::debug(result.result, layout).find("SECRET"), std::string::npos);
  }

  EXPECT_EQ(outcome<CancelFileResponse>(R"({"result": {"type": "rcvFileCancelled", "user": )" + kUser +
                                        R"(, "rcvFileTransfer": {"fileId": 5}}})")
                .substr(0, 60),
            "Result: RcvFileCancelled(RcvFileCancelledResponse { user: Us");
  EXPECT_NE(outcome<CancelFileResponse>(R"({"result": {"type": 1, "user": )" + kUser +
                                        R"(, "chatItem_": null, "rcvFileTransfer": {"fileId": 5}}})")
                .find("chat_item: None, rcv_file_transfer: Object {\"fileId\": Number(5)}, undocumented: Object {} })"),
            std::string::npos);

  EXPECT_EQ(outcome<CancelFileResponse>(R"({"error": "fileCancelled"})"), "Error: Undocumented(String(\"fileCancelled\"))");
  for (const std::string& text : {
           R"({"result": {"type": "rcvFileCancelled", "user": )" + kUser + "}}",
           R"({"result": {"type": "sndFileCancelled", )" +
               object(with(kSndCancelled, "sndFileTransfers", "[1]")).substr(1) + "}",
           R"({"result": {"type": "rcvFileAccepted", "user": )" + kUser + R"(, "chatItem": {}}})",
       }) {
    EXPECT_TRUE(outcome<CancelFileResponse>(text).starts_with("Undocumented: ")) << text;
  }
}

// ---- the reaction reply ----------------------------------------------------------------------

const std::string kDirectChat = R"({"type": "direct", "contact": )" + object(cases::kContact) + "}";
const std::string kChatReaction =
    R"({"chatDir": {"type": "directSnd"}, "chatItem": {"meta": {"itemId": 9}}, "sentAt": "2024-05-01T10:00:00Z",)"
    R"( "reaction": {"type": "emoji", "emoji": "👍"}})";
const std::string kReaction = R"({"chatInfo": )" + kDirectChat + R"(, "chatReaction": )" + kChatReaction + "}";
const std::string kReactionNoSentAt =
    R"({"chatInfo": )" + kDirectChat +
    R"(, "chatReaction": {"chatDir": {}, "chatItem": {}, "reaction": {"type": "emoji", "emoji": "x"}}})";

const Members kReactionReply = {{"user", kUser}, {"added", "true"}, {"reaction", kReaction}};

TEST(ChatItemReactionResponse, ReadingRules) {
  const auto reply = cases::read_ok<ChatItemReactionResponse>(object(kReactionReply));
  EXPECT_TRUE(reply.added);
  EXPECT_EQ(reply.user.user_id, 1);
  EXPECT_EQ(reply.reaction.chat_info.value.index(), ChatInfo::kDirect);
  EXPECT_EQ(std::get<MsgReaction::Emoji>(reply.reaction.chat_reaction.reaction.value).emoji, "👍");

  cases::expect_shows<ChatItemReactionResponse>({
      {object(without(kReactionReply, "added")), "added: false, reaction: ACIReaction {"},
      {object(with(kReactionReply, "added", "false")), "added: false, reaction: ACIReaction {"},
      {object(also(kReactionReply, "note", "1")), "}, undocumented: Object {\"note\": Number(1)} }"},
      // A chat that does not read stays inside the reply, kept whole.
      {object(with(kReactionReply, "reaction", R"({"chatInfo": {"type": "direct"}, "chatReaction": )" +
                                                    kChatReaction + "}")),
       "reaction: ACIReaction { chat_info: Undocumented(Object {\"type\": String(\"direct\")}), chat_reaction: "},
  });
  cases::expect_cases<ChatItemReactionResponse>({
      {object(with(kReactionReply, "added", "null")), "error: invalid type: null, expected a boolean"},
      {object(with(kReactionReply, "added", R"("true")")), "error: invalid type: string \"true\", expected a boolean"},
      {object(without(without(kReactionReply, "user"), "reaction")), "error: missing field `user`"},
      {object(without(kReactionReply, "reaction")), "error: missing field `reaction`"},
      {object(also(kReactionReply, "user", kUser)), "error: duplicate field `user`"},
      {object(also(kReactionReply, "added", "true")), "error: duplicate field `added`"},
      {object(with(kReactionReply, "reaction", kReactionNoSentAt)), "error: missing field `sentAt`"},
      {object(with(kReactionReply, "reaction", "[]")), "error: invalid type: sequence, expected struct ACIReaction"},
      {R"("chatItemReaction")",
       "error: invalid type: string \"chatItemReaction\", expected struct ChatItemReactionResponse"},
  });
}

TEST(ChatItemReactionResponse, ThroughTheEnvelope) {
  const std::string body = object(also(kReactionReply, "note", "1")).substr(1);
  auto read = read_reply<ApiChatItemReactionResponse>(R"({"result": {"type": "chatItemReaction", )" + body + "}");
  const auto& shape = std::get<FfiResponseShape<ApiChatItemReactionResponse>>(read);
  const auto* result = std::get_if<FfiResponseShape<ApiChatItemReactionResponse>::Result>(&shape.value);
  ASSERT_NE(result, nullptr);
  const auto& reply = std::get<Shared<ChatItemReactionResponse>>(result->result.value);
  EXPECT_TRUE(reply->added);
  // The reply's own "type" is not among its undocumented members.
  EXPECT_EQ(kit::json::debug(reply->undocumented), R"(Object {"note": Number(1)})");

  EXPECT_EQ(outcome<ApiChatItemReactionResponse>(
                R"({"error": {"type": "error", "errorType": {"type": "commandError", "message": "m"}}})"),
            "Error: Error { error_type: Object {\"message\": String(\"m\"), \"type\": String(\"commandError\")}, "
            "undocumented: Object {} }");
  // A missing time deep inside the reaction, or another reply kind, keeps the whole reply.
  for (const std::string& text : {
           R"({"result": {"type": "chatItemReaction", )" +
               object(with(kReactionReply, "reaction", kReactionNoSentAt)).substr(1) + "}",
           R"({"result": {"type": "chatItemNotChanged", )" + body + "}",
           std::string(R"({"result": {"type": "chatItemReaction", "added": true}})"),
       }) {
    auto kept = read_reply<ApiChatItemReactionResponse>(text);
    const auto& kept_shape = std::get<FfiResponseShape<ApiChatItemReactionResponse>>(kept);
    ASSERT_TRUE(std::holds_alternative<kit::record::Undocumented>(kept_shape.value)) << text;
    EXPECT_EQ(std::get<kit::record::Undocumented>(kept_shape.value).value, kit::record::canonical(cases::parse(text)));
  }
}

}  // namespace
}  // namespace quilloxide::api_types
