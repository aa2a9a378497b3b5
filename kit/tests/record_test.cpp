// The record engine on small records built for these tests: the reading
// rules, the fallback of unions, and the debug texts.
#include <gtest/gtest.h>

#include "kit/json/read.h"
#include "kit/record/debug.h"
#include "kit/record/read.h"
#include "kit/record/write.h"

namespace kit::record {
namespace {

enum class Peer { Human, Bot };
enum class Allowed { Always, Yes, No };

}  // namespace

template <>
struct EnumInfo<Peer> {
  static constexpr std::string_view kName = "Peer";
  static constexpr std::array<EnumCase<Peer>, 2> kCases{{{Peer::Human, "Human", "human"}, {Peer::Bot, "Bot", "bot"}}};
};

template <>
struct EnumInfo<Allowed> {
  static constexpr std::string_view kName = "Allowed";
  static constexpr std::array<EnumCase<Allowed>, 3> kCases{
      {{Allowed::Always, "Always", "always"}, {Allowed::Yes, "Yes", "yes"}, {Allowed::No, "No", "no"}}};
};

namespace {

struct Pref {
  Allowed allow{};
  std::optional<std::int32_t> ttl;
  json::Value undocumented;
  static constexpr std::string_view kName = "Pref";
  static constexpr auto fields() {
    return std::tuple{field("allow", "allow", &Pref::allow), field("ttl", "ttl", &Pref::ttl)};
  }
};

struct Sample {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> alias;
  bool active = false;
  std::optional<Peer> peer;
  std::vector<Pref> prefs;
  std::int32_t count = 0;
  std::optional<std::int64_t> via;
  std::optional<std::string> secret;
  json::Value extra;
  json::Value undocumented;
  static constexpr std::string_view kName = "Sample";
  static constexpr auto fields() {
    return std::tuple{field("id", "id", &Sample::id),
                      field("name", "name", &Sample::name),
                      field("alias", "alias", &Sample::alias),
                      field("active", "active", &Sample::active, kDefault),
                      field("peer", "peerType", &Sample::peer),
                      field("prefs", "prefs", &Sample::prefs, kDefault),
                      field("count", "count", &Sample::count, kNumOrText | kDefault),
                      field("via", "via", &Sample::via, kNumOrText),
                      field("secret", "secret", &Sample::secret, kSecret),
                      field("extra", "extra", &Sample::extra, kDefault)};
  }
};

struct CommandKind {
  std::string keyword;
  json::Value undocumented;
  static constexpr std::string_view kName = "Command";
  static constexpr auto fields() { return std::tuple{field("keyword", "keyword", &CommandKind::keyword)}; }
};

struct Command {
  std::variant<CommandKind, Unit, Undocumented> value;
  static constexpr std::string_view kName = "Command";
  static constexpr std::array<CaseName, 2> kCases{{{"Command", "command"}, {"Stop", "stop"}}};
};

struct UsersList {
  std::vector<std::string> users;
  json::Value undocumented;
  static constexpr std::string_view kName = "UsersList";
  static constexpr auto fields() { return std::tuple{field("users", "users", &UsersList::users)}; }
};

struct ListResponse {
  std::variant<std::shared_ptr<const UsersList>, std::shared_ptr<const Pref>> value;
  static constexpr std::string_view kName = "ListResponse";
  static constexpr std::array<CaseName, 2> kCases{{{"UsersList", "usersList"}, {"Pref", "pref"}}};
};

json::Value parse(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return std::move(parsed).value();
}

template <class T>
std::string error_of(std::string_view text) {
  auto result = read_value<T>(parse(text));
  if (auto* error = std::get_if<ReadError>(&result)) return error->message;
  return "<read>";
}

TEST(RecordRead, FieldsAndCatchAll) {
  auto result = read_value<Sample>(parse(
      R"({"b": 1, "name": "n", "a": [1], "id": 7, "b": {"y": 1, "x": 2}, "peerType": "bot", "via": "",)"
      R"( "count": "+42", "Name": 3, "prefs": [{"allow": "yes", "ttl": 5, "z": null}]})"));
  ASSERT_TRUE(std::holds_alternative<Sample>(result)) << std::get<ReadError>(result).message;
  const Sample& s = std::get<Sample>(result);
  EXPECT_EQ(s.id, 7);
  EXPECT_EQ(s.name, "n");
  EXPECT_EQ(s.alias, std::nullopt);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.peer, Peer::Bot);
  EXPECT_EQ(s.count, 42);
  EXPECT_EQ(s.via, std::nullopt);  // the empty text is none in the optional form
  EXPECT_TRUE(s.extra.is_null());
  ASSERT_EQ(s.prefs.size(), 1u);
  EXPECT_EQ(s.prefs[0].ttl, 5);
  // Unlisted keys in byte order; "b" keeps its last value, itself ordered.
  EXPECT_EQ(debug(s.undocumented), R"(Object {"Name": Number(3), "a": Array [Number(1)], "b": Object {"x": Number(2), "y": Number(1)}})");
  EXPECT_EQ(debug(s.prefs[0].undocumented), R"(Object {"z": Null})");
}

TEST(RecordRead, FailuresInInputOrderThenMissingInDeclarationOrder) {
  const struct {
    std::string_view input;
    std::string_view error;
  } cases[] = {
      {R"({})", "missing field `id`"},
      {R"({"name": "x"})", "missing field `id`"},
      {R"({"id": 1})", "missing field `name`"},
      {R"({"id": null, "id": 1, "name": "x"})", "invalid type: null, expected i64"},
      {R"({"alias": null, "alias": "a", "id": 1, "name": "x"})", "duplicate field `alias`"},
      {R"({"name": 5, "id": "x"})", "invalid type: integer `5`, expected a string"},
      {R"({"id": "7", "name": "x"})", "invalid type: string \"7\", expected i64"},
      {R"({"id": 9223372036854775808, "name": "x"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id": 1.5, "name": "x"})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"id": 4.0, "name": "x"})", "invalid type: floating point `4.0`, expected i64"},
      {R"({"id": 1, "name": "x", "active": "true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"id": 1, "name": "x", "active": null})", "invalid type: null, expected a boolean"},
      {R"({"id": 1, "name": "x", "prefs": {}})", "invalid type: map, expected a sequence"},
      {R"({"id": 1, "name": "x", "prefs": [{}]})", "missing field `allow`"},
      {R"({"id": 1, "name": "x", "prefs": [3]})", "invalid type: integer `3`, expected struct Pref"},
      {R"([])", "invalid type: sequence, expected struct Sample"},
      {R"(null)", "invalid type: null, expected struct Sample"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Sample>(c.input), c.error) << c.input;
}

TEST(RecordRead, NumberOrText) {
  const struct {
    std::string_view count;  // required 32-bit form
    std::string_view expected;
  } cases[] = {
      {R"(42)", "42"},
      {R"("42")", "42"},
      {R"("+42")", "42"},
      {R"("-0")", "0"},
      {R"("007")", "7"},
      {R"("-2147483648")", "-2147483648"},
      {R"("")", "cannot parse integer from empty string"},
      {R"(" 42")", "invalid digit found in string"},
      {R"("4.2")", "invalid digit found in string"},
      {R"("4e2")", "invalid digit found in string"},
      {R"("-")", "invalid digit found in string"},
      {R"("+")", "invalid digit found in string"},
      {R"("2147483648")", "number too large to fit in target type"},
      {R"("-2147483649")", "number too small to fit in target type"},
      {R"("99999999999x")", "number too large to fit in target type"},
      {R"(2147483648)", "data did not match any variant of untagged enum StringOrInt"},
      {R"(4.0)", "data did not match any variant of untagged enum StringOrInt"},
      {R"(null)", "data did not match any variant of untagged enum StringOrInt"},
  };
  for (const auto& c : cases) {
    const std::string input = std::string(R"({"id": 1, "name": "x", "count": )") + std::string(c.count) + "}";
    auto result = read_value<Sample>(parse(input));
    const std::string got = std::holds_alternative<Sample>(result)
                                ? std::to_string(std::get<Sample>(result).count)
                                : std::get<ReadError>(result).message;
    EXPECT_EQ(got, c.expected) << input;
  }
  // The optional form: null, absent and the empty text give none.
  EXPECT_EQ(error_of<Sample>(R"({"id": 1, "name": "x", "via": true})"),
            "data did not match any variant of untagged enum NumericOrNull");
  EXPECT_EQ(error_of<Sample>(R"({"id": 1, "name": "x", "via": "x"})"), "invalid digit found in string");
  auto via = read_value<Sample>(parse(R"({"id": 1, "name": "x", "via": "9223372036854775807"})"));
  EXPECT_EQ(std::get<Sample>(via).via, INT64_MAX);
}

TEST(RecordRead, EnumerationForms) {
  const struct {
    std::string_view peer;
    std::string_view expected;
  } cases[] = {
      {R"("human")", "Human"},
      {R"({"bot": null})", "Bot"},
      {R"({"bot": {}})", "Bot"},
      {R"("Bot")", "unknown variant `Bot`, expected `human` or `bot`"},
      {R"({"bot": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"robot": 1})", "unknown variant `robot`, expected `human` or `bot`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"bot": null, "human": null})", "invalid value: map, expected map with a single key"},
      {R"(1)", "invalid type: integer `1`, expected string or map"},
  };
  for (const auto& c : cases) {
    const std::string input = std::string(R"({"id": 1, "name": "x", "peerType": )") + std::string(c.peer) + "}";
    auto result = read_value<Sample>(parse(input));
    const std::string got = std::holds_alternative<Sample>(result) ? debug(std::get<Sample>(result).peer.value())
                                                                   : std::get<ReadError>(result).message;
    EXPECT_EQ(got, c.expected) << input;
  }
  EXPECT_EQ(error_of<Pref>(R"({"allow": "maybe"})"), "unknown variant `maybe`, expected one of `always`, `yes`, `no`");
}

TEST(RecordRead, UnionWithFallbackNeverFails) {
  const struct {
    std::string_view input;
    std::string_view debug;
  } cases[] = {
      {R"({"keyword": "k", "type": "command", "x": 1})", R"(Command { keyword: "k", undocumented: Object {"x": Number(1)} })"},
      {R"({"type": 0, "keyword": "k"})", R"(Command { keyword: "k", undocumented: Object {} })"},
      {R"({"type": "stop", "extra": 1})", "Stop"},
      {R"(["stop"])", "Stop"},
      {R"(["stop", 1])", R"(Undocumented(Array [String("stop"), Number(1)]))"},
      {R"(["command", {}])", R"(Undocumented(Array [String("command"), Object {}]))"},
      {R"({"type": "Command", "keyword": "k"})", R"(Undocumented(Object {"keyword": String("k"), "type": String("Command")}))"},
      {R"({"type": 2})", R"(Undocumented(Object {"type": Number(2)}))"},
      {R"({"type": -1})", R"(Undocumented(Object {"type": Number(-1)}))"},
      {R"({"type": "command"})", R"(Undocumented(Object {"type": String("command")}))"},
      {R"({"type": "stop", "type": "command"})", R"(Undocumented(Object {"type": String("command")}))"},
      {R"("hello")", R"(Undocumented(String("hello")))"},
      {R"(null)", "Undocumented(Null)"},
  };
  for (const auto& c : cases) {
    auto result = read_value<Command>(parse(c.input));
    ASSERT_TRUE(std::holds_alternative<Command>(result)) << c.input;
    EXPECT_EQ(debug(std::get<Command>(result)), c.debug) << c.input;
  }
  // The reason of the last fallback stays available for debug logs.
  (void)read_value<Command>(parse(R"({"type": "command"})"));
  EXPECT_EQ(last_fallback_reason(), "missing field `keyword`");
  (void)read_value<Command>(parse(R"({"type": "command", "keyword": 5})"));
  EXPECT_EQ(last_fallback_reason(), "invalid type: integer `5`, expected a string");
}

TEST(RecordRead, LoggedReasonsHideQuotedTexts) {
  EXPECT_EQ(scrub_quoted_texts(R"(invalid type: string "https://x/#key\"q", expected i64)"),
            "invalid type: string <scrubbed-bytes>, expected i64");
  EXPECT_EQ(scrub_quoted_texts(R"(unknown variant `x`, expected `a`)"), "unknown variant `x`, expected `a`");
  EXPECT_EQ(scrub_quoted_texts(R"(a string "1" and string "2")"), "a string <scrubbed-bytes> and string <scrubbed-bytes>");
}

TEST(RecordRead, UnionWithoutFallbackReportsWhy) {
  const struct {
    std::string_view input;
    std::string_view result;
  } cases[] = {
      {R"({"users": [], "type": "usersList"})", R"(UsersList(UsersList { users: [], undocumented: Object {} }))"},
      {R"({"type": 1, "allow": "no"})", R"(Pref(Pref { allow: No, ttl: None, undocumented: Object {} }))"},
      {R"({"users": []})", "missing field `type`"},
      {R"({"type": "usersList", "type": "usersList", "users": []})", "duplicate field `type`"},
      {R"({"type": "UsersList"})", "unknown variant `UsersList`, expected `usersList` or `pref`"},
      {R"({"type": "usersList"})", "missing field `users`"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum ListResponse"},
  };
  for (const auto& c : cases) {
    auto result = read_value<ListResponse>(parse(c.input));
    const std::string got = std::holds_alternative<ListResponse>(result) ? debug(std::get<ListResponse>(result))
                                                                         : std::get<ReadError>(result).message;
    EXPECT_EQ(got, c.result) << c.input;
  }
}

TEST(RecordDebug, CompactAndPretty) {
  auto result = read_value<Sample>(parse(
      R"({"id": -5, "name": "q\"\\\n'", "secret": "hunter2", "prefs": [{"allow": "always"}], "k": {"b": [true]}})"));
  ASSERT_TRUE(std::holds_alternative<Sample>(result)) << std::get<ReadError>(result).message;
  const Sample& s = std::get<Sample>(result);
  EXPECT_EQ(debug(s),
            "Sample { id: -5, name: \"q\\\"\\\\\\n'\", alias: None, active: false, peer: None, prefs: [Pref { allow: "
            "Always, ttl: None, undocumented: Object {} }], count: 0, via: None, secret: Some(<scrubbed-bytes>), "
            "extra: Null, undocumented: Object {\"k\": Object {\"b\": Array [Bool(true)]}} }");
  EXPECT_EQ(debug(s, Layout::Pretty),
            "Sample {\n"
            "    id: -5,\n"
            "    name: \"q\\\"\\\\\\n'\",\n"
            "    alias: None,\n"
            "    active: false,\n"
            "    peer: None,\n"
            "    prefs: [\n"
            "        Pref {\n"
            "            allow: Always,\n"
            "            ttl: None,\n"
            "            undocumented: Object {},\n"
            "        },\n"
            "    ],\n"
            "    count: 0,\n"
            "    via: None,\n"
            "    secret: Some(\n"
            "        <scrubbed-bytes>,\n"
            "    ),\n"
            "    extra: Null,\n"
            "    undocumented: Object {\n"
            "        \"k\": Object {\n"
            "            \"b\": Array [\n"
            "                Bool(true),\n"
            "            ],\n"
            "        },\n"
            "    },\n"
            "}");
  // The secret itself is in the record, never in its text.
  EXPECT_EQ(s.secret, "hunter2");
}

TEST(RecordWrite, DeclaredKeysThenCatchAllMembers) {
  auto read = read_value<Sample>(parse(
      R"({"z": [1, {"b": 2, "a": 1}], "name": "a\"b\\c\nd/\u00e9", "id": 3, "peerType": {"bot": null},)"
      R"( "prefs": [{"allow": "no", "q": true}], "extra": null, "a": 1.50})"));
  ASSERT_TRUE(std::holds_alternative<Sample>(read)) << std::get<ReadError>(read).message;
  std::string out = "/_profile 1 ";
  EXPECT_EQ(write_json(out, std::get<Sample>(read)), std::nullopt);
  // None is left out, never null; the catch-all comes last in key order.
  EXPECT_EQ(out,
            "/_profile 1 {\"id\":3,\"name\":\"a\\\"b\\\\c\\nd/\u00e9\",\"active\":false,\"peerType\":\"bot\","
            "\"prefs\":[{\"allow\":\"no\",\"q\":true}],\"count\":0,\"extra\":null,\"a\":1.50,"
            "\"z\":[1,{\"a\":1,\"b\":2}]}");
  // What was written reads back to an equal record.
  auto again = read_value<Sample>(parse(out.substr(12)));
  ASSERT_TRUE(std::holds_alternative<Sample>(again));
  EXPECT_EQ(debug(std::get<Sample>(again)), debug(std::get<Sample>(read)));
}

TEST(RecordWrite, UnionsAndTheFlattenFailure) {
  const struct {
    std::string_view input;
    std::string_view written;
  } cases[] = {
      {R"({"keyword": "k", "type": "command", "x": 1})", R"({"type":"command","keyword":"k","x":1})"},
      {R"(["stop"])", R"({"type":"stop"})"},
      {R"({"type": "other", "b": 1, "a": 2})", R"({"a":2,"b":1,"type":"other"})"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(write_json(out, std::get<Command>(read_value<Command>(parse(c.input)))), std::nullopt);
    EXPECT_EQ(out, c.written) << c.input;
  }

  Pref pref{Allowed::Yes, 86400, json::Value("text")};
  std::string out = "prefix ";
  auto failed = write_json(out, pref);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->message, "can only flatten structs and maps (got a string)");
  EXPECT_EQ(out, R"(prefix {"allow":"yes","ttl":86400)");  // what came before stays
}

TEST(RecordWrite, FloatsAsShortestText) {
  const struct {
    double value;
    std::string_view text;
  } cases[] = {{1.0, "1.0"},     {0.5, "0.5"},       {-2.25, "-2.25"}, {1e15, "1000000000000000.0"},
               {1e16, "1e16"},   {1e-5, "0.00001"},  {1e-7, "1e-7"},   {1.5e-7, "1.5e-7"},
               {123.456, "123.456"}, {0.0, "0.0"},   {1e300, "1e300"}};
  for (const auto& c : cases) EXPECT_EQ(float_json(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace kit::record
