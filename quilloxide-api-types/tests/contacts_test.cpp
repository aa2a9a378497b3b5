// Contacts, connections, connection entities, created links, connection plans,
// contact requests and subscription statuses: their readers and debug texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api_types/connection.h"
#include "api_types/contact.h"
#include "api_types/contact_request.h"
#include "api_types/plans.h"
#include "record_cases.h"
#include "kit/json/read.h"
#include "kit/record/debug.h"
#include "kit/record/read.h"

namespace quilloxide::api_types {
namespace {

using kit::record::Layout;
using kit::record::ReadError;

// ---- helpers ----------------------------------------------------------------------

using cases::also;
using cases::kContact;
using cases::kRequest;
using cases::Members;
using cases::merged_preferences;
using cases::object;
using cases::parse;
using cases::read_ok;
using cases::with;
using cases::without;

// The error message, or "<read>" when the value reads.
template <class T>
std::string error_of(std::string_view text) {
  auto result = kit::record::read_value<T>(parse(text));
  if (auto* error = std::get_if<ReadError>(&result)) return error->message;
  return "<read>";
}

// The compact debug text of what reads, or the error message.
template <class T>
std::string outcome(std::string_view text) {
  auto result = kit::record::read_value<T>(parse(text));
  if (auto* error = std::get_if<ReadError>(&result)) return error->message;
  return kit::record::debug(std::get<T>(result));
}

// ---- fixtures -----------------------------------------------------------------------

// The eleven required members of a connection.
const Members kConnection = {
    {"connId", "1"},
    {"agentConnId", R"("YWdlbnQ")"},
    {"connChatVersion", "2"},
    {"peerChatVRange", R"({"minVersion": 1, "maxVersion": 3})"},
    {"connLevel", "0"},
    {"connType", R"("contact")"},
    {"connStatus", R"({"type": "ready"})"},
    {"localAlias", R"("")"},
    {"authErrCounter", "0"},
    {"quotaErrCounter", "0"},
    {"createdAt", R"("2024-05-01T10:00:00Z")"},
};

constexpr std::string_view kConnectionDebug =
    "Connection { conn_id: 1, agent_conn_id: \"YWdlbnQ\", conn_chat_version: 2, peer_chat_v_range: "
    "VersionRange { min_version: 1, max_version: 3, undocumented: Object {} }, conn_level: 0, via_contact: "
    "None, via_user_contact_link: None, via_group_link: false, group_link_id: None, x_contact_id: None, "
    "custom_user_profile_id: None, conn_type: Contact, conn_status: Ready, contact_conn_initiated: false, "
    "local_alias: \"\", entity_id: None, connection_code: None, pq_support: false, pq_encryption: false, "
    "pq_snd_enabled: None, pq_rcv_enabled: None, auth_err_counter: 0, quota_err_counter: 0, created_at: "
    "\"2024-05-01T10:00:00Z\", undocumented: Object {} }";

struct ErrorCase {
  std::string input;
  std::string_view error;
};

// A case that reads, with a piece of the compact debug text that shows the
// member's value (with its neighbours, so that the position is checked too).
struct ReadCase {
  std::string input;
  std::string_view shows;
};

template <class T>
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(error_of<T>(c.input), c.error) << c.input;
}

template <class T>
void expect_reads(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    const std::string got = outcome<T>(c.input);
    EXPECT_NE(got.find(c.shows), std::string::npos) << c.input << "\n  -> " << got << "\n  lacks " << c.shows;
  }
}

// ---- connection -------------------------------------------------------------------

TEST(Connection, RequiredMembersOnly) {
  const auto c = read_ok<Connection>(object(kConnection));
  EXPECT_EQ(kit::record::debug(c), kConnectionDebug);
  EXPECT_EQ(c.conn_status.value.index(), ConnStatus::kReady);
}

TEST(Connection, EveryMemberGiven) {
  Members m = kConnection;
  m = with(m, "connId", R"("+42")");
  m = with(m, "peerChatVRange", R"({"minVersion": "1", "maxVersion": 3, "z": true})");
  m = with(m, "connType", R"({"member": null})");
  m = with(m, "connStatus", R"({"type": "failed", "connError": "AUTH", "x": 1})");
  m = also(m, "viaContact", R"("7")");
  m = also(m, "viaUserContactLink", "8");
  m = also(m, "viaGroupLink", "true");
  m = also(m, "groupLinkId", R"("Z2w")");
  m = also(m, "xContactId", R"("eA")");
  m = also(m, "customUserProfileId", R"("-9")");
  m = also(m, "contactConnInitiated", "true");
  m = also(m, "entityId", "11");
  m = also(m, "connectionCode", R"({"securityCode": "12345 67890", "verifiedAt": "t"})");
  m = also(m, "pqSupport", "true");
  m = also(m, "pqEncryption", "true");
  m = also(m, "pqSndEnabled", "false");
  m = also(m, "pqRcvEnabled", "true");
  m = also(m, "b", "2");
  m = also(m, "a", "1");
  const auto c = read_ok<Connection>(object(m));
  EXPECT_EQ(
      kit::record::debug(c),
      "Connection { conn_id: 42, agent_conn_id: \"YWdlbnQ\", conn_chat_version: 2, peer_chat_v_range: "
      "VersionRange { min_version: 1, max_version: 3, undocumented: Object {\"z\": Bool(true)} }, "
      "conn_level: 0, via_contact: Some(7), via_user_contact_link: Some(8), via_group_link: true, "
      "group_link_id: Some(\"Z2w\"), x_contact_id: Some(\"eA\"), custom_user_profile_id: Some(-9), "
      "conn_type: Member, conn_status: Failed { conn_error: \"AUTH\", undocumented: Object {\"x\": "
      "Number(1)} }, contact_conn_initiated: true, local_alias: \"\", entity_id: Some(11), connection_code: "
      "Some(SecurityCode { security_code: <scrubbed-bytes>, verified_at: \"t\", undocumented: Object {} }), "
      "pq_support: true, pq_encryption: true, pq_snd_enabled: Some(false), pq_rcv_enabled: Some(true), "
      "auth_err_counter: 0, quota_err_counter: 0, created_at: \"2024-05-01T10:00:00Z\", undocumented: Object "
      "{\"a\": Number(1), \"b\": Number(2)} }");
  // Masked in the text only: the code itself is kept.
  ASSERT_TRUE(c.connection_code.has_value());
  EXPECT_EQ(c.connection_code->security_code, "12345 67890");
}

TEST(Connection, MemberRulesThatRead) {
  expect_reads<Connection>({
      {object(with(kConnection, "connId", "42")), "{ conn_id: 42, "},
      {object(with(kConnection, "connId", R"("42")")), "{ conn_id: 42, "},
      {object(with(kConnection, "connId", R"("9223372036854775807")")), "{ conn_id: 9223372036854775807, "},
      {object(with(kConnection, "connChatVersion", R"("-2147483648")")), "conn_chat_version: -2147483648, "},
      {object(also(kConnection, "viaContact", "null")), "via_contact: None, "},
      {object(also(kConnection, "viaContact", R"("")")), "via_contact: None, "},
      {object(also(kConnection, "groupLinkId", "null")), "group_link_id: None, "},
      {object(also(kConnection, "connectionCode", "null")), "connection_code: None, "},
      {object(also(kConnection, "pqSndEnabled", "null")), "pq_snd_enabled: None, "},
      {object(also(kConnection, "pqSndEnabled", "false")), "pq_snd_enabled: Some(false), "},
      {object(with(kConnection, "connType", R"("user_contact")")), "conn_type: UserContact, "},
      // A range is read as sent, even upside down.
      {object(with(kConnection, "peerChatVRange", R"({"minVersion": 5, "maxVersion": 2})")),
       "VersionRange { min_version: 5, max_version: 2, "},
      // An unlisted key given twice keeps its later value.
      {object(also(also(kConnection, "x", "1"), "x", "2")), "undocumented: Object {\"x\": Number(2)} }"},
      // A key differing only in case is unlisted.
      {object(also(kConnection, "ConnId", "5")), "{ conn_id: 1, "},
  });
}

TEST(Connection, MemberRulesThatFail) {
  expect_errors<Connection>({
      {object(with(kConnection, "connId", R"(" 42")")), "invalid digit found in string"},
      {object(with(kConnection, "connId", R"("")")), "cannot parse integer from empty string"},
      {object(with(kConnection, "connId", "42.0")),
       "data did not match any variant of untagged enum StringOrInt"},
      {object(with(kConnection, "connId", "null")),
       "data did not match any variant of untagged enum StringOrInt"},
      {object(with(kConnection, "connChatVersion", R"("2147483648")")),
       "number too large to fit in target type"},
      {object(with(kConnection, "connChatVersion", "2147483648")),
       "data did not match any variant of untagged enum StringOrInt"},
      {object(with(kConnection, "authErrCounter", R"("-2147483649")")),
       "number too small to fit in target type"},
      {object(also(kConnection, "viaContact", "true")),
       "data did not match any variant of untagged enum NumericOrNull"},
      {object(also(kConnection, "entityId", R"("x")")), "invalid digit found in string"},
      {object(also(kConnection, "viaGroupLink", "null")), "invalid type: null, expected a boolean"},
      {object(also(kConnection, "pqSupport", "null")), "invalid type: null, expected a boolean"},
      {object(also(kConnection, "pqRcvEnabled", "1")), "invalid type: integer `1`, expected a boolean"},
      {object(with(kConnection, "agentConnId", "5")), "invalid type: integer `5`, expected a string"},
      {object(with(kConnection, "localAlias", "null")), "invalid type: null, expected a string"},
      {object(also(kConnection, "xContactId", "5")), "invalid type: integer `5`, expected a string"},
      {object(also(kConnection, "connId", "1")), "duplicate field `connId`"},
      {object(also(also(kConnection, "connectionCode", "null"), "connectionCode", "null")),
       "duplicate field `connectionCode`"},
      {object(without(without(kConnection, "localAlias"), "createdAt")), "missing field `localAlias`"},
      {object(without(without(kConnection, "createdAt"), "connId")), "missing field `connId`"},
      {object(without(kConnection, "connStatus")), "missing field `connStatus`"},
      {object(with(kConnection, "peerChatVRange", "null")),
       "invalid type: null, expected struct VersionRange"},
      {object(with(kConnection, "peerChatVRange", R"({"minVersion": 1})")), "missing field `maxVersion`"},
      {object(with(kConnection, "peerChatVRange", R"({"maxVersion": 1})")), "missing field `minVersion`"},
      {object(also(kConnection, "connectionCode", R"({"securityCode": "x"})")), "missing field `verifiedAt`"},
      {object(also(kConnection, "connectionCode", R"({"verifiedAt": "x"})")), "missing field `securityCode`"},
      {object(also(kConnection, "connectionCode", R"("code")")),
       "invalid type: string \"code\", expected struct SecurityCode"},
      {object(with(kConnection, "connType", R"("userContact")")),
       "unknown variant `userContact`, expected one of `contact`, `member`, `user_contact`"},
      {object(with(kConnection, "connType", "{}")), "invalid value: map, expected map with a single key"},
      {object(with(kConnection, "connType", R"({"member": 1})")), "invalid type: integer `1`, expected unit"},
      {object(with(kConnection, "connType", "0")), "invalid type: integer `0`, expected string or map"},
      {"[]", "invalid type: sequence, expected struct Connection"},
      {"null", "invalid type: null, expected struct Connection"},
  });
  for (const auto& [key, value] : kConnection) {
    EXPECT_EQ(error_of<Connection>(object(without(kConnection, key))), "missing field `" + key + "`");
  }
  EXPECT_EQ(error_of<ConnectionMode>(R"("invitation")"),
            "unknown variant `invitation`, expected `inv` or `con`");
  EXPECT_EQ(outcome<ConnectionMode>(R"({"con": {}})"), "Con");
}

TEST(ConnStatus, KnownKindsAndEverythingElseKeptWhole) {
  const struct {
    std::string_view input;
    std::string_view debug;
  } cases[] = {
      {R"({"type": "new"})", "New"},
      {R"({"type": "sndReady"})", "SndReady"},
      {R"({"type": "ready", "x": 1})", "Ready"},  // the further key is dropped
      {R"({"x": 1, "type": "deleted"})", "Deleted"},
      {R"({"type": 6})", "Ready"},
      {R"({"type": 0})", "New"},
      {R"(["joined"])", "Joined"},
      {R"({"type": "failed", "connError": "e", "x": 1})",
       R"(Failed { conn_error: "e", undocumented: Object {"x": Number(1)} })"},
      {R"({"type": 8, "connError": ""})", R"(Failed { conn_error: "", undocumented: Object {} })"},
      {R"({"type": "failed"})", R"(Undocumented(Object {"type": String("failed")}))"},
      {R"({"type": "failed", "connError": 1})",
       R"(Undocumented(Object {"connError": Number(1), "type": String("failed")}))"},
      {R"({"type": "failed", "connError": "a", "connError": "b"})",
       R"(Undocumented(Object {"connError": String("b"), "type": String("failed")}))"},
      {R"(["failed", {"connError": "e"}])",
       R"(Undocumented(Array [String("failed"), Object {"connError": String("e")}]))"},
      {R"(["ready", 1])", R"(Undocumented(Array [String("ready"), Number(1)]))"},
      {R"({"type": "Ready"})", R"(Undocumented(Object {"type": String("Ready")}))"},
      {R"({"type": 9})", R"(Undocumented(Object {"type": Number(9)}))"},
      {R"({"type": -1})", R"(Undocumented(Object {"type": Number(-1)}))"},
      {R"({"type": "ready", "type": "ready"})", R"(Undocumented(Object {"type": String("ready")}))"},
      {R"({"x": 1})", R"(Undocumented(Object {"x": Number(1)}))"},
      {R"("ready")", R"(Undocumented(String("ready")))"},
      {R"(null)", "Undocumented(Null)"},
      {R"(3)", "Undocumented(Number(3))"},
      {R"([])", "Undocumented(Array [])"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<ConnStatus>(c.input), c.debug) << c.input;

  // Inside a connection a status it does not know never fails the connection.
  const auto c =
      read_ok<Connection>(object(with(kConnection, "connStatus", R"({"type": "paused", "b": 1})")));
  EXPECT_EQ(c.conn_status.value.index(), ConnStatus::kUndocumented);
}

// ---- created connection link ------------------------------------------------------------

TEST(CreatedConnLink, ReadingRules) {
  const auto full = read_ok<CreatedConnLink>(R"({"connFullLink": "L"})");
  EXPECT_EQ(full.conn_full_link, "L");
  EXPECT_EQ(full.conn_short_link, std::nullopt);
  EXPECT_EQ(read_ok<CreatedConnLink>(R"({"connFullLink": "L", "connShortLink": null})").conn_short_link,
            std::nullopt);
  EXPECT_EQ(read_ok<CreatedConnLink>(R"({"connFullLink": "L", "connShortLink": "S"})").conn_short_link, "S");
  // An empty short link is a present, empty text.
  const auto empty = read_ok<CreatedConnLink>(R"({"connFullLink": "", "connShortLink": ""})");
  EXPECT_EQ(empty.conn_full_link, "");
  EXPECT_EQ(empty.conn_short_link, "");
  EXPECT_EQ(kit::record::debug(
                read_ok<CreatedConnLink>(R"({"connFullLink": "L", "z": 1, "a": [true]})").undocumented),
            R"(Object {"a": Array [Bool(true)], "z": Number(1)})");

  expect_errors<CreatedConnLink>({
      {R"({"connShortLink": "S"})", "missing field `connFullLink`"},
      {R"({"ConnFullLink": "L"})", "missing field `connFullLink`"},
      {R"({"connFullLink": "A", "connFullLink": "B"})", "duplicate field `connFullLink`"},
      {R"({"connFullLink": "A", "connShortLink": null, "connShortLink": "B"})",
       "duplicate field `connShortLink`"},
      {R"({"connFullLink": null})", "invalid type: null, expected a string"},
      {R"({"connFullLink": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"connFullLink": "L", "connShortLink": false})",
       "invalid type: boolean `false`, expected a string"},
      {R"("L")", "invalid type: string \"L\", expected struct CreatedConnLink"},
      {R"(["L"])", "invalid type: sequence, expected struct CreatedConnLink"},
      {R"(null)", "invalid type: null, expected struct CreatedConnLink"},
  });
}

TEST(CreatedConnLink, DebugTextMasksBothLinks) {
  const auto link =
      read_ok<CreatedConnLink>(R"({"connFullLink": "https://l/inv#key", "connShortLink": "S"})");
  EXPECT_EQ(kit::record::debug(link),
            "CreatedConnLink { conn_full_link: <scrubbed-bytes>, conn_short_link: Some(<scrubbed-bytes>), "
            "undocumented: Object {} }");
  EXPECT_EQ(kit::record::debug(link, Layout::Pretty),
            "CreatedConnLink {\n"
            "    conn_full_link: <scrubbed-bytes>,\n"
            "    conn_short_link: Some(\n"
            "        <scrubbed-bytes>,\n"
            "    ),\n"
            "    undocumented: Object {},\n"
            "}");
  EXPECT_EQ(
      kit::record::debug(read_ok<CreatedConnLink>(R"({"connFullLink": "L"})")),
      "CreatedConnLink { conn_full_link: <scrubbed-bytes>, conn_short_link: None, undocumented: Object {} }");
}

// ---- peer type, switch phase, ratchet state ------------------------------------------------

TEST(ConnectionStates, TextsAndObjectForms) {
  EXPECT_EQ(outcome<SwitchPhase>(R"("secured")"), "Secured");
  EXPECT_EQ(outcome<SwitchPhase>(R"("started")"), "Started");
  EXPECT_EQ(outcome<RatchetSyncState>(R"("started")"), "Started");
  EXPECT_EQ(outcome<RatchetSyncState>(R"({"agreed": null})"), "Agreed");
  EXPECT_EQ(outcome<RatchetSyncState>(R"({"agreed": {}})"), "Agreed");
  EXPECT_EQ(outcome<ChatPeerType>(R"("bot")"), "Bot");
  EXPECT_EQ(kit::record::read_value<RatchetSyncState>(parse(R"("ok")")).index(), 0u);
  EXPECT_EQ(std::get<RatchetSyncState>(kit::record::read_value<RatchetSyncState>(parse(R"("allowed")"))),
            RatchetSyncState::Allowed);

  const struct {
    std::string (*read)(std::string_view);
    std::string_view input;
    std::string_view error;
  } cases[] = {
      {outcome<SwitchPhase>, R"("Secured")",
       "unknown variant `Secured`, expected one of `started`, `confirmed`, `secured`, `completed`"},
      {outcome<RatchetSyncState>, R"(" ok")",
       "unknown variant ` ok`, expected one of `ok`, `allowed`, `required`, `started`, `agreed`"},
      {outcome<RatchetSyncState>, R"({"agreed": 1})", "invalid type: integer `1`, expected unit"},
      {outcome<RatchetSyncState>, R"({})", "invalid value: map, expected map with a single key"},
      {outcome<RatchetSyncState>, R"({"ok": null, "agreed": null})",
       "invalid value: map, expected map with a single key"},
      {outcome<RatchetSyncState>, R"(2)", "invalid type: integer `2`, expected string or map"},
      {outcome<SwitchPhase>, R"(null)", "invalid type: null, expected string or map"},
      {outcome<SwitchPhase>, R"(["started"])", "invalid type: sequence, expected string or map"},
      {outcome<ChatPeerType>, R"("robot")", "unknown variant `robot`, expected `human` or `bot`"},
      {outcome<ChatPeerType>, R"("Human")", "unknown variant `Human`, expected `human` or `bot`"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.error) << c.input;
}

// ---- contact --------------------------------------------------------------------------

TEST(Contact, RequiredMembersOnly) {
  const auto c = read_ok<Contact>(object(kContact));
  EXPECT_EQ(c.contact_id, 42);
  EXPECT_FALSE(c.contact_used);
  EXPECT_FALSE(c.contact_grp_inv_sent);
  EXPECT_FALSE(c.chat_deleted);
  EXPECT_EQ(c.profile.display_name, "alice");
  const std::string text = kit::record::debug(c);
  EXPECT_EQ(
      text.rfind(
          "Contact { contact_id: 42, local_display_name: \"alice\", profile: LocalProfile { profile_id: 7, ",
          0),
      0u)
      << text;
  const std::string_view middle =
      "active_conn: None, contact_used: false, contact_status: Active, chat_settings: ChatSettings { "
      "enable_ntfs: All, send_rcpts: None, favorite: false, undocumented: Object {} }, user_preferences: "
      "Preferences { timed_messages: None, ";
  EXPECT_NE(text.find(middle), std::string::npos) << text;
  EXPECT_NE(
      text.find("merged_preferences: ContactUserPreferences { timed_messages: ContactUserPreference { "),
      std::string::npos)
      << text;
  const std::string_view tail =
      "created_at: \"2024-05-01T10:00:00Z\", updated_at: \"2024-05-02T10:00:00Z\", chat_ts: None, "
      "prepared_contact: None, contact_request_id: None, contact_group_member_id: None, "
      "contact_grp_inv_sent: false, group_direct_inv: None, chat_tags: [], chat_item_ttl: None, ui_themes: "
      "None, chat_deleted: false, custom_data: None, undocumented: Object {} }";
  EXPECT_TRUE(text.ends_with(tail)) << text;
}

TEST(Contact, OptionalMembersGiven) {
  Members m = kContact;
  m = also(m, "activeConn", object(kConnection));
  m = also(m, "contactUsed", "true");
  m = also(m, "chatTs", R"("ts")");
  m = also(
      m, "preparedContact",
      R"({"connLinkToConnect": {"connFullLink": "F"}, "uiConnLinkType": "con", "welcomeSharedMsgId": "w"})");
  m = also(m, "contactRequestId", R"("-7")");
  m = also(m, "contactGroupMemberId", "5");
  m = also(m, "contactGrpInvSent", "true");
  m = also(m, "groupDirectInv",
           R"({"groupDirectInvLink": "https://g/inv#k", "fromGroupId_": "3", "fromGroupId": 4,)"
           R"( "groupDirectInvStartedConnection": true})");
  m = with(m, "chatTags", "[1, -2]");
  m = also(m, "chatItemTTL", R"("86400")");
  m = also(m, "uiThemes", "{}");
  m = also(m, "chatDeleted", "true");
  m = also(m, "customData", R"({"b": 1, "a": [null]})");
  m = also(m, "zz", "null");
  const auto c = read_ok<Contact>(object(m));
  const std::string text = kit::record::debug(c);
  for (const std::string_view piece : {
           "active_conn: Some(Connection { conn_id: 1, ",
           "contact_used: true, contact_status: Active, ",
           "chat_ts: Some(\"ts\"), prepared_contact: Some(PreparedContact { conn_link_to_connect: "
           "CreatedConnLink { conn_full_link: <scrubbed-bytes>, conn_short_link: None, undocumented: Object "
           "{} }, ui_conn_link_type: Con, welcome_shared_msg_id: Some(\"w\"), request_shared_msg_id: None, "
           "undocumented: Object {} }), contact_request_id: Some(-7), contact_group_member_id: Some(5), "
           "contact_grp_inv_sent: true, group_direct_inv: Some(GroupDirectInvitation { "
           "group_direct_inv_link: <scrubbed-bytes>, from_group_id: Some(3), from_group_member_id: None, "
           "from_group_member_conn_id: None, group_direct_inv_started_connection: true, undocumented: Object "
           "{\"fromGroupId\": Number(4)} }), chat_tags: [1, -2], chat_item_ttl: Some(86400), ui_themes: "
           "Some(UIThemeEntityOverrides { light: None, dark: None, undocumented: Object {} }), chat_deleted: "
           "true, custom_data: Some(Object {\"a\": Array [Null], \"b\": Number(1)}), undocumented: Object "
           "{\"zz\": Null} }",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << text << "\n  lacks " << piece;
  }
  EXPECT_NE(text.find("active_conn: Some(" + std::string(kConnectionDebug) + "), "), std::string::npos)
      << text;
  ASSERT_TRUE(c.group_direct_inv.has_value());
  EXPECT_EQ(c.group_direct_inv->group_direct_inv_link, "https://g/inv#k");
}

TEST(Contact, MemberRulesThatRead) {
  expect_reads<Contact>({
      {object(with(kContact, "contactId", R"("42")")), "Contact { contact_id: 42, "},
      {object(also(kContact, "contactRequestId", R"("")")), "contact_request_id: None, "},
      {object(also(kContact, "contactRequestId", "null")), "contact_request_id: None, "},
      {object(also(kContact, "activeConn", "null")), "active_conn: None, "},
      {object(with(kContact, "contactStatus", R"({"deleted": null})")), "contact_status: Deleted, "},
      {object(with(kContact, "contactStatus", R"("deletedByUser")")), "contact_status: DeletedByUser, "},
      {object(with(kContact, "chatSettings", R"({"enableNtfs": "mentions"})")),
       "ChatSettings { enable_ntfs: Mentions, send_rcpts: None, favorite: false, "},
      {object(
           with(kContact, "chatSettings", R"({"enableNtfs": "none", "sendRcpts": true, "favorite": true})")),
       "ChatSettings { enable_ntfs: None, send_rcpts: Some(true), favorite: true, "},
      {object(also(kContact, "preparedContact", "null")), "prepared_contact: None, "},
      {object(also(kContact, "customData", "null")), "custom_data: None, "},
      {object(also(kContact, "customData", "{}")), "custom_data: Some(Object {}), "},
      {object(also(kContact, "customData", "0")), "custom_data: Some(Number(0)), "},
      {object(also(also(kContact, "x", "1"), "x", "2")), "undocumented: Object {\"x\": Number(2)} }"},
      {object(also(kContact, "ContactId", "5")), "undocumented: Object {\"ContactId\": Number(5)} }"},
  });
}

TEST(Contact, ChatSettingsOnItsOwn) {
  // The first None is the filter's name, the second the absent optional boolean.
  EXPECT_EQ(outcome<ChatSettings>(R"({"enableNtfs": "none"})"),
            "ChatSettings { enable_ntfs: None, send_rcpts: None, favorite: false, undocumented: Object {} }");
  EXPECT_EQ(error_of<ChatSettings>(R"({"enableNtfs": "none", "enableNtfs": "all"})"),
            "duplicate field `enableNtfs`");
  EXPECT_EQ(error_of<ChatSettings>("[]"), "invalid type: sequence, expected struct ChatSettings");
}

TEST(Contact, MemberRulesThatFail) {
  const Members no_profile_no_tags = without(without(kContact, "profile"), "chatTags");
  expect_errors<Contact>({
      {object(with(kContact, "contactId", R"("")")), "cannot parse integer from empty string"},
      {object(with(kContact, "contactId", R"(" 42")")), "invalid digit found in string"},
      {object(with(kContact, "contactId", "42.0")),
       "data did not match any variant of untagged enum StringOrInt"},
      {object(also(kContact, "contactRequestId", "1.5")),
       "data did not match any variant of untagged enum NumericOrNull"},
      {object(also(kContact, "contactUsed", "null")), "invalid type: null, expected a boolean"},
      {object(also(kContact, "chatDeleted", R"("true")")),
       "invalid type: string \"true\", expected a boolean"},
      {object(with(kContact, "contactStatus", R"("Active")")),
       "unknown variant `Active`, expected one of `active`, `deleted`, `deletedByUser`"},
      {object(with(kContact, "contactStatus", "null")), "invalid type: null, expected string or map"},
      {object(with(kContact, "contactStatus", R"({"deleted": 0})")),
       "invalid type: integer `0`, expected unit"},
      {object(with(kContact, "chatTags", R"(["1"])")), "invalid type: string \"1\", expected i64"},
      {object(with(kContact, "chatTags", "null")), "invalid type: null, expected a sequence"},
      {object(with(kContact, "chatSettings", "{}")), "missing field `enableNtfs`"},
      {object(with(kContact, "chatSettings", "null")), "invalid type: null, expected struct ChatSettings"},
      {object(with(kContact, "chatSettings", R"({"enableNtfs": "some"})")),
       "unknown variant `some`, expected one of `none`, `all`, `mentions`"},
      {object(with(kContact, "chatSettings", R"({"enableNtfs": "all", "favorite": null})")),
       "invalid type: null, expected a boolean"},
      {object(also(kContact, "preparedContact", R"({"connLinkToConnect": {"connFullLink": "F"}})")),
       "missing field `uiConnLinkType`"},
      {object(also(kContact, "preparedContact", R"({})")), "missing field `connLinkToConnect`"},
      {object(also(kContact, "preparedContact",
                   R"({"connLinkToConnect": {"connFullLink": "F"}, "uiConnLinkType": "invitation"})")),
       "unknown variant `invitation`, expected `inv` or `con`"},
      {object(also(kContact, "preparedContact", R"({"connLinkToConnect": {}, "uiConnLinkType": "inv"})")),
       "missing field `connFullLink`"},
      {object(also(kContact, "preparedContact", "[]")),
       "invalid type: sequence, expected struct PreparedContact"},
      {object(also(kContact, "groupDirectInv", R"({"fromGroupId": 1})")),
       "missing field `groupDirectInvLink`"},
      {object(also(kContact, "groupDirectInv", R"({"groupDirectInvLink": "l", "fromGroupMemberId_": "x"})")),
       "invalid digit found in string"},
      {object(also(kContact, "groupDirectInv", R"("l")")),
       "invalid type: string \"l\", expected struct GroupDirectInvitation"},
      {object(also(kContact, "activeConn", "5")), "invalid type: integer `5`, expected struct Connection"},
      {object(also(kContact, "activeConn", object(without(kConnection, "agentConnId")))),
       "missing field `agentConnId`"},
      {object(also(kContact, "uiThemes", "[]")),
       "invalid type: sequence, expected struct UIThemeEntityOverrides"},
      {object(with(kContact, "profile",
                   R"({"profileId": 7, "displayName": "a", "fullName": "A", "localAlias": "",)"
                   R"( "peerType": "Bot"})")),
       "unknown variant `Bot`, expected `human` or `bot`"},
      {object(with(kContact, "userPreferences", "null")), "invalid type: null, expected struct Preferences"},
      {object(with(kContact, "mergedPreferences", "{}")), "missing field `timedMessages`"},
      // A repeated key is a duplicate even when its first value was null.
      {object(also(also(kContact, "chatTs", "null"), "chatTs", R"("t")")), "duplicate field `chatTs`"},
      {object(also(kContact, "contactId", "42")), "duplicate field `contactId`"},
      // Missing members are reported in declaration order, whatever the input order.
      {object(no_profile_no_tags), "missing field `profile`"},
      {object(without(kContact, "chatTags")), "missing field `chatTags`"},
      {object(without(kContact, "updatedAt")), "missing field `updatedAt`"},
      {object(with(without(kContact, "contactId"), "ContactId", "42")), "missing field `contactId`"},
      {"{}", "missing field `contactId`"},
      {"[]", "invalid type: sequence, expected struct Contact"},
      {R"("alice")", "invalid type: string \"alice\", expected struct Contact"},
      {"null", "invalid type: null, expected struct Contact"},
  });
  // Each required member missing alone names itself.
  for (const auto& [key, value] : kContact) {
    EXPECT_EQ(error_of<Contact>(object(without(kContact, key))), "missing field `" + key + "`");
  }
}

TEST(Contact, SameObjectGivesEqualRecords) {
  const std::string text = object(also(also(kContact, "activeConn", object(kConnection)), "q", "[1]"));
  EXPECT_EQ(read_ok<Contact>(text), read_ok<Contact>(text));
  EXPECT_NE(read_ok<Contact>(text), read_ok<Contact>(object(kContact)));
}

// ---- contact request --------------------------------------------------------------------

TEST(UserContactRequest, RequiredMembersOnly) {
  const auto r = read_ok<UserContactRequest>(object(kRequest));
  EXPECT_EQ(
      kit::record::debug(r),
      "UserContactRequest { contact_request_id: 3, agent_invitation_id: \"aW52\", contact_id: None, "
      "business_group_id: None, user_contact_link_id: None, c_req_chat_v_range: VersionRange { min_version: "
      "1, max_version: 2, undocumented: Object {} }, local_display_name: \"bob\", profile_id: 9, profile: "
      "Profile { display_name: \"bob\", full_name: \"\", short_descr: None, image: None, contact_link: None, "
      "preferences: None, peer_type: None, undocumented: Object {} }, created_at: \"c\", updated_at: \"u\", "
      "x_contact_id: None, pq_support: false, welcome_shared_msg_id: None, request_shared_msg_id: None, "
      "undocumented: Object {} }");
}

TEST(UserContactRequest, MemberRules) {
  expect_reads<UserContactRequest>({
      {object(also(kRequest, "x", "1")), "undocumented: Object {\"x\": Number(1)} }"},
      {object(also(kRequest, "contactId_", R"("")")), "contact_id: None, "},
      {object(also(kRequest, "contactId_", "null")), "contact_id: None, "},
      {object(also(kRequest, "contactId_", R"("12")")), "contact_id: Some(12), "},
      {object(also(kRequest, "businessGroupId_", "4")), "business_group_id: Some(4), "},
      {object(also(kRequest, "userContactLinkId_", R"("+5")")), "user_contact_link_id: Some(5), "},
      {object(with(kRequest, "contactRequestId", R"("+7")")), "{ contact_request_id: 7, "},
      {object(with(kRequest, "contactRequestId", R"("-7")")), "{ contact_request_id: -7, "},
      {object(with(kRequest, "contactRequestId", "9223372036854775807")),
       "{ contact_request_id: 9223372036854775807, "},
      {object(also(kRequest, "xContactId", "null")), "x_contact_id: None, pq_support: false, "},
      {object(also(kRequest, "pqSupport", "true")), "pq_support: true, "},
      {object(also(kRequest, "welcomeSharedMsgId", R"("w")")), "welcome_shared_msg_id: Some(\"w\"), "},
      {object(also(kRequest, "requestSharedMsgId", R"("r")")), "request_shared_msg_id: Some(\"r\"), "},
      {object(also(kRequest, "type", R"("contactRequest")")),
       "Object {\"type\": String(\"contactRequest\")} }"},
      {object(also(kRequest, "ContactRequestId", "1")), "{ contact_request_id: 3, "},
      {object(also(also(kRequest, "x", "1"), "x", "2")), "undocumented: Object {\"x\": Number(2)} }"},
  });
  expect_errors<UserContactRequest>({
      {object(also(kRequest, "pqSupport", "null")), "invalid type: null, expected a boolean"},
      {object(also(also(kRequest, "pqSupport", "true"), "pqSupport", "7")), "duplicate field `pqSupport`"},
      {object(also(kRequest, "contactId_", "12.0")),
       "data did not match any variant of untagged enum NumericOrNull"},
      {object(also(also(kRequest, "contactId_", "null"), "contactId_", "5")), "duplicate field `contactId_`"},
      {object(with(kRequest, "contactRequestId", R"("")")), "cannot parse integer from empty string"},
      {object(with(kRequest, "contactRequestId", R"(" 7")")), "invalid digit found in string"},
      {object(with(kRequest, "contactRequestId", R"("-")")), "invalid digit found in string"},
      {object(with(kRequest, "contactRequestId", R"("9223372036854775808")")),
       "number too large to fit in target type"},
      {object(with(kRequest, "profileId", R"("-9223372036854775809")")),
       "number too small to fit in target type"},
      {object(with(kRequest, "profileId", "9223372036854775808")),
       "data did not match any variant of untagged enum StringOrInt"},
      {object(with(kRequest, "localDisplayName", "null")), "invalid type: null, expected a string"},
      {object(also(kRequest, "xContactId", "1")), "invalid type: integer `1`, expected a string"},
      {object(without(without(kRequest, "createdAt"), "profileId")), "missing field `profileId`"},
      {object(with(without(kRequest, "contactRequestId"), "ContactRequestId", "3")),
       "missing field `contactRequestId`"},
      // The profile is read when met; the request's own members are checked after the last one.
      {object({{"profile", "{}"}}), "missing field `displayName`"},
      {object(with(kRequest, "profile", R"({"displayName": "b"})")), "missing field `fullName`"},
      {object(with(kRequest, "profile", "[]")), "invalid type: sequence, expected struct Profile"},
      {object(with(kRequest, "cReqChatVRange", R"({"minVersion": "x", "maxVersion": 1})")),
       "invalid digit found in string"},
      {"null", "invalid type: null, expected struct UserContactRequest"},
      {"[]", "invalid type: sequence, expected struct UserContactRequest"},
  });
  for (const std::string key : {"contactRequestId", "agentInvitationId", "cReqChatVRange", "localDisplayName",
                                "profileId", "profile", "createdAt", "updatedAt"}) {
    EXPECT_EQ(error_of<UserContactRequest>(object(without(kRequest, key))), "missing field `" + key + "`");
  }
}

// ---- connection entity --------------------------------------------------------------------

TEST(ConnectionEntity, KindsAndFallback) {
  const std::string conn = object(kConnection);
  const std::string user_contact = R"({"userContactLinkId": "12", "connReqContact": "R", "groupId": ""})";
  const std::string group = R"({"groupId": 1})";
  const struct {
    std::string input;
    std::size_t kind;  // 0..2 the typed kinds, 3 the fallback
  } cases[] = {
      {R"({"type": "rcvDirectMsgConnection", "entityConnection": )" + conn + "}", 0},
      {R"({"type": "rcvDirectMsgConnection", "contact": null, "entityConnection": )" + conn + "}", 0},
      {R"({"type": 0, "contact": )" + object(kContact) + R"(, "entityConnection": )" + conn + "}", 0},
      {R"({"type": 1, "entityConnection": )" + conn + R"(, "groupInfo": {}, "groupMember": {}})", 1},
      {R"({"type": "userContactConnection", "entityConnection": )" + conn + R"(, "userContact": )" +
           user_contact + "}",
       2},
      // A contact the contact reader rejects makes the entity fall back, never a missing contact.
      {R"({"type": "rcvDirectMsgConnection", "contact": 5, "entityConnection": )" + conn + "}", 3},
      {R"({"type": "rcvDirectMsgConnection", "contact": )" + object(without(kContact, "profile")) +
           R"(, "entityConnection": )" + conn + "}",
       3},
      {R"({"type": "rcvDirectMsgConnection", "entityConnection": )" + object(without(kConnection, "connId")) +
           "}",
       3},
      {R"({"type": "rcvDirectMsgConnection", "entityConnection": null})", 3},
      {R"({"type": "rcvDirectMsgConnection"})", 3},
      {R"({"type": "rcvDirectMsgConnection", "entityConnection": )" + conn + R"(, "entityConnection": )" +
           conn + "}",
       3},
      {R"({"type": "userContactConnection", "entityConnection": )" + conn + R"(, "userContact": null})", 3},
      {R"({"type": "userContactConnection", "entityConnection": )" + conn +
           R"(, "userContact": {"userContactLinkId": 12.0, "connReqContact": "R"}})",
       3},
      {R"({"type": "userContactConnection", "entityConnection": )" + conn +
           R"(, "userContact": {"userContactLinkId": "", "connReqContact": "R"}})",
       3},
      {R"({"type": "userContactConnection", "entityConnection": )" + conn +
           R"(, "userContact": {"userContactLinkId": null, "connReqContact": "R"}})",
       3},
      {R"({"type": "userContactConnection", "entityConnection": )" + conn +
           R"(, "userContact": {"userContactLinkId": 1, "connReqContact": "R", "groupId": "x"}})",
       3},
      {R"({"type": "userContactConnection", "entityConnection": )" + conn +
           R"(, "userContact": {"userContactLinkId": 1}})",
       3},
      {R"({"type": 3, "entityConnection": )" + conn + "}", 3},
      {R"({"type": -1, "entityConnection": )" + conn + "}", 3},
      {R"({"type": "RcvDirectMsgConnection", "entityConnection": )" + conn + "}", 3},
      {R"({"type": "rcvRelayConnection", "entityConnection": )" + conn + "}", 3},
      {R"({"entityConnection": )" + conn + "}", 3},
      {R"({"type": 0, "type": 0, "entityConnection": )" + conn + "}", 3},
      {R"(["rcvDirectMsgConnection"])", 3},
      {R"("rcvDirectMsgConnection")", 3},
      {"7", 3},
      {"null", 3},
      {"{}", 3},
  };
  for (const auto& c : cases) {
    const auto entity = read_ok<ConnectionEntity>(c.input);
    EXPECT_EQ(entity.value.index(), c.kind) << c.input;
    // The fallback holds the value whole, "type" included.
    if (auto* whole = std::get_if<kit::record::Undocumented>(&entity.value)) {
      EXPECT_EQ(whole->value, kit::record::canonical(parse(c.input))) << c.input;
    }
  }
  EXPECT_EQ(outcome<ConnectionEntity>("{}"), "Undocumented(Object {})");
  EXPECT_EQ(outcome<ConnectionEntity>(R"("x")"), "Undocumented(String(\"x\"))");
}

TEST(ConnectionEntity, MembersOfTheKinds) {
  const std::string conn = object(kConnection);
  const auto direct =
      read_ok<ConnectionEntity>(R"({"extra": 1, "type": "rcvDirectMsgConnection", "another": true,)"
                                R"( "groupInfo": 2, "entityConnection": )" +
                                conn + "}");
  const auto& d = std::get<ConnectionEntity::RcvDirectMsgConnection>(direct.value);
  EXPECT_EQ(d.contact, std::nullopt);
  EXPECT_EQ(kit::record::debug(d.entity_connection), kConnectionDebug);
  // Other members, keys of the other kinds included, land in order; "type" never does.
  EXPECT_EQ(kit::record::debug(d.undocumented),
            R"(Object {"another": Bool(true), "extra": Number(1), "groupInfo": Number(2)})");
  EXPECT_EQ(kit::record::debug(direct),
            "RcvDirectMsgConnection { entity_connection: " + std::string(kConnectionDebug) +
                ", contact: None, undocumented: Object {\"another\": Bool(true), \"extra\": Number(1), "
                "\"groupInfo\": Number(2)} }");

  const auto with_contact =
      read_ok<ConnectionEntity>(R"({"type": "rcvDirectMsgConnection", "entityConnection": )" + conn +
                                R"(, "contact": )" + object(kContact) + "}");
  const auto& wc = std::get<ConnectionEntity::RcvDirectMsgConnection>(with_contact.value);
  ASSERT_TRUE(wc.contact.has_value());
  EXPECT_EQ(*wc.contact, read_ok<Contact>(object(kContact)));
  EXPECT_NE(kit::record::debug(with_contact).find(", contact: Some(Contact { contact_id: 42, "),
            std::string::npos);

  const auto address = read_ok<ConnectionEntity>(
      R"({"type": "userContactConnection", "x": 1, "entityConnection": )" + conn +
      R"(, "userContact": {"userContactLinkId": "12", "connReqContact": "R", "groupId": "", "y": 2}})");
  const auto& a = std::get<ConnectionEntity::UserContactConnection>(address.value);
  EXPECT_EQ(a.user_contact.user_contact_link_id, 12);
  EXPECT_EQ(a.user_contact.conn_req_contact, "R");
  EXPECT_EQ(a.user_contact.group_id, std::nullopt);
  // An extra member inside the address stays with the address.
  EXPECT_EQ(kit::record::debug(a.user_contact.undocumented), R"(Object {"y": Number(2)})");
  EXPECT_EQ(kit::record::debug(a.undocumented), R"(Object {"x": Number(1)})");
}

TEST(UserContact, ReadingAndDebugText) {
  const struct {
    std::string_view input;
    std::string_view result;
  } cases[] = {
      {R"({"userContactLinkId": "+7", "connReqContact": "R"})", "7 None"},
      {R"({"userContactLinkId": "-3", "connReqContact": "R", "groupId": null})", "-3 None"},
      {R"({"userContactLinkId": "007", "connReqContact": "R", "groupId": 5})", "7 Some(5)"},
      {R"({"userContactLinkId": 1, "connReqContact": "", "groupId": "5"})", "1 Some(5)"},
      {R"({"userContactLinkId": " 1", "connReqContact": "R"})", "invalid digit found in string"},
      {R"({"userContactLinkId": "+", "connReqContact": "R"})", "invalid digit found in string"},
      {R"({"userContactLinkId": 1e3, "connReqContact": "R"})",
       "data did not match any variant of untagged enum StringOrInt"},
      {R"({"userContactLinkId": 1, "connReqContact": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"userContactLinkId": 1, "connReqContact": "R", "groupId": true})",
       "data did not match any variant of untagged enum NumericOrNull"},
      {R"({"connReqContact": "R"})", "missing field `userContactLinkId`"},
      {R"({})", "missing field `userContactLinkId`"},
      {R"({"userContactLinkId": 1})", "missing field `connReqContact`"},
      {R"({"userContactLinkId": 1, "connReqContact": "R", "groupId": 1, "groupId": 2})",
       "duplicate field `groupId`"},
      {R"([1, "R"])", "invalid type: sequence, expected struct UserContact"},
  };
  for (const auto& c : cases) {
    auto result = kit::record::read_value<UserContact>(parse(c.input));
    std::string got;
    if (auto* error = std::get_if<ReadError>(&result)) {
      got = error->message;
    } else {
      const auto& u = std::get<UserContact>(result);
      got = std::to_string(u.user_contact_link_id) + " " + kit::record::debug(u.group_id);
    }
    EXPECT_EQ(got, c.result) << c.input;
  }

  const auto u = read_ok<UserContact>(R"({"userContactLinkId": 5, "connReqContact": "", "groupId": 7})");
  EXPECT_EQ(kit::record::debug(u),
            "UserContact { user_contact_link_id: 5, conn_req_contact: <scrubbed-bytes>, group_id: Some(7), "
            "undocumented: Object {} }");
  EXPECT_EQ(kit::record::debug(u, Layout::Pretty),
            "UserContact {\n"
            "    user_contact_link_id: 5,\n"
            "    conn_req_contact: <scrubbed-bytes>,\n"
            "    group_id: Some(\n"
            "        7,\n"
            "    ),\n"
            "    undocumented: Object {},\n"
            "}");
}

// ---- connection plans -----------------------------------------------------------------------

TEST(ConnectionPlan, KindsNestedPlansAndFallbacks) {
  const struct {
    std::string_view input;
    std::string_view debug;
  } cases[] = {
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "ok"}})",
       "InvitationLink { invitation_link_plan: Ok { contact_s_link_data: None, undocumented: Object {} }, "
       "undocumented: Object {} }"},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "ok", "contactSLinkData_": null}})",
       "InvitationLink { invitation_link_plan: Ok { contact_s_link_data: None, undocumented: Object {} }, "
       "undocumented: Object {} }"},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "ownLink", "extra": 1}})",
       "InvitationLink { invitation_link_plan: OwnLink, undocumented: Object {} }"},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "known"}})",
       "InvitationLink { invitation_link_plan: Undocumented(Object {\"type\": String(\"known\")}), "
       "undocumented: Object {} }"},
      {R"({"type": "invitationLink"})", "Undocumented(Object {\"type\": String(\"invitationLink\")})"},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "connecting", "contact": 1}})",
       "InvitationLink { invitation_link_plan: Connecting { contact: None, undocumented: Object "
       "{\"contact\": Number(1)} }, undocumented: Object {} }"},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "connecting", "contact_": null}})",
       "InvitationLink { invitation_link_plan: Connecting { contact: None, undocumented: Object {} }, "
       "undocumented: Object {} }"},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "connectingConfirmReconnect"}})",
       "ContactAddress { contact_address_plan: ConnectingConfirmReconnect, undocumented: Object {} }"},
      // Required members held as raw JSON are still required.
      {R"({"type": "error"})", "Undocumented(Object {\"type\": String(\"error\")})"},
      {R"({"type": "groupLink", "groupLinkPlan": {"type": "ownLink"}})",
       "GroupLink { group_link_plan: Undocumented(Object {\"type\": String(\"ownLink\")}), "
       "undocumented: Object {} }"},
      // A tag of another union is no tag here.
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "connecting"}})",
       "ContactAddress { contact_address_plan: Undocumented(Object {\"type\": String(\"connecting\")}), "
       "undocumented: Object {} }"},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": 1}})",
       "ContactAddress { contact_address_plan: OwnLink, undocumented: Object {} }"},
      {R"({"type": "groupLink", "groupLinkPlan": {"type": "connectingProhibit", "groupInfo_": null}})",
       "GroupLink { group_link_plan: ConnectingProhibit { group_info: None, undocumented: Object {} }, "
       "undocumented: Object {} }"},
      {R"({"type": "groupLink", "groupLinkPlan": {"type": "connectingConfirmReconnect", "groupInfo": 1}})",
       "GroupLink { group_link_plan: ConnectingConfirmReconnect, undocumented: Object {} }"},
      {R"({"type": "groupLink", "groupLinkPlan": {"type": "ok"}})",
       "GroupLink { group_link_plan: Ok { group_s_link_data: None, undocumented: Object {} }, undocumented: "
       "Object {} }"},
      {R"({"type": 2, "groupLinkPlan": {"type": 2}})",
       "GroupLink { group_link_plan: ConnectingConfirmReconnect, undocumented: Object {} }"},
      // A chat error that does not read stays a plan of kind Error, holding the error kept whole.
      {R"({"type": 3, "chatError": {"type": "errorStore"}})",
       "Error { chat_error: Undocumented(Object {\"type\": String(\"errorStore\")}), undocumented: Object {} }"},
      {R"({"type": "error", "chatError": {"type": "chatBroken", "x": 1}})",
       "Error { chat_error: Undocumented(Object {\"type\": String(\"chatBroken\"), \"x\": Number(1)}), "
       "undocumented: Object {} }"},
      {R"({"type": "error", "chatError": null})", "Error { chat_error: Undocumented(Null), undocumented: Object {} }"},
      {R"({"type": "error", "chatError": {"type": "errorStore", "storeError": {"type": "userNotFound"}}, "y": 2})",
       "Error { chat_error: ErrorStore { store_error: Object {\"type\": String(\"userNotFound\")}, undocumented: "
       "Object {} }, undocumented: Object {\"y\": Number(2)} }"},
      {R"({"type": "error", "chatError": 1, "chatError": 2})",
       "Undocumented(Object {\"chatError\": Number(2), \"type\": String(\"error\")})"},
      {R"({"type": 4})", "Undocumented(Object {\"type\": Number(4)})"},
      {R"({"type": -1})", "Undocumented(Object {\"type\": Number(-1)})"},
      {R"({"type": "2"})", "Undocumented(Object {\"type\": String(\"2\")})"},
      {R"({"type": 2.0, "groupLinkPlan": {"type": "ok"}})",
       "Undocumented(Object {\"groupLinkPlan\": Object {\"type\": String(\"ok\")}, \"type\": Number(2.0)})"},
      {R"({"type": "relayLink", "relayLinkPlan": {}})",
       "Undocumented(Object {\"relayLinkPlan\": Object {}, \"type\": String(\"relayLink\")})"},
      {R"(null)", "Undocumented(Null)"},
      {R"("plan")", "Undocumented(String(\"plan\"))"},
      {R"(5)", "Undocumented(Number(5))"},
      {R"(["invitationLink", {"type": "ok"}])",
       "Undocumented(Array [String(\"invitationLink\"), Object {\"type\": String(\"ok\")}])"},
      {R"({"type": "invitationLink", "invitationLinkPlan": null})",
       "InvitationLink { invitation_link_plan: Undocumented(Null), undocumented: Object {} }"},
      {R"({"type": "invitationLink", "invitationLinkPlan": ["ownLink"]})",
       "InvitationLink { invitation_link_plan: OwnLink, undocumented: Object {} }"},
      {R"({"type": "invitationLink", "invitationLinkPlan": ["ownLink", 1]})",
       "InvitationLink { invitation_link_plan: Undocumented(Array [String(\"ownLink\"), Number(1)]), "
       "undocumented: Object {} }"},
      {R"({"type": "invitationLink", "invitationLinkPlan": ["ok"]})",
       "InvitationLink { invitation_link_plan: Undocumented(Array [String(\"ok\")]), undocumented: Object {} "
       "}"},
      {R"({"type": "invitationLink", "invitationLinkPlan": []})",
       "InvitationLink { invitation_link_plan: Undocumented(Array []), undocumented: Object {} }"},
      {R"({"b": 2, "type": "invitationLink", "a": 1, "invitationLinkPlan": {"type": "ok", "d": 4, "c": 3}})",
       "InvitationLink { invitation_link_plan: Ok { contact_s_link_data: None, undocumented: Object {\"c\": "
       "Number(3), \"d\": Number(4)} }, undocumented: Object {\"a\": Number(1), \"b\": Number(2)} }"},
      // Short-link data its reader rejects: the nested plan falls back, not Ok without data.
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "ok", "contactSLinkData_": {}}})",
       "InvitationLink { invitation_link_plan: Undocumented(Object {\"contactSLinkData_\": Object {}, "
       "\"type\": String(\"ok\")}), undocumented: Object {} }"},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "ok", "contactSLinkData_": {"profile":)"
       R"( {"displayName": "d", "fullName": "f", "peerType": "robot"}}}})",
       "ContactAddress { contact_address_plan: Undocumented(Object {\"contactSLinkData_\": Object "
       "{\"profile\": Object {\"displayName\": String(\"d\"), \"fullName\": String(\"f\"), \"peerType\": "
       "String(\"robot\")}}, \"type\": String(\"ok\")}), undocumented: Object {} }"},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "ok", "contactSLinkData_": {"profile":)"
       R"( {"displayName": "d", "fullName": "f"}, "business": true}}})",
       "ContactAddress { contact_address_plan: Ok { contact_s_link_data: Some(ContactShortLinkData { "
       "profile: Profile { display_name: \"d\", full_name: \"f\", short_descr: None, image: None, "
       "contact_link: None, preferences: None, peer_type: None, undocumented: Object {} }, message: None, "
       "business: true, undocumented: Object {} }), undocumented: Object {} }, undocumented: Object {} }"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<ConnectionPlan>(c.input), c.debug) << c.input;
}

TEST(ConnectionPlan, PlansHoldingContacts) {
  const std::string contact = object(kContact);
  const std::string bad_contact = object(without(kContact, "profile"));
  const struct {
    std::string input;
    std::size_t outer;  // ConnectionPlan kind, 4 the fallback
    std::size_t inner;  // the nested plan's kind
  } cases[] = {
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "known", "contact": )" + contact + "}}",
       0, InvitationLinkPlan::kKnown},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "connecting", "contact_": )" + contact +
           "}}",
       0, InvitationLinkPlan::kConnecting},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": 3, "contact": )" + contact + "}}", 0,
       InvitationLinkPlan::kKnown},
      // A contact its reader rejects is held by the innermost union.
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "known", "contact": )" + bad_contact +
           "}}",
       0, InvitationLinkPlan::kUndocumented},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "connecting", "contact_": 5}})", 0,
       InvitationLinkPlan::kUndocumented},
      {R"({"type": "invitationLink", "invitationLinkPlan": {"type": "known", "contact": null}})", 0,
       InvitationLinkPlan::kUndocumented},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "connectingProhibit", "contact": )" +
           contact + "}}",
       1, ContactAddressPlan::kConnectingProhibit},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "known", "contact": )" + contact + "}}",
       1, ContactAddressPlan::kKnown},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": 5, "contact": )" + contact + "}}", 1,
       ContactAddressPlan::kContactViaAddress},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": "contactViaAddress"}})", 1,
       ContactAddressPlan::kUndocumented},
      {R"({"type": "contactAddress", "contactAddressPlan": {"type": 6, "contact": )" + contact + "}}", 1,
       ContactAddressPlan::kUndocumented},
      {R"({"type": "groupLink", "groupLinkPlan": {"type": "known", "groupInfo": {"groupId": 1}}})", 2,
       GroupLinkPlan::kKnown},
      {R"({"type": "groupLink", "groupLinkPlan": {"type": 5}})", 2, GroupLinkPlan::kUndocumented},
  };
  for (const auto& c : cases) {
    const auto plan = read_ok<ConnectionPlan>(c.input);
    ASSERT_EQ(plan.value.index(), c.outer) << c.input;
    std::size_t inner = 99;
    if (auto* p = std::get_if<ConnectionPlan::InvitationLink>(&plan.value))
      inner = p->invitation_link_plan.value.index();
    if (auto* p = std::get_if<ConnectionPlan::ContactAddress>(&plan.value))
      inner = p->contact_address_plan.value.index();
    if (auto* p = std::get_if<ConnectionPlan::GroupLink>(&plan.value))
      inner = p->group_link_plan.value.index();
    EXPECT_EQ(inner, c.inner) << c.input;
  }

  const auto known =
      read_ok<ConnectionPlan>(R"({"type": "contactAddress", "contactAddressPlan": {"type": "known",)"
                              R"( "x": 1, "contact": )" +
                              contact + "}}");
  const auto& k = std::get<ContactAddressPlan::Known>(
      std::get<ConnectionPlan::ContactAddress>(known.value).contact_address_plan.value);
  EXPECT_EQ(k.contact, read_ok<Contact>(contact));
  EXPECT_EQ(kit::record::debug(k.undocumented), R"(Object {"x": Number(1)})");
}

// ---- subscription status ---------------------------------------------------------------------

TEST(SubscriptionStatus, KindsAndFallback) {
  const struct {
    std::string_view input;
    std::string_view debug;
  } cases[] = {
      {R"({"type": "active"})", "Active"},
      {R"({"type": "active", "extra": 1})", "Active"},
      {R"({"type": "pending"})", "Pending"},
      {R"({"type": "noSub"})", "NoSub"},
      {R"({"type": 3})", "NoSub"},
      {R"(["pending"])", "Pending"},
      {R"({"type": "removed", "subError": "AUTH"})",
       R"(Removed { sub_error: "AUTH", undocumented: Object {} })"},
      {R"({"x": true, "type": 2, "subError": "AUTH"})",
       R"(Removed { sub_error: "AUTH", undocumented: Object {"x": Bool(true)} })"},
      {R"({"type": "removed"})", R"(Undocumented(Object {"type": String("removed")}))"},
      {R"({"type": "removed", "subError": 1})",
       R"(Undocumented(Object {"subError": Number(1), "type": String("removed")}))"},
      {R"(["removed", {"subError": "AUTH"}])",
       R"(Undocumented(Array [String("removed"), Object {"subError": String("AUTH")}]))"},
      {R"(["active", 1])", R"(Undocumented(Array [String("active"), Number(1)]))"},
      {R"({"type": 4})", R"(Undocumented(Object {"type": Number(4)}))"},
      {R"({"type": "Active"})", R"(Undocumented(Object {"type": String("Active")}))"},
      {R"({})", "Undocumented(Object {})"},
      {R"("active")", R"(Undocumented(String("active")))"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<SubscriptionStatus>(c.input), c.debug) << c.input;

  const auto removed = read_ok<SubscriptionStatus>(R"({"type": "removed", "subError": "AUTH"})");
  EXPECT_EQ(removed.value.index(), SubscriptionStatus::kRemoved);
  EXPECT_EQ(kit::record::debug(removed, Layout::Pretty),
            "Removed {\n"
            "    sub_error: \"AUTH\",\n"
            "    undocumented: Object {},\n"
            "}");
  EXPECT_EQ(kit::record::debug(read_ok<SubscriptionStatus>(R"({"type": 7})"), Layout::Pretty),
            "Undocumented(\n"
            "    Object {\n"
            "        \"type\": Number(7),\n"
            "    },\n"
            ")");
}

// ---- debug texts -----------------------------------------------------------------------------

TEST(DebugText, TextsStayOnOneLineInBothLayouts) {
  const auto c = read_ok<Connection>(object(with(kConnection, "localAlias", R"("two\nlines\t\"q\"")")));
  for (const Layout layout : {Layout::Compact, Layout::Pretty}) {
    EXPECT_NE(kit::record::debug(c, layout).find(R"(local_alias: "two\nlines\t\"q\"")"), std::string::npos);
  }
}

TEST(DebugText, PrettyConnectionNestsByFourBlanks) {
  Members m = with(kConnection, "connStatus", R"({"type": "failed", "connError": "e"})");
  m = also(m, "connectionCode", R"({"securityCode": "s", "verifiedAt": "v"})");
  const std::string text = kit::record::debug(read_ok<Connection>(object(m)), Layout::Pretty);
  for (
      const std::string_view piece : {
          "Connection {\n    conn_id: 1,\n    agent_conn_id: \"YWdlbnQ\",\n",
          "    peer_chat_v_range: VersionRange {\n        min_version: 1,\n        max_version: 3,\n"
          "        undocumented: Object {},\n    },\n",
          "    conn_status: Failed {\n        conn_error: \"e\",\n        undocumented: Object {},\n    },\n",
          "    connection_code: Some(\n        SecurityCode {\n            security_code: <scrubbed-bytes>,\n"
          "            verified_at: \"v\",\n            undocumented: Object {},\n        },\n    ),\n",
          "    created_at: \"2024-05-01T10:00:00Z\",\n    undocumented: Object {},\n}",
      }) {
    EXPECT_NE(text.find(piece), std::string::npos) << text << "\n  lacks " << piece;
  }
}

}  // namespace
}  // namespace quilloxide::api_types
