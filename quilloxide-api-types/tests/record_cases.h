// Helpers for tables of reading cases: a JSON text in, the debug text of the
// value read or the reading error out; JSON objects built from member lists
// so that a case can change one member of a valid fixture; and the fixtures
// that several record families need (a user, a contact, a contact request, a
// pending connection).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/json/read.h"
#include "kit/record/debug.h"
#include "kit/record/read.h"

namespace quilloxide::api_types::cases {

using kit::record::Layout;

inline kit::json::Value parse(std::string_view text) {
  auto parsed = kit::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error().text());
  if (!parsed.ok()) return {};
  return std::move(parsed).value();
}

// The debug text of the value read from `text`, or "error: " and the reading error.
template <class T>
std::string outcome(std::string_view text, Layout layout = Layout::Compact) {
  auto result = kit::record::read_value<T>(parse(text));
  if (auto* error = std::get_if<kit::record::ReadError>(&result)) return "error: " + error->message;
  return kit::record::debug(std::get<T>(result), layout);
}

// The value read from `text`; fails the test when it does not read.
template <class T>
T read_ok(std::string_view text) {
  auto result = kit::record::read_value<T>(parse(text));
  if (auto* error = std::get_if<kit::record::ReadError>(&result)) {
    ADD_FAILURE() << text << "\n  -> " << error->message;
    return T{};
  }
  return std::get<T>(std::move(result));
}

// A case whose whole outcome is known: a debug text, or "error: " and the message.
struct Case {
  std::string input;
  std::string expected;
};

template <class T>
void expect_cases(const std::vector<Case>& table) {
  for (const Case& c : table) EXPECT_EQ(outcome<T>(c.input), c.expected) << c.input;
}

// A case that reads, with a piece of its debug text that shows the member in
// question together with a neighbour, so that its position is checked too.
struct Shows {
  std::string input;
  std::string piece;
};

template <class T>
void expect_shows(const std::vector<Shows>& table) {
  for (const Shows& c : table) {
    const std::string got = outcome<T>(c.input);
    EXPECT_NE(got.find(c.piece), std::string::npos) << c.input << "\n  -> " << got << "\n  lacks " << c.piece;
  }
}

// ---- objects from member lists ----------------------------------------------------------

using Members = std::vector<std::pair<std::string, std::string>>;

inline std::string object(const Members& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ", ";
    out += "\"" + key + "\": " + value;
  }
  return out + "}";
}

// `members` with the member `key` set to `value` (replaced in place, or appended).
inline Members with(Members members, const std::string& key, const std::string& value) {
  for (auto& member : members) {
    if (member.first == key) {
      member.second = value;
      return members;
    }
  }
  members.emplace_back(key, value);
  return members;
}

inline Members without(Members members, const std::string& key) {
  std::erase_if(members, [&](const auto& member) { return member.first == key; });
  return members;
}

// `members` with one more member, even when the key is already there.
inline Members also(Members members, const std::string& key, const std::string& value) {
  members.emplace_back(key, value);
  return members;
}

// ---- fixtures --------------------------------------------------------------------------

inline const std::string kUser =
    R"({"userId": 1, "agentUserId": "2", "userContactId": 3, "localDisplayName": "bot",)"
    R"( "profile": {"profileId": 4, "displayName": "bot", "fullName": "", "localAlias": ""},)"
    R"( "fullPreferences": {"timedMessages": {"allow": "yes"}, "fullDelete": {"allow": "no"},)"
    R"( "reactions": {"allow": "yes"}, "voice": {"allow": "yes"}, "files": {"allow": "yes"},)"
    R"( "calls": {"allow": "yes"}, "sessions": {"allow": "no"}, "commands": []}, "activeOrder": 5})";

inline std::string merged_preferences() {
  const std::string feature =
      R"({"enabled": {"forUser": true}, "userPreference": {"type": "user", "preference": {"allow": "yes"}},)"
      R"( "contactPreference": {"allow": "no"}})";
  Members features;
  for (const char* key : {"timedMessages", "fullDelete", "reactions", "voice", "files", "calls", "sessions"}) {
    features.emplace_back(key, feature);
  }
  return object(features);
}

// The required members of a contact.
inline const Members kContact = {
    {"contactId", "42"},
    {"localDisplayName", R"("alice")"},
    {"profile", R"({"profileId": 7, "displayName": "alice", "fullName": "Alice", "localAlias": ""})"},
    {"contactStatus", R"("active")"},
    {"chatSettings", R"({"enableNtfs": "all"})"},
    {"userPreferences", "{}"},
    {"mergedPreferences", merged_preferences()},
    {"createdAt", R"("2024-05-01T10:00:00Z")"},
    {"updatedAt", R"("2024-05-02T10:00:00Z")"},
    {"chatTags", "[]"},
};

// The required members of a contact request.
inline const Members kRequest = {
    {"contactRequestId", "3"},
    {"agentInvitationId", R"("aW52")"},
    {"cReqChatVRange", R"({"minVersion": 1, "maxVersion": 2})"},
    {"localDisplayName", R"("bob")"},
    {"profileId", "9"},
    {"profile", R"({"displayName": "bob", "fullName": ""})"},
    {"createdAt", R"("c")"},
    {"updatedAt", R"("u")"},
};

// The required members of a pending contact connection.
inline const Members kPending = {
    {"pccConnId", "15"},
    {"pccAgentConnId", R"("cGNj")"},
    {"pccConnStatus", R"({"type": "new"})"},
    {"localAlias", R"("")"},
    {"createdAt", R"("2024-05-01T10:00:00Z")"},
    {"updatedAt", R"("2024-05-01T10:00:01Z")"},
};

inline constexpr std::string_view kPendingDebug =
    "PendingContactConnection { pcc_conn_id: 15, pcc_agent_conn_id: \"cGNj\", pcc_conn_status: New, "
    "via_contact_uri: false, via_user_contact_link: None, group_link_id: None, custom_user_profile_id: None, "
    "conn_link_inv: None, local_alias: \"\", created_at: \"2024-05-01T10:00:00Z\", updated_at: "
    "\"2024-05-01T10:00:01Z\", undocumented: Object {} }";

}  // namespace quilloxide::api_types::cases
