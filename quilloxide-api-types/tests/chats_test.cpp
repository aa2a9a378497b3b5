// Chats, group chat scopes, reactions and pending connections: their readers,
// what falls back to Undocumented and what fails the record around it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "api_types/chats.h"
#include "api_types/connection.h"
#include "record_cases.h"

namespace quilloxide::api_types {
namespace {

using namespace cases;

// ---- pending contact connection ---------------------------------------------------------

TEST(PendingContactConnection, RequiredMembersOnly) {
  EXPECT_EQ(outcome<PendingContactConnection>(object(kPending)), kPendingDebug);
  // The members may come in any order.
  const Members reversed(kPending.rbegin(), kPending.rend());
  EXPECT_EQ(read_ok<PendingContactConnection>(object(reversed)),
            read_ok<PendingContactConnection>(object(kPending)));
}

TEST(PendingContactConnection, MemberRulesThatRead) {
  expect_shows<PendingContactConnection>({
      {object(with(kPending, "pccConnId", R"("15")")), "{ pcc_conn_id: 15, "},
      {object(with(kPending, "pccConnId", R"("+15")")), "{ pcc_conn_id: 15, "},
      {object(with(kPending, "pccConnId", "-3")), "{ pcc_conn_id: -3, "},
      {object(with(kPending, "pccConnId", R"("-9223372036854775808")")), "{ pcc_conn_id: -9223372036854775808, "},
      {object(also(kPending, "viaContactUri", "true")), "via_contact_uri: true, "},
      {object(also(kPending, "viaUserContactLink", R"("")")), "via_user_contact_link: None, "},
      {object(also(kPending, "viaUserContactLink", "null")), "via_user_contact_link: None, "},
      {object(also(kPending, "viaUserContactLink", R"("7")")), "via_user_contact_link: Some(7), "},
      {object(also(kPending, "viaUserContactLink", "7")), "via_user_contact_link: Some(7), "},
      {object(also(kPending, "customUserProfileId", R"("")")), "custom_user_profile_id: None, "},
      {object(also(kPending, "customUserProfileId", "null")), "custom_user_profile_id: None, "},
      {object(also(kPending, "customUserProfileId", R"("-8")")), "custom_user_profile_id: Some(-8), "},
      {object(also(kPending, "groupLinkId", "null")), "group_link_id: None, "},
      {object(also(kPending, "groupLinkId", R"("Z3I")")), "group_link_id: Some(\"Z3I\"), "},
      {object(also(kPending, "connLinkInv", "null")), "conn_link_inv: None, "},
      {object(also(kPending, "connLinkInv", R"({"connFullLink": "https://x.example/i#key"})")),
       "conn_link_inv: Some(CreatedConnLink { conn_full_link: <scrubbed-bytes>, conn_short_link: None, "
       "undocumented: Object {} }), local_alias"},
      // Members it does not name are kept, a repeated one with its last value.
      {object(also(also(kPending, "note", "1"), "note", R"({"b": 2, "a": 1})")),
       "undocumented: Object {\"note\": Object {\"a\": Number(1), \"b\": Number(2)}} }"},
  });
}

TEST(PendingContactConnection, AnyStatusReads) {
  // The status never fails the connection: what is not a tagged status is kept whole.
  expect_shows<PendingContactConnection>({
      {object(with(kPending, "pccConnStatus", R"({"type": "ready", "since": "x"})")), "pcc_conn_status: Ready, "},
      {object(with(kPending, "pccConnStatus", R"(["ready"])")), "pcc_conn_status: Ready, "},
      {object(with(kPending, "pccConnStatus", R"({"type": "failed", "connError": "timeout", "code": 7})")),
       "pcc_conn_status: Failed { conn_error: \"timeout\", undocumented: Object {\"code\": Number(7)} }, "},
      {object(with(kPending, "pccConnStatus", R"({"type": "failed"})")),
       "pcc_conn_status: Undocumented(Object {\"type\": String(\"failed\")}), "},
      {object(with(kPending, "pccConnStatus", R"({"type": "snd-ready"})")),
       "pcc_conn_status: Undocumented(Object {\"type\": String(\"snd-ready\")}), "},
      {object(with(kPending, "pccConnStatus", R"({"status": "ready"})")),
       "pcc_conn_status: Undocumented(Object {\"status\": String(\"ready\")}), "},
      {object(with(kPending, "pccConnStatus", R"(["ready", 1])")),
       "pcc_conn_status: Undocumented(Array [String(\"ready\"), Number(1)]), "},
      {object(with(kPending, "pccConnStatus", R"("ready")")), "pcc_conn_status: Undocumented(String(\"ready\")), "},
      {object(with(kPending, "pccConnStatus", "null")), "pcc_conn_status: Undocumented(Null), "},
  });
}

TEST(PendingContactConnection, MemberRulesThatFail) {
  expect_cases<PendingContactConnection>({
      {"[]", "error: invalid type: sequence, expected struct PendingContactConnection"},
      {"null", "error: invalid type: null, expected struct PendingContactConnection"},
      // Required members are checked in declaration order.
      {"{}", "error: missing field `pccConnId`"},
      {object(without(without(kPending, "localAlias"), "pccAgentConnId")), "error: missing field `pccAgentConnId`"},
      {object(without(kPending, "pccConnStatus")), "error: missing field `pccConnStatus`"},
      {object(without(kPending, "localAlias")), "error: missing field `localAlias`"},
      {object(without(without(kPending, "updatedAt"), "createdAt")), "error: missing field `createdAt`"},
      {object(without(kPending, "updatedAt")), "error: missing field `updatedAt`"},
      {object(also(also(kPending, "groupLinkId", R"("a")"), "groupLinkId", R"("a")")),
       "error: duplicate field `groupLinkId`"},
      {object(also(kPending, "pccConnId", "15")), "error: duplicate field `pccConnId`"},
      {object(with(kPending, "pccConnId", R"("4x")")), "error: invalid digit found in string"},
      {object(with(kPending, "pccConnId", "4.5")),
       "error: data did not match any variant of untagged enum StringOrInt"},
      {object(with(kPending, "pccConnId", "4e2")),
       "error: data did not match any variant of untagged enum StringOrInt"},
      {object(with(kPending, "pccConnId", "9223372036854775808")),
       "error: data did not match any variant of untagged enum StringOrInt"},
      {object(with(kPending, "pccConnId", R"("9223372036854775808")")),
       "error: number too large to fit in target type"},
      {object(with(kPending, "pccConnId", "null")),
       "error: data did not match any variant of untagged enum StringOrInt"},
      {object(also(kPending, "viaUserContactLink", R"("x")")), "error: invalid digit found in string"},
      {object(also(kPending, "customUserProfileId", "1.5")),
       "error: data did not match any variant of untagged enum NumericOrNull"},
      {object(also(kPending, "viaContactUri", "null")), "error: invalid type: null, expected a boolean"},
      {object(also(kPending, "viaContactUri", "1")), "error: invalid type: integer `1`, expected a boolean"},
      {object(with(kPending, "pccAgentConnId", "1")), "error: invalid type: integer `1`, expected a string"},
      {object(with(kPending, "localAlias", "null")), "error: invalid type: null, expected a string"},
      {object(also(kPending, "groupLinkId", "2")), "error: invalid type: integer `2`, expected a string"},
      {object(also(kPending, "connLinkInv", "{}")), "error: missing field `connFullLink`"},
  });
}

// ---- group chat scope -----------------------------------------------------------------

TEST(GroupChatScopeInfo, MemberSupportAndEverythingElseKeptWhole) {
  expect_cases<GroupChatScopeInfo>({
      {R"({"type": "memberSupport"})", "MemberSupport { group_member: None, undocumented: Object {} }"},
      {R"({"groupMember_": null, "type": "memberSupport"})",
       "MemberSupport { group_member: None, undocumented: Object {} }"},
      {R"({"type": "memberSupport", "groupMember_": {"groupMemberId": 5}, "extra": 1})",
       "MemberSupport { group_member: Some(Object {\"groupMemberId\": Number(5)}), undocumented: Object "
       "{\"extra\": Number(1)} }"},
      // A second member, even an equal one, fails the tagged form.
      {R"({"type": "memberSupport", "groupMember_": null, "groupMember_": null})",
       "Undocumented(Object {\"groupMember_\": Null, \"type\": String(\"memberSupport\")})"},
      {R"({"type": "reports"})", "Undocumented(Object {\"type\": String(\"reports\")})"},
      {R"({"type": "MemberSupport"})", "Undocumented(Object {\"type\": String(\"MemberSupport\")})"},
      {R"({"type": "memberSupport", "type": "memberSupport"})",
       "Undocumented(Object {\"type\": String(\"memberSupport\")})"},
      {R"({"groupMember_": null})", "Undocumented(Object {\"groupMember_\": Null})"},
      {R"("memberSupport")", "Undocumented(String(\"memberSupport\"))"},
      {R"(["memberSupport"])", "Undocumented(Array [String(\"memberSupport\")])"},
      {"7", "Undocumented(Number(7))"},
  });
  // As an optional member, null is no scope at all.
  EXPECT_EQ(outcome<std::optional<GroupChatScopeInfo>>("null"), "None");
  EXPECT_EQ(outcome<std::optional<GroupChatScopeInfo>>(R"({"type": 1})"),
            "Some(Undocumented(Object {\"type\": Number(1)}))");
}

// ---- chat info --------------------------------------------------------------------------

const Members kNoteFolder = {
    {"noteFolderId", "7"},
    {"userId", R"("1")"},
    {"createdAt", R"("a")"},
    {"updatedAt", R"("b")"},
    {"chatTs", R"("c")"},
};

std::string chat(const std::string& type, const std::string& members) {
  return R"({"type": ")" + type + "\"" + (members.empty() ? "" : ", " + members) + "}";
}

TEST(ChatInfo, KindsRead) {
  const struct {
    std::string input;
    std::size_t kind;
  } kinds[] = {
      {chat("direct", R"("contact": )" + object(kContact)), ChatInfo::kDirect},
      {chat("group", R"("groupInfo": {"groupId": 3})"), ChatInfo::kGroup},
      {chat("local", R"("noteFolder": )" + object(kNoteFolder)), ChatInfo::kLocal},
      {chat("contactRequest", R"("contactRequest": )" + object(kRequest)), ChatInfo::kContactRequest},
      {chat("contactConnection", R"("contactConnection": )" + object(kPending)), ChatInfo::kContactConnection},
  };
  for (const auto& c : kinds) EXPECT_EQ(read_ok<ChatInfo>(c.input).value.index(), c.kind) << c.input;

  const auto direct = read_ok<ChatInfo>(chat("direct", R"("contact": )" + object(kContact) + R"(, "x": 1)"));
  const auto& d = std::get<ChatInfo::Direct>(direct.value);
  EXPECT_EQ(d.contact.contact_id, 42);
  EXPECT_EQ(kit::json::debug(d.undocumented), R"(Object {"x": Number(1)})");

  const auto request = read_ok<ChatInfo>(chat("contactRequest", R"("contactRequest": )" + object(kRequest)));
  EXPECT_EQ(std::get<ChatInfo::ContactRequest>(request.value).contact_request.local_display_name, "bob");

  EXPECT_EQ(outcome<ChatInfo>(chat("contactConnection", R"("contactConnection": )" + object(kPending))),
            "ContactConnection { contact_connection: " + std::string(kPendingDebug) + ", undocumented: Object {} }");
}

TEST(ChatInfo, GroupScopeAndNoteFolderDefaults) {
  expect_cases<ChatInfo>({
      {chat("group", R"("groupInfo": {"groupId": 3}, "groupChatScope": null)"),
       "Group { group_info: Object {\"groupId\": Number(3)}, group_chat_scope: None, undocumented: Object {} }"},
      {chat("group", R"("groupInfo": {"groupId": 3})"),
       "Group { group_info: Object {\"groupId\": Number(3)}, group_chat_scope: None, undocumented: Object {} }"},
      {chat("group", R"("groupInfo": {}, "groupChatScope": {"type": "memberSupport"})"),
       "Group { group_info: Object {}, group_chat_scope: Some(MemberSupport { group_member: None, undocumented: "
       "Object {} }), undocumented: Object {} }"},
      // A scope it does not know stays inside the group chat.
      {chat("group", R"("groupInfo": {}, "groupChatScope": "all")"),
       "Group { group_info: Object {}, group_chat_scope: Some(Undocumented(String(\"all\"))), undocumented: "
       "Object {} }"},
      {chat("local", R"("noteFolder": )" + object(kNoteFolder)),
       "Local { note_folder: NoteFolder { note_folder_id: 7, user_id: 1, created_at: \"a\", updated_at: \"b\", "
       "chat_ts: \"c\", favorite: false, unread: false, undocumented: Object {} }, undocumented: Object {} }"},
  });
}

TEST(ChatInfo, FailuresInsideTheChatKeepItWhole) {
  const std::string contact_bad = object(with(kContact, "contactId", R"("x")"));
  const std::string folder_no_ts = object(without(kNoteFolder, "chatTs"));
  const std::string pending_no_alias = object(without(kPending, "localAlias"));
  const std::string inputs[] = {
      chat("Direct", R"("contact": )" + object(kContact)),
      chat("direct", R"("contact": )" + contact_bad),
      chat("direct", ""),
      chat("group", R"("groupChatScope": null)"),
      chat("local", R"("noteFolder": )" + folder_no_ts),
      chat("contactRequest", R"("contactRequest": {})"),
      chat("contactConnection", R"("contactConnection": )" + pending_no_alias),
      chat("contactConnection", R"("contactConnection": null)"),
      chat("direct", R"("contact": )" + object(kContact) + R"(, "contact": )" + object(kContact)),
      R"({"type": "direct", "type": "direct", "contact": )" + object(kContact) + "}",
      R"({"contact": )" + object(kContact) + "}",
      R"(["direct", )" + object(kContact) + "]",
      R"("direct")",
      "null",
  };
  for (const std::string& input : inputs) {
    const auto info = read_ok<ChatInfo>(input);
    ASSERT_EQ(info.value.index(), ChatInfo::kUndocumented) << input;
    // The whole value is kept, its "type" member included.
    EXPECT_EQ(std::get<kit::record::Undocumented>(info.value).value, kit::record::canonical(parse(input))) << input;
  }
}

// ---- message reactions -------------------------------------------------------------------

TEST(MsgReaction, KindsAndFallback) {
  expect_cases<MsgReaction>({
      {R"({"type": "emoji", "emoji": "x", "extra": true})",
       "Emoji { emoji: \"x\", undocumented: Object {\"extra\": Bool(true)} }"},
      {R"({"emoji": "👍", "type": "emoji"})", "Emoji { emoji: \"👍\", undocumented: Object {} }"},
      {R"({"type": "emoji"})", "Undocumented(Object {\"type\": String(\"emoji\")})"},
      {R"({"type": "emoji", "emoji": 1})", "Undocumented(Object {\"emoji\": Number(1), \"type\": String(\"emoji\")})"},
      {R"({"type": "heart"})", "Undocumented(Object {\"type\": String(\"heart\")})"},
      {R"({"type": "Emoji", "emoji": "x"})",
       "Undocumented(Object {\"emoji\": String(\"x\"), \"type\": String(\"Emoji\")})"},
      {R"("emoji")", "Undocumented(String(\"emoji\"))"},
      {R"(["emoji", "x"])", "Undocumented(Array [String(\"emoji\"), String(\"x\")])"},
      {R"({"type": "unknown", "tag": "t"})", "Undocumented(Object {\"tag\": String(\"t\"), \"type\": String(\"unknown\")})"},
      // Null counts as present.
      {R"({"type": "unknown", "tag": "t", "json": null})", "Unknown { tag: \"t\", json: Null, undocumented: Object {} }"},
      {R"({"type": "unknown", "tag": "t", "json": {"b": 1, "a": [2]}})",
       "Unknown { tag: \"t\", json: Object {\"a\": Array [Number(2)], \"b\": Number(1)}, undocumented: Object {} }"},
  });
}

// ---- reactions with their chats -------------------------------------------------------

const Members kCIReaction = {
    {"chatDir", R"({"type": "directRcv"})"},
    {"chatItem", R"({"meta": {"itemId": 9}})"},
    {"sentAt", R"("2024-05-01T10:00:00Z")"},
    {"reaction", R"({"type": "emoji", "emoji": "👍"})"},
};

TEST(CIReaction, ReadsWithRawDirectionAndItem) {
  expect_cases<CIReaction>({
      {object(kCIReaction),
       "CIReaction { chat_dir: Object {\"type\": String(\"directRcv\")}, chat_item: Object {\"meta\": Object "
       "{\"itemId\": Number(9)}}, sent_at: \"2024-05-01T10:00:00Z\", reaction: Emoji { emoji: \"👍\", "
       "undocumented: Object {} }, undocumented: Object {} }"},
      {object(with(kCIReaction, "reaction", R"({"type": "heart"})")),
       "CIReaction { chat_dir: Object {\"type\": String(\"directRcv\")}, chat_item: Object {\"meta\": Object "
       "{\"itemId\": Number(9)}}, sent_at: \"2024-05-01T10:00:00Z\", reaction: Undocumented(Object {\"type\": "
       "String(\"heart\")}), undocumented: Object {} }"},
      {"{}", "error: missing field `chatDir`"},
      {object(without(without(kCIReaction, "chatItem"), "sentAt")), "error: missing field `chatItem`"},
      {object(without(kCIReaction, "sentAt")), "error: missing field `sentAt`"},
      {object(without(kCIReaction, "reaction")), "error: missing field `reaction`"},
      {object(with(kCIReaction, "sentAt", "0")), "error: invalid type: integer `0`, expected a string"},
      {object(also(kCIReaction, "chatDir", "{}")), "error: duplicate field `chatDir`"},
      {"1", "error: invalid type: integer `1`, expected struct CIReaction"},
  });
}

TEST(ACIReaction, ChatFallsBackButTheReactionMustRead) {
  const std::string reaction = object(kCIReaction);
  const std::string direct = chat("direct", R"("contact": )" + object(kContact));
  const std::string bad_contact = chat("direct", R"("contact": )" + object(without(kContact, "profile")));

  const auto ok = read_ok<ACIReaction>(R"({"chatInfo": )" + direct + R"(, "chatReaction": )" + reaction + "}");
  EXPECT_EQ(ok.chat_info.value.index(), ChatInfo::kDirect);
  EXPECT_EQ(ok.chat_reaction.sent_at, "2024-05-01T10:00:00Z");

  // A contact that does not read leaves its chat Undocumented; the reaction around it reads.
  const auto kept = read_ok<ACIReaction>(R"({"chatInfo": )" + bad_contact + R"(, "chatReaction": )" + reaction + "}");
  EXPECT_EQ(kept.chat_info.value.index(), ChatInfo::kUndocumented);

  expect_cases<ACIReaction>({
      {R"({"chatReaction": )" + reaction + "}", "error: missing field `chatInfo`"},
      {R"({"chatInfo": )" + direct + "}", "error: missing field `chatReaction`"},
      {R"({"chatInfo": )" + direct + R"(, "chatReaction": )" + object(without(kCIReaction, "sentAt")) + "}",
       "error: missing field `sentAt`"},
      {R"({"chatInfo": null, "chatReaction": []})", "error: invalid type: sequence, expected struct CIReaction"},
      {"[]", "error: invalid type: sequence, expected struct ACIReaction"},
  });
}

}  // namespace
}  // namespace quilloxide::api_types
