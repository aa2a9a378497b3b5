// Users, profiles, preferences, bot commands, themes, blocking information,
// member references and delivery errors: their readers, the written form of
// profiles and preferences, and their debug texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api_types/links.h"
#include "api_types/preferences.h"
#include "api_types/profile.h"
#include "api_types/small_errors.h"
#include "api_types/themes.h"
#include "api_types/user.h"
#include "kit/json/read.h"
#include "kit/record/debug.h"
#include "kit/record/read.h"
#include "kit/record/write.h"
#include "record_cases.h"

namespace quilloxide::api_types {
namespace {

using kit::record::Layout;

using cases::outcome;
using cases::parse;
using cases::read_ok;

// Tables here hold constant texts, so a case keeps views of them.
struct Case {
  std::string_view input;
  std::string_view expected;  // the debug text of the value read, or "error: " and the message
};

template <class T>
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(outcome<T>(c.input), c.expected) << c.input;
}

template <class T>
std::string written(const T& value) {
  std::string out;
  auto error = kit::record::write_json(out, value);
  EXPECT_FALSE(error.has_value()) << error->message;
  return out;
}

// A JSON object text from `base` with `changes` applied: a change replaces the
// member of the same key, drops it when its value is empty, or is appended.
using Members = std::vector<std::pair<std::string, std::string>>;
std::string object_text(Members base, const Members& changes = {}) {
  for (const auto& [key, value] : changes) {
    auto it = std::find_if(base.begin(), base.end(), [&](const auto& m) { return m.first == key; });
    if (it == base.end())
      base.emplace_back(key, value);
    else if (value.empty())
      base.erase(it);
    else
      it->second = value;
  }
  std::string out = "{";
  for (const auto& [key, value] : base) {
    if (out.size() > 1) out += ", ";
    out += "\"" + key + "\": " + value;
  }
  return out + "}";
}

constexpr std::string_view kEmptyPreferences =
    "Preferences { timed_messages: None, full_delete: None, reactions: None, voice: None, files: None, "
    "calls: None, sessions: None, commands: None, undocumented: Object {} }";
constexpr std::string_view kProfileAB =
    "Profile { display_name: \"a\", full_name: \"b\", short_descr: None, image: None, contact_link: None, "
    "preferences: None, peer_type: None, undocumented: Object {} }";

// ---- feature preferences --------------------------------------------------------

TEST(FeaturePreferences, PreferencesReadEveryMemberOptional) {
  const Preferences empty = read_ok<Preferences>("{}");
  EXPECT_EQ(kit::record::debug(empty), kEmptyPreferences);
  EXPECT_EQ(written(empty), "{}");

  expect_cases<Preferences>({
      {R"({"timedMessages": null, "voice": null, "commands": null})", kEmptyPreferences},
      {R"({"timedMessages": {}})", "error: missing field `allow`"},
      {R"({"voice": {"allow": "Yes"}})",
       "error: unknown variant `Yes`, expected one of `always`, `yes`, `no`"},
      {R"({"calls": {"allow": "yes", "allow": "yes"}})", "error: duplicate field `allow`"},
      {R"({"files": {"allow": 1}})", "error: invalid type: integer `1`, expected string or map"},
      {R"({"sessions": {"allow": {"no": {}}}, "commands": []})",
       "Preferences { timed_messages: None, full_delete: None, reactions: None, voice: None, files: None, "
       "calls: None, sessions: Some(SimplePreference { allow: No, undocumented: Object {} }), commands: "
       "Some([]), "
       "undocumented: Object {} }"},
      {R"({"commands": {}})", "error: invalid type: map, expected a sequence"},
      {R"({"reactions": "yes"})", "error: invalid type: string \"yes\", expected struct SimplePreference"},
      {R"(null)", "error: invalid type: null, expected struct Preferences"},
      {R"([])", "error: invalid type: sequence, expected struct Preferences"},
  });
}

TEST(FeaturePreferences, TimeToLiveIsNumberOrText) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {R"("")", "None"},
      {R"(null)", "None"},
      {R"("86400")", "Some(86400)"},
      {R"(86400)", "Some(86400)"},
      {R"("+7")", "Some(7)"},
      {R"("-2147483648")", "Some(-2147483648)"},
      {R"(" 5")", "error: invalid digit found in string"},
      {R"("2147483648")", "error: number too large to fit in target type"},
      {R"(2147483648)", "error: data did not match any variant of untagged enum NumericOrNull"},
      {R"(1.5)", "error: data did not match any variant of untagged enum NumericOrNull"},
      {R"(true)", "error: data did not match any variant of untagged enum NumericOrNull"},
  };
  for (const auto& [ttl, expected] : cases) {
    const std::string input = std::string(R"({"allow": "yes", "ttl": )") + std::string(ttl) + "}";
    auto result = kit::record::read_value<TimedMessagesPreference>(parse(input));
    const std::string got = std::holds_alternative<TimedMessagesPreference>(result)
                                ? kit::record::debug(std::get<TimedMessagesPreference>(result).ttl)
                                : "error: " + std::get<kit::record::ReadError>(result).message;
    EXPECT_EQ(got, expected) << input;
  }
  // Whatever form it came in, the time to live is written back as a number after "allow".
  EXPECT_EQ(written(read_ok<TimedMessagesPreference>(R"({"ttl": "86400", "allow": "yes"})")),
            R"({"allow":"yes","ttl":86400})");
  EXPECT_EQ(written(read_ok<TimedMessagesPreference>(R"({"allow": "no", "ttl": ""})")), R"({"allow":"no"})");
  EXPECT_EQ(written(read_ok<TimedMessagesPreference>(R"({"allow": "no", "ttl": -5})")),
            R"({"allow":"no","ttl":-5})");
}

TEST(FeaturePreferences, CatchAllIsWrittenAfterTheDeclaredMembers) {
  const auto pref = read_ok<SimplePreference>(R"({"x": [1, {"b": 2, "a": 1}], "allow": "always", "a": "b"})");
  EXPECT_EQ(written(pref), R"({"allow":"always","a":"b","x":[1,{"a":1,"b":2}]})");
  EXPECT_EQ(read_ok<SimplePreference>(written(pref)), pref);

  // A preference the program builds holds null there, which adds nothing.
  EXPECT_EQ(written(SimplePreference{FeatureAllowed::Yes, {}}), R"({"allow":"yes"})");
}

TEST(FeaturePreferences, PerSideFlagsAndGroupPreferences) {
  expect_cases<PrefEnabled>({
      {"{}", "PrefEnabled { for_user: false, for_contact: false, undocumented: Object {} }"},
      {R"({"forContact": true, "x": 1})",
       "PrefEnabled { for_user: false, for_contact: true, undocumented: Object {\"x\": Number(1)} }"},
      {R"({"forUser": null})", "error: invalid type: null, expected a boolean"},
  });
  expect_cases<RoleGroupPreference>({
      {R"({"enable": "on", "role": null})",
       "RoleGroupPreference { enable: On, role: None, undocumented: Object {} }"},
      {R"({"role": "observer", "enable": {"off": null}})",
       "RoleGroupPreference { enable: Off, role: Some(Observer), undocumented: Object {} }"},
      {R"({"role": "admin"})", "error: missing field `enable`"},
      {R"({"enable": {"on": null, "off": null}})",
       "error: invalid value: map, expected map with a single key"},
      {R"({"enable": 1})", "error: invalid type: integer `1`, expected string or map"},
      {R"({"enable": "on", "role": "king"})",
       "error: unknown variant `king`, expected one of `observer`, `author`, `member`, `moderator`, `admin`, "
       "`owner`"},
  });
  expect_cases<TimedMessagesGroupPreference>({
      {R"({"enable": {"on": {}}, "ttl": "3600"})",
       "TimedMessagesGroupPreference { enable: On, ttl: Some(3600), undocumented: Object {} }"},
      {R"({"ttl": 1})", "error: missing field `enable`"},
  });
}

// ---- bot commands ----------------------------------------------------------------

TEST(BotCommands, EntriesThatAreNotCommandsOrMenusAreKeptWhole) {
  expect_cases<ChatBotCommand>({
      {R"({"type": "command", "keyword": "start", "label": "Start"})",
       R"(Command { keyword: "start", label: "Start", params: None, undocumented: Object {} })"},
      {R"({"keyword": "k", "label": "L", "params": "<n>", "type": "command"})",
       R"(Command { keyword: "k", label: "L", params: Some("<n>"), undocumented: Object {} })"},
      {R"({"type": "command", "keyword": "k", "label": "L", "params": null})",
       R"(Command { keyword: "k", label: "L", params: None, undocumented: Object {} })"},
      // "commands" is no member of a command; "type" never lands in the catch-all.
      {R"({"type": "command", "zz": true, "keyword": "k", "label": "L", "commands": 1})",
       R"(Command { keyword: "k", label: "L", params: None, undocumented: Object {"commands": Number(1), )"
       R"("zz": Bool(true)} })"},
      {R"({"type": 1, "label": "M", "commands": []})",
       R"(Menu { label: "M", commands: [], undocumented: Object {} })"},
      // Inside a menu each entry is read on its own: a malformed one does not fail the menu.
      {R"({"type": "menu", "label": "M", "commands": [{"type": "menu", "label": "N", "commands": [7]}, )"
       R"("x"]})",
       R"(Menu { label: "M", commands: [Menu { label: "N", commands: [Undocumented(Number(7))], )"
       R"(undocumented: Object {} }, Undocumented(String("x"))], undocumented: Object {} })"},
      {R"({"type": "menu", "label": "M", "commands": null})",
       R"(Undocumented(Object {"commands": Null, "label": String("M"), "type": String("menu")}))"},
      {R"({"type": "menu", "label": "M", "commands": {}})",
       R"(Undocumented(Object {"commands": Object {}, "label": String("M"), "type": String("menu")}))"},
      {R"({"type": "menu", "label": "M"})",
       R"(Undocumented(Object {"label": String("M"), "type": String("menu")}))"},
      {R"({"type": "menu", "commands": []})",
       R"(Undocumented(Object {"commands": Array [], "type": String("menu")}))"},
      {R"({"type": "Command", "keyword": "k", "label": "L"})",
       R"(Undocumented(Object {"keyword": String("k"), "label": String("L"), "type": String("Command")}))"},
      {R"({"keyword": "k", "label": "L"})",
       R"(Undocumented(Object {"keyword": String("k"), "label": String("L")}))"},
      {R"({"type": "command", "label": "L"})",
       R"(Undocumented(Object {"label": String("L"), "type": String("command")}))"},
      {R"({"type": "command", "keyword": "k", "label": 5})",
       R"(Undocumented(Object {"keyword": String("k"), "label": Number(5), "type": String("command")}))"},
      {R"({"type": "command", "keyword": "k", "label": "L", "params": {}})",
       R"(Undocumented(Object {"keyword": String("k"), "label": String("L"), "params": Object {}, )"
       R"("type": String("command")}))"},
      // A repeated key: the held object keeps its later value.
      {R"({"type": "command", "keyword": "a", "keyword": "b", "label": "L"})",
       R"(Undocumented(Object {"keyword": String("b"), "label": String("L"), "type": String("command")}))"},
      {R"({"type": "menu", "type": "command", "keyword": "k", "label": "L"})",
       R"(Undocumented(Object {"keyword": String("k"), "label": String("L"), "type": String("command")}))"},
      {R"({"type": null, "label": "L", "commands": []})",
       R"(Undocumented(Object {"commands": Array [], "label": String("L"), "type": Null}))"},
      {R"(["command", "k", "L"])", R"(Undocumented(Array [String("command"), String("k"), String("L")]))"},
      {R"(null)", "Undocumented(Null)"},
      {R"("start")", R"(Undocumented(String("start")))"},
      {R"(3)", "Undocumented(Number(3))"},
      {R"(false)", "Undocumented(Bool(false))"},
  });
}

TEST(BotCommands, ListsAreWrittenBackUnchanged) {
  const auto prefs =
      read_ok<Preferences>(R"({"commands": [)"
                           R"({"z": 1, "type": "menu", "label": "Main", "a": 2, "commands": [)"
                           R"({"params": "<name>", "label": "Start", "keyword": "start", "type": "command"},)"
                           R"({"type": "Command", "keyword": "x"}]},)"
                           R"({"b": 1, "a": [2]},)"
                           R"({"keyword": "help", "type": "command", "label": "Help", "commands": 5}]})");
  ASSERT_TRUE(prefs.commands.has_value());
  ASSERT_EQ(prefs.commands->size(), 3u);
  EXPECT_EQ(prefs.commands->at(0).value.index(), ChatBotCommand::kMenu);
  EXPECT_EQ(prefs.commands->at(1).value.index(), ChatBotCommand::kUndocumented);
  EXPECT_EQ(prefs.commands->at(2).value.index(), ChatBotCommand::kCommand);

  const std::string text = written(prefs);
  EXPECT_EQ(text, R"({"commands":[)"
                  R"({"type":"menu","label":"Main","commands":[)"
                  R"({"type":"command","keyword":"start","label":"Start","params":"<name>"},)"
                  R"({"keyword":"x","type":"Command"}],"a":2,"z":1},)"
                  R"({"a":[2],"b":1},)"
                  R"({"type":"command","keyword":"help","label":"Help","commands":5}]})");
  EXPECT_EQ(read_ok<Preferences>(text), prefs);

  // An empty menu writes its empty list.
  EXPECT_EQ(written(read_ok<ChatBotCommand>(R"({"type": "menu", "label": "M", "commands": []})")),
            R"({"type":"menu","label":"M","commands":[]})");
}

TEST(BotCommands, CatchAllThatIsNoObjectFailsTheWrite) {
  ChatBotCommand::Command command{"k", "L", std::nullopt, kit::json::Value("text")};
  ChatBotCommand menu{ChatBotCommand::Menu{"M", {ChatBotCommand{command}}, {}}};
  std::string out;
  const auto error = kit::record::write_json(out, menu);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "can only flatten structs and maps (got a string)");
  EXPECT_EQ(out, R"({"type":"menu","label":"M","commands":[{"type":"command","keyword":"k","label":"L")");
}

// ---- profiles --------------------------------------------------------------------

TEST(ProfileRecord, Reading) {
  expect_cases<Profile>({
      {R"({"displayName": "a", "fullName": "b"})", kProfileAB},
      {R"({"fullName": "b", "shortDescr": null, "image": null, "displayName": "a", "contactLink": null,)"
       R"( "preferences": null, "peerType": null})",
       kProfileAB},
      {R"({"displayName": "a", "fullName": "b", "peerType": {"bot": {}}, "preferences": {}, )"
       R"("image": "data:,x"})",
       std::string(
           "Profile { display_name: \"a\", full_name: \"b\", short_descr: None, image: Some(\"data:,x\"), "
           "contact_link: None, preferences: Some(") +
           std::string(kEmptyPreferences) + "), peer_type: Some(Bot), undocumented: Object {} }"},
      {R"({})", "error: missing field `displayName`"},
      {R"({"fullName": "b"})", "error: missing field `displayName`"},
      {R"({"displayName": "a"})", "error: missing field `fullName`"},
      {R"({"displayName": null, "fullName": "b"})", "error: invalid type: null, expected a string"},
      {R"({"displayName": "a", "fullName": "b", "shortDescr": 5})",
       "error: invalid type: integer `5`, expected a string"},
      {R"({"displayName": "a", "fullName": "b", "shortDescr": null, "shortDescr": "s"})",
       "error: duplicate field `shortDescr`"},
      {R"({"displayName": "a", "fullName": "b", "peerType": "Bot"})",
       "error: unknown variant `Bot`, expected `human` or `bot`"},
      {R"({"displayName": "a", "fullName": "b", "peerType": "Human"})",
       "error: unknown variant `Human`, expected `human` or `bot`"},
      {R"({"displayName": "a", "fullName": "b", "peerType": 1})",
       "error: invalid type: integer `1`, expected string or map"},
      {R"({"displayName": "a", "fullName": "b", "preferences": {"voice": {}}})",
       "error: missing field `allow`"},
      {R"({"displayName": "a", "fullName": "b", "k": 1, "k": 2, "DisplayName": "c"})",
       "Profile { display_name: \"a\", full_name: \"b\", short_descr: None, image: None, contact_link: None, "
       "preferences: None, peer_type: None, undocumented: Object {\"DisplayName\": String(\"c\"), \"k\": "
       "Number(2)} }"},
      {R"("a")", "error: invalid type: string \"a\", expected struct Profile"},
  });
}

TEST(ProfileRecord, WrittenForm) {
  const std::vector<Case> cases = {
      {R"({"displayName": "a", "fullName": "b"})", R"({"displayName":"a","fullName":"b"})"},
      {R"({"displayName": "a", "fullName": "b", "shortDescr": null, "peerType": null})",
       R"({"displayName":"a","fullName":"b"})"},
      {R"({"displayName": "a", "fullName": "b", "profileId": 7, "localAlias": "c"})",
       R"({"displayName":"a","fullName":"b","localAlias":"c","profileId":7})"},
      {R"({"displayName": "a", "fullName": "b", "preferences": {}})",
       R"({"displayName":"a","fullName":"b","preferences":{}})"},
      // Keys in their fixed order, whatever the input's; the catch-alls last at each level.
      {R"({"peerType": "bot", "zeta": 1, "preferences": {"commands": [{"label": "Help", "keyword": "help",)"
       R"( "type": "command"}], "x": null, "calls": {"allow": "no"}, "timedMessages": {"ttl": "600",)"
       R"( "allow": "yes", "b": 2}}, "contactLink": "https://l/x", "image": "data:image/png;base64,AA==",)"
       R"( "shortDescr": "s", "fullName": "F", "displayName": "D", "alpha": [true]})",
       R"({"displayName":"D","fullName":"F","shortDescr":"s","image":"data:image/png;base64,AA==",)"
       R"("contactLink":"https://l/x","preferences":{"timedMessages":{"allow":"yes","ttl":600,"b":2},)"
       R"("calls":{"allow":"no"},"commands":[{"type":"command","keyword":"help","label":"Help"}],"x":null},)"
       R"("peerType":"bot","alpha":[true],"zeta":1})"},
      // Quotes, backslashes and line breaks escaped; other letters as they are.
      {R"({"displayName": "q\"\\\nä", "fullName": "\u00e9"})",
       "{\"displayName\":\"q\\\"\\\\\\nä\",\"fullName\":\"é\"}"},
  };
  for (const Case& c : cases) {
    const Profile profile = read_ok<Profile>(c.input);
    std::string out = "/_profile 1 ";
    const auto error = profile.serialize(out);
    EXPECT_FALSE(error.has_value()) << c.input;
    EXPECT_EQ(out, "/_profile 1 " + std::string(c.expected)) << c.input;
    EXPECT_EQ(read_ok<Profile>(std::string_view(out).substr(12)), profile) << c.input;
  }
}

TEST(ProfileRecord, CatchAllThatIsNoObjectFailsTheWriteAndKeepsThePartialText) {
  Profile profile{"a",          "b",          std::nullopt,        std::nullopt,
                  std::nullopt, std::nullopt, ChatPeerType::Human, kit::json::Value("text")};
  std::string out = "/_profile 1 ";
  auto error = profile.serialize(out);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "can only flatten structs and maps (got a string)");
  EXPECT_EQ(out, R"(/_profile 1 {"displayName":"a","fullName":"b","peerType":"human")");

  // The same inside the preferences: the write stops there.
  profile.undocumented = kit::json::Value();
  profile.preferences = Preferences{};
  profile.preferences->voice = SimplePreference{FeatureAllowed::No, {}};
  profile.preferences->undocumented = kit::json::Value(std::int64_t{5});
  out.clear();
  error = profile.serialize(out);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "can only flatten structs and maps (got an integer)");
  EXPECT_EQ(out, R"({"displayName":"a","fullName":"b","preferences":{"voice":{"allow":"no"})");

  // A program-built profile (null catch-alls) writes nothing for them.
  profile.preferences->undocumented = kit::json::Value();
  EXPECT_EQ(written(profile), R"({"displayName":"a","fullName":"b","preferences":{"voice":{"allow":"no"}},)"
                              R"("peerType":"human"})");
}

TEST(ProfileRecord, CopyIsDeep) {
  const Profile original = read_ok<Profile>(
      R"({"displayName": "a", "fullName": "b", "x": {"y": 1}, "preferences": {"voice": {"allow": "yes", )"
      R"("v": 1},)"
      R"( "commands": [{"type": "menu", "label": "M", "commands": [{"type": "command", "keyword": "k",)"
      R"( "label": "L"}]}]}})");
  const std::string before = kit::record::debug(original);
  Profile copy = original;
  EXPECT_EQ(kit::record::debug(copy), before);

  copy.undocumented.as_object().push_back({"added", kit::json::Value(true)});
  copy.preferences->voice->allow = FeatureAllowed::No;
  copy.preferences->voice->undocumented.as_object().clear();
  auto& menu = std::get<ChatBotCommand::Menu>(copy.preferences->commands->at(0).value);
  std::get<ChatBotCommand::Command>(menu.commands.at(0).value).keyword = "changed";
  EXPECT_EQ(kit::record::debug(original), before);
  EXPECT_NE(kit::record::debug(copy), before);
}

TEST(LocalProfileRecord, Reading) {
  const auto with_id = [](std::string_view id) {
    return std::string(R"({"profileId": )") + std::string(id) +
           R"(, "displayName": "a", "fullName": "b", "localAlias": "c"})";
  };
  const std::vector<std::pair<std::string_view, std::string_view>> ids = {
      {"5", "5"},
      {R"("5")", "5"},
      {R"("+5")", "5"},
      {R"("-5")", "-5"},
      {"9223372036854775807", "9223372036854775807"},
      {R"("9223372036854775807")", "9223372036854775807"},
      {R"("-9223372036854775808")", "-9223372036854775808"},
      {R"("9223372036854775808")", "error: number too large to fit in target type"},
      {"9223372036854775808", "error: data did not match any variant of untagged enum StringOrInt"},
      {"-9223372036854775809", "error: data did not match any variant of untagged enum StringOrInt"},
      {R"("5.0")", "error: invalid digit found in string"},
      {R"(" 5")", "error: invalid digit found in string"},
      {R"("+")", "error: invalid digit found in string"},
      {R"("5a")", "error: invalid digit found in string"},
      {R"("")", "error: cannot parse integer from empty string"},
      {"5.0", "error: data did not match any variant of untagged enum StringOrInt"},
      {"null", "error: data did not match any variant of untagged enum StringOrInt"},
  };
  for (const auto& [id, expected] : ids) {
    auto result = kit::record::read_value<LocalProfile>(parse(with_id(id)));
    const std::string got = std::holds_alternative<LocalProfile>(result)
                                ? std::to_string(std::get<LocalProfile>(result).profile_id)
                                : "error: " + std::get<kit::record::ReadError>(result).message;
    EXPECT_EQ(got, expected) << id;
  }

  expect_cases<LocalProfile>({
      {R"({"profileId": 5, "displayName": "A", "fullName": "", "localAlias": "", "peerType": "human"})",
       "LocalProfile { profile_id: 5, display_name: \"A\", full_name: \"\", short_descr: None, image: None, "
       "contact_link: None, preferences: None, peer_type: Some(Human), local_alias: \"\", undocumented: "
       "Object {} }"},
      {R"({"localAlias": "c", "fullName": "b"})", "error: missing field `profileId`"},
      {R"({"profileId": 1, "displayName": "a", "fullName": "b"})", "error: missing field `localAlias`"},
      {R"({"profileId": 1, "displayName": "a", "fullName": "b", "localAlias": null})",
       "error: invalid type: null, expected a string"},
      {R"({"profileId": 1, "profileId": 1, "displayName": "a", "fullName": "b", "localAlias": ""})",
       "error: duplicate field `profileId`"},
      {R"({"profileId": 1, "image": null, "image": null, "displayName": "a", "fullName": "b", )"
       R"("localAlias": ""})",
       "error: duplicate field `image`"},
      // A nested profile is no member of a stored profile.
      {R"({"profileId": 1, "displayName": "a", "fullName": "b", "localAlias": "", )"
       R"("profile": {"displayName": "x"}})",
       "LocalProfile { profile_id: 1, display_name: \"a\", full_name: \"b\", short_descr: None, image: None, "
       "contact_link: None, preferences: None, peer_type: None, local_alias: \"\", "
       "undocumented: Object {\"profile\": Object {\"displayName\": String(\"x\")}} }"},
      {R"(null)", "error: invalid type: null, expected struct LocalProfile"},
  });
}

// ---- contact user preferences -------------------------------------------------------

constexpr std::string_view kFeature =
    R"({"enabled": {"forUser": true}, "userPreference": {"type": "user", "preference": {"allow": "yes"}},)"
    R"( "contactPreference": {"allow": "no"}})";
constexpr std::string_view kFeatureDebug =
    "ContactUserPreference { enabled: PrefEnabled { for_user: true, for_contact: false, undocumented: Object "
    "{} }, "
    "user_preference: User { preference: SimplePreference { allow: Yes, undocumented: Object {} }, "
    "undocumented: Object {} }, contact_preference: SimplePreference { allow: No, undocumented: Object {} }, "
    "undocumented: Object {} }";

Members merged_members() {
  Members members;
  for (const char* key :
       {"timedMessages", "fullDelete", "reactions", "voice", "files", "calls", "sessions"}) {
    members.emplace_back(key, std::string(kFeature));
  }
  return members;
}

TEST(ContactUserPreferencesRecord, Reading) {
  const auto merged = read_ok<ContactUserPreferences>(object_text(merged_members()));
  EXPECT_EQ(kit::record::debug(merged.sessions), kFeatureDebug);
  EXPECT_EQ(merged.commands, std::nullopt);
  EXPECT_EQ(kit::record::debug(merged.undocumented), "Object {}");

  const std::vector<std::pair<Members, std::string_view>> cases = {
      {{{"sessions", ""}}, "error: missing field `sessions`"},
      {{{"voice", ""}, {"timedMessages", ""}}, "error: missing field `timedMessages`"},
      {{{"commands", "null"}}, "commands: None"},
      {{{"commands", R"([{"type": "command", "keyword": "k", "label": "L"}, 1])"}},
       R"(commands: Some([Command { keyword: "k", label: "L", params: None, undocumented: Object {} }, )"
       R"(Undocumented(Number(1))]))"},
      {{{"commands", "{}"}}, "error: invalid type: map, expected a sequence"},
      {{{"extra", "[1]"}}, "undocumented: Object {\"extra\": Array [Number(1)]} }"},
      {{{"voice", R"("yes")"}}, "error: invalid type: string \"yes\", expected struct ContactUserPreference"},
      // The timed-messages preferences are simple ones: their time to live stays in their catch-all.
      {{{"timedMessages",
         R"({"enabled": {}, "userPreference": {"type": "contact", "preference": {"allow": "yes", )"
         R"("ttl": 60}},)"
         R"( "contactPreference": {"allow": "always", "ttl": "x"}})"}},
       "ContactUserPreferences { timed_messages: ContactUserPreference { enabled: PrefEnabled { for_user: "
       "false, "
       "for_contact: false, undocumented: Object {} }, user_preference: Contact { preference: "
       "SimplePreference { "
       "allow: Yes, undocumented: Object {\"ttl\": Number(60)} }, undocumented: Object {} }, "
       "contact_preference: "
       "SimplePreference { allow: Always, undocumented: Object {\"ttl\": String(\"x\")} }, undocumented: "
       "Object {} }, "},
      {{{"calls",
         R"({"enabled": {}, "enabled": {}, "userPreference": null, "contactPreference": {"allow": "no"}})"}},
       "error: duplicate field `enabled`"},
      {{{"calls", R"({"enabled": {}, "contactPreference": {"allow": "no"}})"}},
       "error: missing field `userPreference`"},
      // A bad allowance fails the contact's preference, while the user's side keeps it whole.
      {{{"calls",
         R"({"enabled": {}, "userPreference": {"allow": "maybe"}, "contactPreference": {"allow": "no"}})"}},
       R"(user_preference: Undocumented(Object {"allow": String("maybe")}))"},
      {{{"calls", R"({"enabled": {}, "userPreference": null, "contactPreference": {"allow": "maybe"}})"}},
       "error: unknown variant `maybe`, expected one of `always`, `yes`, `no`"},
  };
  for (const auto& [changes, expected] : cases) {
    const std::string input = object_text(merged_members(), changes);
    const std::string got = outcome<ContactUserPreferences>(input);
    if (expected.starts_with("error: "))
      EXPECT_EQ(got, expected) << input;
    else
      EXPECT_NE(got.find(expected), std::string::npos) << input << "\n" << got;
  }
  EXPECT_EQ(outcome<ContactUserPreferences>("null"),
            "error: invalid type: null, expected struct ContactUserPreferences");
}

TEST(ContactUserPreferencesRecord, UserSideNeverFails) {
  expect_cases<ContactUserPref>({
      {R"({"type": "contact", "preference": {"allow": "yes"}})",
       "Contact { preference: SimplePreference { allow: Yes, undocumented: Object {} }, undocumented: Object "
       "{} }"},
      {R"({"preference": {"allow": "yes"}, "type": "contact"})",
       "Contact { preference: SimplePreference { allow: Yes, undocumented: Object {} }, undocumented: Object "
       "{} }"},
      {R"({"type": "user", "note": [1], "preference": {"allow": "no"}})",
       "User { preference: SimplePreference { allow: No, undocumented: Object {} }, "
       "undocumented: Object {\"note\": Array [Number(1)]} }"},
      {R"({"type": 0, "preference": {"allow": "always"}})",
       "Contact { preference: SimplePreference { allow: Always, undocumented: Object {} }, undocumented: "
       "Object {} }"},
      {R"({"type": "Contact", "preference": {"allow": "yes"}})",
       R"(Undocumented(Object {"preference": Object {"allow": String("yes")}, "type": String("Contact")}))"},
      {R"({"type": "group", "preference": {"allow": "yes"}})",
       R"(Undocumented(Object {"preference": Object {"allow": String("yes")}, "type": String("group")}))"},
      {R"({"preference": {"allow": "yes"}})",
       R"(Undocumented(Object {"preference": Object {"allow": String("yes")}}))"},
      {R"({"type": "user", "type": "user", "preference": {"allow": "yes"}})",
       R"(Undocumented(Object {"preference": Object {"allow": String("yes")}, "type": String("user")}))"},
      {R"({"type": "user"})", R"(Undocumented(Object {"type": String("user")}))"},
      {R"({"type": "user", "preference": {"allow": "yes"}, "preference": {"allow": "no"}})",
       R"(Undocumented(Object {"preference": Object {"allow": String("no")}, "type": String("user")}))"},
      {R"(null)", "Undocumented(Null)"},
      {R"("user")", R"(Undocumented(String("user")))"},
      {R"(2)", "Undocumented(Number(2))"},
      {R"(["user"])", R"(Undocumented(Array [String("user")]))"},
  });
}

// ---- themes ------------------------------------------------------------------------

constexpr std::string_view kNoColors =
    "UIColors { accent: None, accent_variant: None, secondary: None, secondary_variant: None, background: "
    "None, "
    "menus: None, title: None, accent_variant_2: None, sent_message: None, sent_reply: None, "
    "received_message: None, "
    "received_reply: None, undocumented: Object {} }";

TEST(ThemeRecords, OverridesAndTheirErrors) {
  expect_cases<UIThemeEntityOverrides>({
      {"{}", "UIThemeEntityOverrides { light: None, dark: None, undocumented: Object {} }"},
      {R"({"light": null, "dark": {"mode": "dark", "colors": {}}})",
       std::string("UIThemeEntityOverrides { light: None, dark: Some(UIThemeEntityOverride { mode: Dark, "
                   "wallpaper: None, "
                   "colors: ") +
           std::string(kNoColors) + ", undocumented: Object {} }), undocumented: Object {} }"},
      {R"({"dark": {"mode": "dark"}})", "error: missing field `colors`"},
      {R"({"dark": {"colors": {}}})", "error: missing field `mode`"},
      {R"({"dark": {}})", "error: missing field `mode`"},
      {R"({"light": {"mode": "Light", "colors": {}}})",
       "error: unknown variant `Light`, expected `light` or `dark`"},
      {R"({"light": {"mode": null, "colors": {}}})", "error: invalid type: null, expected string or map"},
      {R"({"light": {"mode": {"light": null}, "colors": null}})",
       "error: invalid type: null, expected struct UIColors"},
      {R"({"light": {"mode": "light", "colors": {}, "wallpaper": 1}})",
       "error: invalid type: integer `1`, expected struct ChatWallpaper"},
      {R"({"light": []})", "error: invalid type: sequence, expected struct UIThemeEntityOverride"},
      {R"(true)", "error: invalid type: boolean `true`, expected struct UIThemeEntityOverrides"},
  });
}

TEST(ThemeRecords, WallpaperAndColors) {
  expect_cases<ChatWallpaper>({
      {"{}",
       "ChatWallpaper { preset: None, image_file: None, background: None, tint: None, scale_type: None, "
       "scale: None, undocumented: Object {} }"},
      {R"({"preset": "cats", "imageFile": "w.jpg", "background": "#000000", "tint": "#ffffff80", )"
       R"("scaleType": "fit",)"
       R"( "scale": "1.25"})",
       "ChatWallpaper { preset: Some(\"cats\"), image_file: Some(\"w.jpg\"), background: Some(\"#000000\"), "
       "tint: Some(\"#ffffff80\"), scale_type: Some(Fit), scale: Some(1.25), undocumented: Object {} }"},
      {R"({"scaleType": "stretch"})",
       "error: unknown variant `stretch`, expected one of `fill`, `fit`, `repeat`"},
      {R"({"tint": 5})", "error: invalid type: integer `5`, expected a string"},
  });

  const std::vector<std::pair<std::string_view, std::string_view>> scales = {
      {R"("")", "None"},
      {"null", "None"},
      {R"("1.25")", "Some(1.25)"},
      {"2", "Some(2.0)"},
      {"1", "Some(1.0)"},
      {"0.5", "Some(0.5)"},
      {"0.00001", "Some(1e-5)"},
      {R"("-3e2")", "Some(-300.0)"},
      {R"("+.5")", "Some(0.5)"},
      {R"("5.")", "Some(5.0)"},
      {R"("inf")", "Some(inf)"},
      {R"("-Infinity")", "Some(-inf)"},
      {R"("NaN")", "Some(NaN)"},
      {R"("1e400")", "Some(inf)"},
      {R"("-1e-400")", "Some(-0.0)"},
      {R"("abc")", "error: invalid float literal"},
      {R"(" 1")", "error: invalid float literal"},
      {R"("1e")", "error: invalid float literal"},
      {R"(".")", "error: invalid float literal"},
      {R"("+-1")", "error: invalid float literal"},
      {"\"nan(1)\"", "error: invalid float literal"},
      {"true", "error: data did not match any variant of untagged enum NumericOrNull"},
      {"[1]", "error: data did not match any variant of untagged enum NumericOrNull"},
  };
  for (const auto& [scale, expected] : scales) {
    const std::string input = std::string(R"({"scale": )") + std::string(scale) + "}";
    auto result = kit::record::read_value<ChatWallpaper>(parse(input));
    const std::string got = std::holds_alternative<ChatWallpaper>(result)
                                ? kit::record::debug(std::get<ChatWallpaper>(result).scale)
                                : "error: " + std::get<kit::record::ReadError>(result).message;
    EXPECT_EQ(got, expected) << input;
  }

  expect_cases<UIColors>({
      {R"({"accent": "#ff00aa", "receivedReply": "x", "shade": [1, "a"]})",
       "UIColors { accent: Some(\"#ff00aa\"), accent_variant: None, secondary: None, secondary_variant: "
       "None, "
       "background: None, menus: None, title: None, accent_variant_2: None, sent_message: None, sent_reply: "
       "None, "
       "received_message: None, received_reply: Some(\"x\"), "
       "undocumented: Object {\"shade\": Array [Number(1), String(\"a\")]} }"},
      {R"({"accent": "#fff", "accent": "#000"})", "error: duplicate field `accent`"},
      {R"({"accentVariant2": 16711680})", "error: invalid type: integer `16711680`, expected a string"},
  });
}

TEST(ThemeRecords, EnumerationNames) {
  // Every tag reads to its case, which prints under its name; letter case counts.
  const std::vector<Case> colors = {
      {R"("black")", "Black"},
      {R"("red")", "Red"},
      {R"("green")", "Green"},
      {R"("yellow")", "Yellow"},
      {R"("blue")", "Blue"},
      {R"("magenta")", "Magenta"},
      {R"("cyan")", "Cyan"},
      {R"({"white": {}})", "White"},
      {R"("Red")",
       "error: unknown variant `Red`, expected one of `black`, `red`, `green`, `yellow`, `blue`, `magenta`, "
       "`cyan`, "
       "`white`"},
  };
  expect_cases<Color>(colors);
  expect_cases<UIColorMode>({{R"("light")", "Light"}, {R"("dark")", "Dark"}});
  expect_cases<ChatWallpaperScale>({{R"("fill")", "Fill"}, {R"("fit")", "Fit"}, {R"("repeat")", "Repeat"}});
  expect_cases<ChatPeerType>({{R"("human")", "Human"}, {R"("bot")", "Bot"}});
  expect_cases<GroupFeatureEnabled>({{R"("on")", "On"}, {R"("off")", "Off"}});
  expect_cases<FeatureAllowed>({{R"("always")", "Always"}, {R"("yes")", "Yes"}, {R"("no")", "No"}});
  expect_cases<GroupMemberRole>({{R"("observer")", "Observer"},
                                 {R"("author")", "Author"},
                                 {R"("member")", "Member"},
                                 {R"("moderator")", "Moderator"},
                                 {R"("admin")", "Admin"},
                                 {R"("owner")", "Owner"}});
  expect_cases<BlockingReason>({{R"("spam")", "Spam"}, {R"("content")", "Content"}});
}

// ---- users -----------------------------------------------------------------------

constexpr std::string_view kFullPreferences =
    R"({"timedMessages": {"allow": "yes", "ttl": 86400}, "fullDelete": {"allow": "no"},)"
    R"( "reactions": {"allow": "always"}, "voice": {"allow": "yes"}, "files": {"allow": "always"},)"
    R"( "calls": {"allow": "yes"}, "sessions": {"allow": "no"}, "commands": []})";

Members user_members() {
  return {{"userId", "1"},
          {"agentUserId", R"("2")"},
          {"userContactId", "3"},
          {"localDisplayName", R"("bot")"},
          {"profile", R"({"profileId": 4, "displayName": "bot", "fullName": "", "localAlias": ""})"},
          {"fullPreferences", std::string(kFullPreferences)},
          {"activeOrder", "5"}};
}

TEST(UserRecord, MinimalUserAndItsDebugText) {
  const User user =
      read_ok<User>(object_text(user_members(), {{"viewPwdHash", R"({"hash": "h4sh", "salt": "s4lt"})"}}));
  EXPECT_EQ(
      kit::record::debug(user),
      "User { user_id: 1, agent_user_id: 2, user_contact_id: 3, local_display_name: \"bot\", "
      "profile: LocalProfile { profile_id: 4, display_name: \"bot\", full_name: \"\", short_descr: None, "
      "image: None, contact_link: None, preferences: None, peer_type: None, local_alias: \"\", "
      "undocumented: Object {} }, "
      "full_preferences: FullPreferences { timed_messages: TimedMessagesPreference { allow: Yes, "
      "ttl: Some(86400), undocumented: Object {} }, full_delete: SimplePreference { allow: No, "
      "undocumented: Object {} }, reactions: SimplePreference { allow: Always, undocumented: Object {} }, "
      "voice: SimplePreference { allow: Yes, undocumented: Object {} }, files: SimplePreference { "
      "allow: Always, undocumented: Object {} }, calls: SimplePreference { allow: Yes, undocumented: Object "
      "{} "
      "}, sessions: SimplePreference { allow: No, undocumented: Object {} }, commands: [], "
      "undocumented: Object {} }, active_user: false, active_order: 5, "
      "view_pwd_hash: Some(UserPwdHash { hash: <scrubbed-bytes>, salt: <scrubbed-bytes>, "
      "undocumented: Object {} }), show_ntfs: false, send_rcpts_contacts: false, "
      "send_rcpts_small_groups: false, auto_accept_member_contacts: false, "
      "user_member_profile_updated_at: None, ui_themes: None, undocumented: Object {} }");
  // The hash and salt are in the record, never in any of its texts.
  EXPECT_EQ(user.view_pwd_hash->hash, "h4sh");
  EXPECT_EQ(user.view_pwd_hash->salt, "s4lt");
  const std::string pretty = kit::record::debug(user, Layout::Pretty);
  EXPECT_EQ(pretty.find("h4sh"), std::string::npos);
  EXPECT_EQ(pretty.find("s4lt"), std::string::npos);
  EXPECT_NE(pretty.find("    view_pwd_hash: Some(\n"
                        "        UserPwdHash {\n"
                        "            hash: <scrubbed-bytes>,\n"
                        "            salt: <scrubbed-bytes>,\n"
                        "            undocumented: Object {},\n"
                        "        },\n"
                        "    ),\n"),
            std::string::npos)
      << pretty;

  const User plain = read_ok<User>(object_text(user_members()));
  EXPECT_EQ(plain.view_pwd_hash, std::nullopt);
  EXPECT_NE(kit::record::debug(plain).find("view_pwd_hash: None, show_ntfs: false"), std::string::npos);
}

TEST(UserRecord, PrettyThemesSpanLines) {
  const User user = read_ok<User>(object_text(
      user_members(), {{"uiThemes", R"({"dark": {"mode": "dark", "colors": {"menus": "#111"}}, "x": 1})"},
                       {"activeUser", "true"}}));
  const std::string pretty = kit::record::debug(user, Layout::Pretty);
  EXPECT_NE(pretty.find("\n    active_user: true,\n"), std::string::npos) << pretty;
  EXPECT_NE(pretty.find("\n    ui_themes: Some(\n"
                        "        UIThemeEntityOverrides {\n"
                        "            light: None,\n"
                        "            dark: Some(\n"
                        "                UIThemeEntityOverride {\n"
                        "                    mode: Dark,\n"
                        "                    wallpaper: None,\n"
                        "                    colors: UIColors {\n"
                        "                        accent: None,\n"),
            std::string::npos)
      << pretty;
  EXPECT_NE(pretty.find("                        menus: Some(\n"
                        "                            \"#111\",\n"
                        "                        ),\n"),
            std::string::npos)
      << pretty;
  const std::string_view tail =
      "            undocumented: Object {\n"
      "                \"x\": Number(1),\n"
      "            },\n"
      "        },\n"
      "    ),\n"
      "    undocumented: Object {},\n"
      "}";
  EXPECT_TRUE(pretty.ends_with(tail)) << pretty;
}

TEST(UserRecord, ReadingRules) {
  const std::vector<std::pair<Members, std::string_view>> cases = {
      {{{"userId", R"("17")"}}, "user_id: 17,"},
      {{{"userId", R"("+5")"}}, "user_id: 5,"},
      {{{"userId", R"(" 17")"}}, "error: invalid digit found in string"},
      {{{"userId", R"("")"}}, "error: cannot parse integer from empty string"},
      {{{"userId", "17.0"}}, "error: data did not match any variant of untagged enum StringOrInt"},
      {{{"userContactId", "null"}}, "error: data did not match any variant of untagged enum StringOrInt"},
      {{{"activeOrder", "9223372036854775807"}}, "active_order: 9223372036854775807,"},
      {{{"activeOrder", "9223372036854775808"}},
       "error: data did not match any variant of untagged enum StringOrInt"},
      {{{"activeUser", "null"}}, "error: invalid type: null, expected a boolean"},
      {{{"showNtfs", R"("true")"}}, "error: invalid type: string \"true\", expected a boolean"},
      {{{"sendRcptsContacts", "true"}, {"autoAcceptMemberContacts", "true"}},
       "show_ntfs: false, send_rcpts_contacts: true, send_rcpts_small_groups: false, "
       "auto_accept_member_contacts: true,"},
      {{{"viewPwdHash", "null"}, {"uiThemes", "null"}, {"userMemberProfileUpdatedAt", "null"}},
       "view_pwd_hash: None,"},
      {{{"userMemberProfileUpdatedAt", R"("2024-01-01T00:00:00Z")"}},
       "user_member_profile_updated_at: Some(\"2024-01-01T00:00:00Z\"),"},
      {{{"viewPwdHash", R"({"hash": "h"})"}}, "error: missing field `salt`"},
      {{{"viewPwdHash", R"({"salt": "s", "hash": 1})"}},
       "error: invalid type: integer `1`, expected a string"},
      {{{"profile", ""}, {"activeOrder", ""}}, "error: missing field `profile`"},
      {{{"userId", ""}, {"localDisplayName", ""}}, "error: missing field `userId`"},
      {{{"localDisplayName", "null"}}, "error: invalid type: null, expected a string"},
      {{{"profile", R"({"profileId": 4, "displayName": "bot", "fullName": ""})"}},
       "error: missing field `localAlias`"},
      {{{"uiThemes", R"({"light": {"mode": "light"}})"}}, "error: missing field `colors`"},
      // Unknown keys stay with the record they stand in.
      {{{"zz", "1"}, {"viewPwdHash", R"({"hash": "h", "salt": "s", "algo": "x"})"}},
       "undocumented: Object {\"algo\": String(\"x\")} }), show_ntfs"},
      {{{"zz", "1"}}, "ui_themes: None, undocumented: Object {\"zz\": Number(1)} }"},
  };
  for (const auto& [changes, expected] : cases) {
    const std::string input = object_text(user_members(), changes);
    const std::string got = outcome<User>(input);
    if (expected.starts_with("error: "))
      EXPECT_EQ(got, expected) << input;
    else
      EXPECT_NE(got.find(expected), std::string::npos) << input << "\n" << got;
  }
  const std::string twice = "{\"userId\": 9, " + object_text(user_members()).substr(1);
  EXPECT_EQ(outcome<User>(twice), "error: duplicate field `userId`");
  EXPECT_EQ(outcome<User>("[]"), "error: invalid type: sequence, expected struct User");
}

TEST(UserRecord, FullPreferencesRequireEveryKey) {
  Members full;
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, const char*>>{{"timedMessages", R"({"allow": "yes"})"},
                                                        {"fullDelete", R"({"allow": "no"})"},
                                                        {"reactions", R"({"allow": "yes"})"},
                                                        {"voice", R"({"allow": "yes"})"},
                                                        {"files", R"({"allow": "yes"})"},
                                                        {"calls", R"({"allow": "yes"})"},
                                                        {"sessions", R"({"allow": "yes"})"},
                                                        {"commands", "[]"}}) {
    full.emplace_back(key, value);
  }
  const std::vector<std::pair<Members, std::string_view>> cases = {
      {{}, "commands: [], undocumented: Object {} }"},
      {{{"commands", ""}}, "error: missing field `commands`"},
      {{{"commands", "null"}}, "error: invalid type: null, expected a sequence"},
      {{{"voice", ""}, {"calls", ""}}, "error: missing field `voice`"},
      {{{"timedMessages", "null"}}, "error: invalid type: null, expected struct TimedMessagesPreference"},
      {{{"files", "null"}}, "error: invalid type: null, expected struct SimplePreference"},
      {{{"commands", R"([{"type": "menu"}])"}, {"y", "null"}},
       "commands: [Undocumented(Object {\"type\": String(\"menu\")})], undocumented: Object {\"y\": Null} }"},
  };
  for (const auto& [changes, expected] : cases) {
    const std::string input = object_text(full, changes);
    const std::string got = outcome<FullPreferences>(input);
    if (expected.starts_with("error: "))
      EXPECT_EQ(got, expected) << input;
    else
      EXPECT_NE(got.find(expected), std::string::npos) << input << "\n" << got;
  }
}

TEST(NoteFolderRecord, Reading) {
  expect_cases<NoteFolder>({
      {R"({"noteFolderId": "7", "userId": 1, "createdAt": "a", "updatedAt": "b", "chatTs": "c"})",
       "NoteFolder { note_folder_id: 7, user_id: 1, created_at: \"a\", updated_at: \"b\", chat_ts: \"c\", "
       "favorite: false, unread: false, undocumented: Object {} }"},
      {R"({"noteFolderId": 7, "userId": 1, "createdAt": "a", "updatedAt": "b", "chatTs": "c", )"
       R"("unread": true,)"
       R"( "favorite": true, "name": "n"})",
       "NoteFolder { note_folder_id: 7, user_id: 1, created_at: \"a\", updated_at: \"b\", chat_ts: \"c\", "
       "favorite: true, unread: true, undocumented: Object {\"name\": String(\"n\")} }"},
      {R"({})", "error: missing field `noteFolderId`"},
      {R"({"noteFolderId": 7, "userId": 1, "createdAt": "a", "chatTs": "c"})",
       "error: missing field `updatedAt`"},
      {R"({"noteFolderId": 1.5})", "error: data did not match any variant of untagged enum StringOrInt"},
      {R"({"favorite": null})", "error: invalid type: null, expected a boolean"},
      {R"({"createdAt": null})", "error: invalid type: null, expected a string"},
  });
}

// ---- blocking information ------------------------------------------------------------

TEST(BlockingInfoRecord, Reading) {
  constexpr std::string_view kSpam = "BlockingInfo { reason: Spam, notice: None, undocumented: Object {} }";
  constexpr std::string_view kContent =
      "BlockingInfo { reason: Content, notice: None, undocumented: Object {} }";
  expect_cases<BlockingInfo>({
      {R"({"reason": "spam"})", kSpam},
      {R"({"reason": {"content": null}})", kContent},
      {R"({"reason": {"content": {}}, "notice": null})", kContent},
      {R"({"reason": {"content": 1}})", "error: invalid type: integer `1`, expected unit"},
      {R"({"reason": {}})", "error: invalid value: map, expected map with a single key"},
      {R"({"reason": "Spam"})", "error: unknown variant `Spam`, expected `spam` or `content`"},
      {R"({"reason": null})", "error: invalid type: null, expected string or map"},
      {R"({"reason": 1})", "error: invalid type: integer `1`, expected string or map"},
      {R"({"notice": {}})", "error: missing field `reason`"},
      {R"({"reason": "spam", "reason": "spam"})", "error: duplicate field `reason`"},
      {R"({"notice": null, "reason": "spam", "notice": {}})", "error: duplicate field `notice`"},
      {R"({"notice": {}, "reason": "spam"})",
       "BlockingInfo { reason: Spam, notice: Some(ClientNotice { ttl: None, undocumented: Object {} }), "
       "undocumented: Object {} }"},
      // An extra member stays in the record where it stands.
      {R"({"reason": "spam", "notice": {"ttl": "60", "text": "t"}, "url": "u"})",
       "BlockingInfo { reason: Spam, notice: Some(ClientNotice { ttl: Some(60), "
       "undocumented: Object {\"text\": String(\"t\")} }), undocumented: Object {\"url\": String(\"u\")} }"},
      {R"([])", "error: invalid type: sequence, expected struct BlockingInfo"},
  });

  const std::vector<std::pair<std::string_view, std::string_view>> ttls = {
      {"60", "Some(60)"},
      {R"("60")", "Some(60)"},
      {R"("+60")", "Some(60)"},
      {R"("-0")", "Some(0)"},
      {R"("")", "None"},
      {"null", "None"},
      {R"("9223372036854775807")", "Some(9223372036854775807)"},
      {R"(" 60")", "error: invalid digit found in string"},
      {R"("-")", "error: invalid digit found in string"},
      {R"("-9223372036854775809")", "error: number too small to fit in target type"},
      {"1.5", "error: data did not match any variant of untagged enum NumericOrNull"},
      {"true", "error: data did not match any variant of untagged enum NumericOrNull"},
      {"9223372036854775808", "error: data did not match any variant of untagged enum NumericOrNull"},
      {"{}", "error: data did not match any variant of untagged enum NumericOrNull"},
  };
  for (const auto& [ttl, expected] : ttls) {
    const std::string input =
        std::string(R"({"reason": "spam", "notice": {"ttl": )") + std::string(ttl) + "}}";
    auto result = kit::record::read_value<BlockingInfo>(parse(input));
    const std::string got = std::holds_alternative<BlockingInfo>(result)
                                ? kit::record::debug(std::get<BlockingInfo>(result).notice->ttl)
                                : "error: " + std::get<kit::record::ReadError>(result).message;
    EXPECT_EQ(got, expected) << input;
  }
  EXPECT_EQ(outcome<ClientNotice>(R"({"ttl": 1, "ttl": 2})"), "error: duplicate field `ttl`");
  EXPECT_EQ(outcome<ClientNotice>("[1]"), "error: invalid type: sequence, expected struct ClientNotice");
}

// ---- member references and short link data -----------------------------------------------

TEST(LinkRecords, MemberReferenceAndShortLinkData) {
  const std::string ref_ab = "GroupMemberRef { group_member_id: 12, profile: " + std::string(kProfileAB) +
                             ", undocumented: Object {} }";
  expect_cases<GroupMemberRef>({
      {R"({"groupMemberId": "12", "profile": {"displayName": "a", "fullName": "b"}})", ref_ab},
      {R"({"profile": {"displayName": "a", "fullName": "b"}, "groupMemberId": 12})", ref_ab},
      {R"({"groupMemberId": "12", "profile": {"displayName": "a", "fullName": "b"}, "memberId": "bWVt"})",
       "GroupMemberRef { group_member_id: 12, profile: " + std::string(kProfileAB) +
           ", undocumented: Object {\"memberId\": String(\"bWVt\")} }"},
      {R"({})", "error: missing field `groupMemberId`"},
      {R"({"profile": {"displayName": "a", "fullName": "b"}})", "error: missing field `groupMemberId`"},
      {R"({"groupMemberId": 1})", "error: missing field `profile`"},
      {R"({"groupMemberId": null, "profile": {}})",
       "error: data did not match any variant of untagged enum StringOrInt"},
      {R"({"groupMemberId": 1.5})", "error: data did not match any variant of untagged enum StringOrInt"},
      {R"({"groupMemberId": "1.5"})", "error: invalid digit found in string"},
      {R"({"groupMemberId": 1, "groupMemberId": 1})", "error: duplicate field `groupMemberId`"},
      {R"({"groupMemberId": 1, "profile": {"displayName": "a"}})", "error: missing field `fullName`"},
      {R"("12")", "error: invalid type: string \"12\", expected struct GroupMemberRef"},
  });

  const std::string data_ab = "ContactShortLinkData { profile: " + std::string(kProfileAB) +
                              ", message: None, business: false, undocumented: Object {} }";
  expect_cases<ContactShortLinkData>({
      {R"({"profile": {"displayName": "a", "fullName": "b"}})", data_ab},
      {R"({"profile": {"displayName": "a", "fullName": "b"}, "message": null})", data_ab},
      {R"({"business": true, "profile": {"displayName": "a", "fullName": "b"}, "message": {"type": "text",)"
       R"( "text": "hi"}, "memberId": 1})",
       "ContactShortLinkData { profile: " + std::string(kProfileAB) +
           ", message: Some(Object {\"text\": String(\"hi\"), \"type\": String(\"text\")}), business: true, "
           "undocumented: Object {\"memberId\": Number(1)} }"},
      {R"({"profile": {"displayName": "a", "fullName": "b"}, "business": null})",
       "error: invalid type: null, expected a boolean"},
      {R"({"message": {}, "business": false})", "error: missing field `profile`"},
      {R"({"profile": {"displayName": "a", "fullName": "b", "peerType": "robot"}})",
       "error: unknown variant `robot`, expected `human` or `bot`"},
      {R"({"profile": null})", "error: invalid type: null, expected struct Profile"},
      {R"(null)", "error: invalid type: null, expected struct ContactShortLinkData"},
  });
}

// ---- delivery errors ------------------------------------------------------------------

TEST(DeliveryErrors, FileErrors) {
  expect_cases<errors::FileError>({
      {R"({"type": "auth"})", "Auth"},
      {R"({"extra": 1, "type": "auth"})", "Auth"},
      {R"({"type": "noFile"})", "NoFile"},
      {R"({"type": "blocked", "server": "xftp://s", "blockInfo": {"reason": "spam"}})",
       "Blocked { server: \"xftp://s\", block_info: BlockingInfo { reason: Spam, notice: None, "
       "undocumented: Object {} }, undocumented: Object {} }"},
      {R"({"type": 1, "blockInfo": {"reason": "content"}, "server": "s", "note": "n"})",
       "Blocked { server: \"s\", block_info: BlockingInfo { reason: Content, notice: None, "
       "undocumented: Object {} }, undocumented: Object {\"note\": String(\"n\")} }"},
      {R"({"type": "blocked", "blockInfo": {"reason": "spam"}})",
       R"(Undocumented(Object {"blockInfo": Object {"reason": String("spam")}, "type": String("blocked")}))"},
      {R"({"type": "blocked", "server": null, "blockInfo": {"reason": "spam"}})",
       R"(Undocumented(Object {"blockInfo": Object {"reason": String("spam")}, "server": Null, )"
       R"("type": String("blocked")}))"},
      {R"({"type": "blocked", "server": "s", "blockInfo": {"reason": "ads"}})",
       R"(Undocumented(Object {"blockInfo": Object {"reason": String("ads")}, "server": String("s"), )"
       R"("type": String("blocked")}))"},
      {R"({"type": "relay", "srvError": {"type": "host"}})",
       "Relay { srv_error: Host, undocumented: Object {} }"},
      {R"({"type": "relay", "srvError": null})",
       "Relay { srv_error: Undocumented(Null), undocumented: Object {} }"},
      {R"({"type": "relay", "srvError": {"type": "nope"}})",
       R"(Relay { srv_error: Undocumented(Object {"type": String("nope")}), undocumented: Object {} })"},
      {R"({"type": "relay"})", R"(Undocumented(Object {"type": String("relay")}))"},
      {R"({"type": "relay", "srvError": {"type": "host"}, "srvError": {"type": "host"}})",
       R"(Undocumented(Object {"srvError": Object {"type": String("host")}, "type": String("relay")}))"},
      {R"({"type": "other", "fileError": "disk full"})",
       "Other { file_error: \"disk full\", undocumented: Object {} }"},
      {R"({"type": "other", "fileError": 5})",
       R"(Undocumented(Object {"fileError": Number(5), "type": String("other")}))"},
      {R"({"type": "Auth"})", R"(Undocumented(Object {"type": String("Auth")}))"},
      {R"({"type": 9})", R"(Undocumented(Object {"type": Number(9)}))"},
      {R"({"type": 1.0})", R"(Undocumented(Object {"type": Number(1.0)}))"},
      {R"({"type": "auth", "type": "noFile"})", R"(Undocumented(Object {"type": String("noFile")}))"},
      {R"(["noFile"])", "NoFile"},
      {R"(["noFile", 1])", R"(Undocumented(Array [String("noFile"), Number(1)]))"},
      {R"(["other"])", R"(Undocumented(Array [String("other")]))"},
      {R"([])", "Undocumented(Array [])"},
      {R"("auth")", R"(Undocumented(String("auth")))"},
      {R"(5)", "Undocumented(Number(5))"},
      {R"(true)", "Undocumented(Bool(true))"},
      {R"(null)", "Undocumented(Null)"},
  });
}

TEST(DeliveryErrors, SendAndServerErrors) {
  expect_cases<errors::SndError>({
      {R"({"type": "auth"})", "Auth"},
      {R"({"type": 1, "x": 1})", "Quota"},
      {R"({"type": "expired"})", "Expired"},
      {R"({"type": "relay", "srvError": {"type": "version"}})",
       "Relay { srv_error: Version, undocumented: Object {} }"},
      {R"({"type": "proxy", "srvError": {"type": "host"}})",
       R"(Undocumented(Object {"srvError": Object {"type": String("host")}, "type": String("proxy")}))"},
      {R"({"type": "proxy", "proxyServer": "smp://p", "srvError": {"type": "host"}})",
       "Proxy { proxy_server: \"smp://p\", srv_error: Host, undocumented: Object {} }"},
      {R"({"srvError": {"type": "other", "srvError": "e"}, "proxyServer": "smp://p", "type": "proxyRelay"})",
       "ProxyRelay { proxy_server: \"smp://p\", srv_error: Other { srv_error: \"e\", undocumented: Object {} "
       "}, "
       "undocumented: Object {} }"},
      {R"({"type": "other", "sndError": "x"})", "Other { snd_error: \"x\", undocumented: Object {} }"},
      {R"({"type": 7})", R"(Undocumented(Object {"type": Number(7)}))"},
      {R"(["quota"])", "Quota"},
      {R"({"type": "Quota"})", R"(Undocumented(Object {"type": String("Quota")}))"},
  });
  expect_cases<errors::SrvError>({
      {R"({"type": "host"})", "Host"},
      {R"({"type": 1})", "Version"},
      {R"({"type": "other", "srvError": "e", "extra": [1]})",
       "Other { srv_error: \"e\", undocumented: Object {\"extra\": Array [Number(1)]} }"},
      {R"({"type": "other"})", R"(Undocumented(Object {"type": String("other")}))"},
      {R"({"type": -1})", R"(Undocumented(Object {"type": Number(-1)}))"},
      {R"("host")", R"(Undocumented(String("host")))"},
  });
  const auto relay = read_ok<errors::SndError>(R"({"type": "relay", "srvError": {"type": "host"}})");
  ASSERT_EQ(relay.value.index(), errors::SndError::kRelay);
  EXPECT_EQ(std::get<errors::SndError::Relay>(relay.value).srv_error.value.index(), errors::SrvError::kHost);
}

// ---- debug texts ---------------------------------------------------------------------

TEST(DebugTexts, FormsOfValues) {
  EXPECT_EQ(outcome<TimedMessagesPreference>(R"({"allow": "yes", "ttl": 86400})"),
            "TimedMessagesPreference { allow: Yes, ttl: Some(86400), undocumented: Object {} }");
  EXPECT_EQ(outcome<SimplePreference>(R"({"allow": "no", "x": 1, "a": "b"})"),
            R"(SimplePreference { allow: No, undocumented: Object {"a": String("b"), "x": Number(1)} })");
  EXPECT_EQ(outcome<SimplePreference>(R"({"allow": "yes"})", Layout::Pretty),
            "SimplePreference {\n    allow: Yes,\n    undocumented: Object {},\n}");
  EXPECT_EQ(outcome<SimplePreference>(R"({"allow": "yes", "k": null})"),
            R"(SimplePreference { allow: Yes, undocumented: Object {"k": Null} })");
  EXPECT_EQ(
      outcome<ChatBotCommand>(R"({"type": "menu", "label": "M", "commands": [)"
                              R"({"type": "command", "keyword": "a", "label": "A"},)"
                              R"({"type": "command", "keyword": "b", "label": "B", "params": "p"}]})"),
      R"(Menu { label: "M", commands: [Command { keyword: "a", label: "A", params: None, )"
      R"(undocumented: Object {} }, )"
      R"(Command { keyword: "b", label: "B", params: Some("p"), undocumented: Object {} }], )"
      R"(undocumented: Object {} })");
  // Texts: quote, backslash and control characters escaped; a single quote as it is.
  constexpr std::string_view kEscaped = R"(Profile { display_name: "q\"\\\n\t'", full_name: "\u{1}", )";
  EXPECT_EQ(
      outcome<Profile>(R"({"displayName": "q\"\\\n\t'", "fullName": "\u0001"})").substr(0, kEscaped.size()),
      kEscaped);
  EXPECT_EQ(outcome<ChatBotCommand>(R"({"z": {"b": [], "a": {}}, "type": 5})", Layout::Pretty),
            "Undocumented(\n"
            "    Object {\n"
            "        \"type\": Number(5),\n"
            "        \"z\": Object {\n"
            "            \"a\": Object {},\n"
            "            \"b\": Array [],\n"
            "        },\n"
            "    },\n"
            ")");
}

}  // namespace
}  // namespace quilloxide::api_types
