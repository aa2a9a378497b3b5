#include "Quillnet/Messaging/Encoding/String.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/json/read.h"
#include "kit/json/value.h"

namespace {

using namespace Quillnet::Messaging::Encoding::String;
using Quillnet::Messaging::Encoding::NonEmpty;
using Quillnet::Messaging::Encoding::SystemTime;
using Quillnet::Messaging::Parsers::parseAll;
using namespace std::string_literals;

const std::string kSize = "Base64-encoded bytestring has invalid size";
const std::string kPadding = "Base64-encoded bytestring has invalid padding";

template <class T>
std::string decodeError(std::string_view text) {
  auto r = strDecode<T>(text);
  EXPECT_FALSE(r) << text;
  return r ? "decoded" : r.error().text;
}

// Runs strP<T> over `text`; the failure text, or the unread rest.
template <class T>
std::string restAfter(std::string_view text, T* value = nullptr) {
  Input in = text;
  auto r = strP<T>(in);
  if (!r) return "fail:" + r.error().text();
  if (value) *value = *r;
  return std::string(in);
}

TEST(Base64url, Rfc4648VectorsBothAlphabets) {
  struct Vec {
    std::string plain, coded;
  };
  const std::vector<Vec> vectors = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
                                    {"foo", "Zm9v"},    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                    {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(base64urlEncode(v.plain), v.coded);
    EXPECT_EQ(base64Encode(v.plain), v.coded);
    EXPECT_EQ(*base64urlDecode(v.coded), v.plain) << v.coded;
    // Padding is optional when reading.
    std::string bare = v.coded.substr(0, v.coded.find('='));
    EXPECT_EQ(*base64urlDecode(bare), v.plain) << bare;
  }
  // The two alphabets differ in the last two characters only.
  EXPECT_EQ(base64urlEncode("\xFB\xFF"), "-_8=");
  EXPECT_EQ(base64Encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(*base64urlDecode("-_8"), "\xFB\xFF");
}

TEST(Base64url, DecodeRules) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"QUJDR", kSize},
      {"Q", kSize},
      {"QU=", kPadding},
      {"QUI", "ok:AB"},
      {"QQ", "ok:A"},
      {"QQ==", "ok:A"},
      {"QR", "non-canonical encoding detected at offset: 1"},
      {"QUJ", "non-canonical encoding detected at offset: 2"},
      {"QU+D", "invalid character at offset: 2"},
      {"QU/D", "invalid character at offset: 2"},
      {"Q=", "invalid padding at offset: 1"},
      {"QQ==QUJD", "invalid padding at offset: 2"},
  };
  for (const auto& c : cases) {
    auto r = base64urlDecode(c.in);
    EXPECT_EQ(r ? "ok:" + *r : r.error().text, c.want) << c.in;
  }
}

TEST(ByteStrings, TextForms) {
  EXPECT_EQ(strEncode("A"s), "QQ==");
  EXPECT_EQ(strEncode("AB"s), "QUI=");
  EXPECT_EQ(strEncode("ABC"s), "QUJD");
  EXPECT_EQ(strEncode(""s), "");
  EXPECT_EQ(*strDecode<std::string>(""), "");

  std::string v;
  EXPECT_EQ(restAfter<std::string>("QUI= QUJD", &v), " QUJD");
  EXPECT_EQ(v, "AB");
  EXPECT_EQ(restAfter<std::string>("QUI,x", &v), ",x");
  EXPECT_EQ(v, "AB");
  EXPECT_EQ(restAfter<std::string>("QUJD+x", &v), "+x");
  EXPECT_EQ(restAfter<std::string>("QUJD/", &v), "/");
  // A Latin-1 letter byte joins the token.
  EXPECT_EQ(restAfter<std::string>("QUJD\xC3"), "fail:Failed reading: " + kSize);
  EXPECT_EQ(restAfter<std::string>(""), "fail:not enough input");
  EXPECT_EQ(restAfter<std::string>("!"), "fail:Failed reading: takeWhile1");
  EXPECT_EQ(restAfter<std::string>("QUJDR"), "fail:Failed reading: " + kSize);
  EXPECT_EQ(restAfter<std::string>("QU="), "fail:Failed reading: " + kPadding);
  EXPECT_EQ(restAfter<std::string>("QR=="), "fail:Failed reading: non-canonical encoding detected at offset: 1");
  EXPECT_EQ(restAfter<std::string>("QQ", &v), "");
  EXPECT_EQ(v, "A");

  // strDecode reads the whole input; two tokens do not decode.
  EXPECT_EQ(decodeError<std::string>("QUJD QUI"), "invalid character at offset: 4");
}

TEST(Scalars, Booleans) {
  EXPECT_EQ(strEncode(true), "T");
  EXPECT_EQ(strEncode(false), "F");
  EXPECT_TRUE(*strDecode<bool>("T"));
  EXPECT_FALSE(*strDecode<bool>("F"));
  EXPECT_EQ(decodeError<bool>("t"), "Failed reading: invalid Bool");
  EXPECT_EQ(decodeError<bool>("TF"), "endOfInput");
  EXPECT_EQ(decodeError<bool>(""), "not enough input");
  bool b = false;
  EXPECT_EQ(restAfter<bool>("TF", &b), "F");
  EXPECT_TRUE(b);
}

TEST(Scalars, Int64) {
  EXPECT_EQ(strEncode(std::int64_t{-42}), "-42");
  EXPECT_EQ(strEncode(std::int64_t{0}), "0");
  EXPECT_EQ(strEncode(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(strEncode(INT64_MAX), "9223372036854775807");
  struct Case {
    std::string in;
    std::int64_t want;
  };
  const std::vector<Case> cases = {{"-42", -42},
                                   {"+42", 42},
                                   {"0042", 42},
                                   {"-9223372036854775808", INT64_MIN},
                                   {"9223372036854775808", INT64_MIN},  // wraps
                                   {"18446744073709551616", 0},
                                   {"18446744073709551615", -1}};
  for (const auto& c : cases) EXPECT_EQ(*strDecode<std::int64_t>(c.in), c.want) << c.in;
  EXPECT_EQ(decodeError<std::int64_t>("-"), "Failed reading: takeWhile1");
  EXPECT_EQ(decodeError<std::int64_t>("+"), "Failed reading: takeWhile1");
  EXPECT_EQ(decodeError<std::int64_t>(""), "not enough input");
  EXPECT_EQ(decodeError<std::int64_t>("x"), "Failed reading: takeWhile1");
  EXPECT_EQ(decodeError<std::int64_t>("5 "), "endOfInput");
  EXPECT_EQ(decodeError<std::int64_t>("--5"), "Failed reading: takeWhile1");
}

TEST(Scalars, Word16AndSystemTime) {
  EXPECT_EQ(strEncode(std::uint16_t{65535}), "65535");
  EXPECT_EQ(*strDecode<std::uint16_t>("65535"), 65535);
  EXPECT_EQ(*strDecode<std::uint16_t>("65536"), 0);
  EXPECT_EQ(*strDecode<std::uint16_t>("70000"), 4464);
  EXPECT_EQ(decodeError<std::uint16_t>("-1"), "Failed reading: takeWhile1");
  EXPECT_EQ(decodeError<std::uint16_t>("+1"), "Failed reading: takeWhile1");

  EXPECT_EQ(strEncode(SystemTime{1700000000, 5}), "1700000000");
  EXPECT_EQ(*strDecode<SystemTime>("1700000000"), (SystemTime{1700000000, 0}));
  EXPECT_EQ(*strDecode<SystemTime>("-5"), (SystemTime{-5, 0}));
}

TEST(Optional, AbsentIsEmptyAndReadingNeverFails) {
  using O = std::optional<std::int64_t>;
  EXPECT_EQ(strEncode(O{}), "");
  EXPECT_EQ(strEncode(O{5}), "5");
  EXPECT_EQ(*strDecode<O>(""), O{});
  EXPECT_EQ(*strDecode<O>("5"), O{5});
  EXPECT_EQ(decodeError<O>("x"), "endOfInput");
  O v = 1;
  EXPECT_EQ(restAfter<O>("x", &v), "x");
  EXPECT_EQ(v, O{});
  // The inner reader failing after it read something still gives absent, back at the start.
  using OS = std::optional<std::string>;
  OS s;
  EXPECT_EQ(restAfter<OS>("QUJDR rest", &s), "QUJDR rest");
  EXPECT_EQ(s, OS{});
  // A present empty byte string writes nothing and reads back absent.
  EXPECT_EQ(strEncode(OS{""}), "");
  EXPECT_EQ(*strDecode<OS>(""), OS{});
}

TEST(CharacterStrings, LowBytesInBase64url) {
  EXPECT_EQ(strEncode(std::u32string(U"abc")), "YWJj");
  EXPECT_EQ(strEncode(std::u32string(U"ab")), "YWI=");
  EXPECT_EQ(*strDecode<std::u32string>("YWJj"), U"abc");
  EXPECT_EQ(*strDecode<std::u32string>("6Q"), std::u32string(1, U'\u00E9'));
  // Code 0x161 keeps its low byte and reads back as 0x61.
  EXPECT_EQ(*strDecode<std::u32string>(strEncode(std::u32string(1, U'\u0161'))), U"a");
  EXPECT_EQ(strEncode(std::u32string()), "");
  EXPECT_EQ(decodeError<std::u32string>(""), "not enough input");
  EXPECT_EQ(decodeError<std::u32string>("YWJj "), "endOfInput");
}

// A key-like type that gives only its raw-bytes reader: strP is the default.
struct Key3 {
  std::string raw;
  friend bool operator==(const Key3&, const Key3&) = default;
};

}  // namespace

template <>
struct Quillnet::Messaging::Encoding::String::StrCodec<Key3> {
  static std::string encode(const Key3& k) { return base64urlEncode(k.raw); }
  static Decoded<Key3> decode(std::string_view raw) {
    if (raw.size() != 3) return DecodeError("bad key length");
    return Key3{std::string(raw)};
  }
};

namespace {

// A reader that takes all remaining bytes as they are.
struct RawBytes {
  std::string bytes;
  friend bool operator==(const RawBytes&, const RawBytes&) = default;
};

}  // namespace

template <>
struct Quillnet::Messaging::Encoding::String::StrCodec<RawBytes> {
  static std::string encode(const RawBytes& r) { return r.bytes; }
  static Result<RawBytes> parse(Input& in) { return RawBytes{std::string(Quillnet::Messaging::Parsers::takeRest(in))}; }
};

namespace {

TEST(DefaultReader, TokenThenRawDecoder) {
  EXPECT_EQ(strEncode(Key3{"ABC"}), "QUJD");
  Key3 k;
  EXPECT_EQ(restAfter<Key3>("QUJD rest", &k), " rest");
  EXPECT_EQ(k, Key3{"ABC"});
  EXPECT_EQ(restAfter<Key3>("QUI="), "fail:Failed reading: bad key length");
  // A token that does not decode fails before the raw decoder runs.
  EXPECT_EQ(restAfter<Key3>("QUJDR"), "fail:Failed reading: " + kSize);
  // strDecode takes the raw bytes themselves.
  EXPECT_EQ(*strDecode<Key3>("ABC"), Key3{"ABC"});
  // Inside lists and optional values the default reader is used.
  EXPECT_EQ(*parseAll(&strP<NonEmpty<Key3>>, "QUJD,WFla"), NonEmpty<Key3>(Key3{"ABC"}, {Key3{"XYZ"}}));
}

TEST(Lists, EncodeList) {
  EXPECT_EQ(strEncodeList(std::vector<std::string>{}), "");
  EXPECT_EQ(strEncodeList(std::vector<std::string>{"ABC"}), "QUJD");
  EXPECT_EQ(strEncodeList(std::vector<std::string>{"ABC", "AB"}), "QUJD,QUI=");
  const NonEmpty<std::string> two("ABC", {"AB"});
  EXPECT_EQ(strEncode(two), "QUJD,QUI=");
  EXPECT_EQ(*strDecode<NonEmpty<std::string>>("QUJD,QUI="), two);
}

TEST(Lists, NonEmptyReader) {
  using L = NonEmpty<std::string>;
  const L two("ABC", {"AB"});
  L got("x");
  EXPECT_EQ(restAfter<L>("QUJD,QUI= rest", &got), " rest");
  EXPECT_EQ(got, two);
  EXPECT_EQ(restAfter<L>("QUJD,QUI=\nrest", &got), "\nrest");
  EXPECT_EQ(restAfter<L>("QUJD,", &got), ",");
  EXPECT_EQ(got, L("ABC"));

  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"QUJD,", "endOfInput"},
      {"QUJD,,QUI=", "endOfInput"},
      {"QUJD,!", "endOfInput"},
      {"", "Failed reading: not enough input"},
      {",QUJD", "Failed reading: not enough input"},
      {"!", "Failed reading: Failed reading: takeWhile1"},
      {"QUJD\tQUI=", "Failed reading: endOfInput"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeError<L>(c.in), c.want) << c.in;
}

TEST(Lists, NestingFlattens) {
  using Inner = NonEmpty<std::string>;
  const NonEmpty<Inner> nested(Inner("ABC", {"AB"}), {Inner("A")});
  const std::string text = strEncode(nested);
  EXPECT_EQ(text, "QUJD,QUI=,QQ==");
  const NonEmpty<Inner> flat(Inner("ABC"), {Inner("AB"), Inner("A")});
  EXPECT_EQ(*strDecode<NonEmpty<Inner>>(text), flat);
}

TEST(Fields, SeparatorBeforeOrAfter) {
  EXPECT_EQ(*parseAll(&_strP<std::int64_t>, " 5"), 5);
  EXPECT_EQ(*parseAll(&_strP<std::int64_t>, "\t5"), 5);
  EXPECT_EQ(parseAll(&_strP<std::int64_t>, "5").error().text, "space: Failed reading: satisfyWith");
  EXPECT_EQ(parseAll(&_strP<std::int64_t>, "").error().text, "space: not enough input");
  EXPECT_EQ(parseAll(&_strP<std::int64_t>, "  5").error().text, "Failed reading: takeWhile1");

  Input in = "5 x";
  auto r = strPThenSpace<std::int64_t>(in);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 5);
  EXPECT_EQ(in, "x");
  EXPECT_EQ(parseAll(&strPThenSpace<std::int64_t>, "5").error().text, "space: not enough input");
  EXPECT_EQ(parseAll(&strPThenSpace<std::int64_t>, "5x").error().text, "space: Failed reading: satisfyWith");
  EXPECT_EQ(parseAll(&strPThenSpace<std::int64_t>, "x ").error().text, "Failed reading: takeWhile1");
}

TEST(UtcTime, Iso8601Tokens) {
  using namespace std::chrono;
  const sys_days day = 2024y / January / 2;
  const std::uint64_t base = (3 * 3600 + 4 * 60 + 5) * 1'000'000'000'000ULL;
  UTCTime t;
  EXPECT_EQ(restAfter<UTCTime>("2024-01-02T03:04:05Z", &t), "");
  EXPECT_EQ(t, (UTCTime{day, base}));
  for (std::string rest : {",next", ";next", " next", "\nnext"}) {
    EXPECT_EQ(restAfter<UTCTime>("2024-01-02T03:04:05.25Z" + rest, &t), rest);
    EXPECT_EQ(t, (UTCTime{day, base + 250'000'000'000ULL}));
  }
  EXPECT_EQ(*parseAll(&strP<UTCTime>, "2024-02-29T23:59:59.000000000001Z"),
            (UTCTime{sys_days(2024y / February / 29), 86399 * 1'000'000'000'000ULL + 1}));

  const std::string bad = "fail:Failed reading: bad UTCTime";
  for (std::string in : {"2024-01-02T03:04:05Z\tx", "", ",x", " x", "2024-01-02T03:04:05",
                         "2024-01-02T03:04:05+01:00", "2024-01-02T03:04:05+00:00", "2024-01-02 03:04:05Z",
                         "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-02T24:00:00Z",
                         "2024-01-02T03:04:05.Z", "24-01-02T03:04:05Z", "2024-1-02T03:04:05Z"})
    EXPECT_EQ(restAfter<UTCTime>(in), bad) << in;
  // A failure leaves room for an alternative from the same place.
  EXPECT_EQ(parseAll(&strP<UTCTime>, "2024-01-02T03:04:05Zx").error().text, "Failed reading: bad UTCTime");
}

TEST(UnicodeText, Utf8TokenWithReplacement) {
  Input in = "h\xC3\xA9llo w\xC3\xB6rld";
  EXPECT_EQ(*textP(in), "h\xC3\xA9llo");
  EXPECT_EQ(in, " w\xC3\xB6rld");
  Input ff = "\xFF";
  EXPECT_EQ(*textP(ff), "?");
  Input comma = "a,b\nc";
  EXPECT_EQ(*textP(comma), "a,b");
  EXPECT_EQ(comma, "\nc");
  Input empty = " x";
  EXPECT_EQ(*textP(empty), "");
  Input cut = "a\xE2\x82";
  EXPECT_EQ(*textP(cut), "a?");
}

TEST(Json, StrBridge) {
  using kit::json::Value;
  EXPECT_EQ(*Str::parseJSON(Value("QUJD")), Str{"ABC"});
  EXPECT_EQ(*Str::parseJSON(Value("QUI")), Str{"AB"});
  EXPECT_EQ(*Str::parseJSON(Value("QUI=")), Str{"AB"});
  EXPECT_EQ(Str{"abc"}.toJSON(), Value("YWJj"));

  struct Case {
    Value v;
    std::string want;
  };
  const std::vector<Case> cases = {
      {Value(""), "not enough input"},
      {Value("QUJD QUJD"), "endOfInput"},
      {Value(" QUJD"), "Failed reading: takeWhile1"},
      {Value(5), "parsing Str failed, expected String, but encountered Number"},
      {Value(kit::json::Number{"1.5", 1.5}), "parsing Str failed, expected String, but encountered Number"},
      {Value(), "parsing Str failed, expected String, but encountered Null"},
      {Value(true), "parsing Str failed, expected String, but encountered Boolean"},
      {Value(kit::json::Array{}), "parsing Str failed, expected String, but encountered Array"},
      {Value(kit::json::Object{}), "parsing Str failed, expected String, but encountered Object"},
  };
  for (const auto& c : cases) {
    auto r = Str::parseJSON(c.v);
    EXPECT_EQ(r ? "decoded" : r.error().text, c.want) << c.want;
  }
}

TEST(Json, StrParseJsonOfOtherTypes) {
  using kit::json::Value;
  // A number text form still travels only as a JSON string.
  EXPECT_EQ(*strParseJSON<std::int64_t>("Int", Value("42")), 42);
  EXPECT_EQ(strParseJSON<std::int64_t>("Int", Value(42)).error().text,
            "parsing Int failed, expected String, but encountered Number");
  // Characters outside ASCII arrive as their UTF-8 bytes.
  auto chars = strParseJSON<std::u32string>("S", Value(base64urlEncode("\xC3\xA9")));
  EXPECT_EQ(*chars, std::u32string(U"\u00C3\u00A9"));
  EXPECT_EQ(strParseJSON<std::string>("Str", Value("\xC3\xA9")).error().text,
            "Failed reading: Base64-encoded bytestring has invalid size");
  // What the reader is handed, byte for byte: an escaped and a literal
  // non-ASCII character both arrive as their UTF-8 bytes.
  for (std::string_view text : {R"("\u00e9")", "\"\xC3\xA9\""}) {
    auto v = kit::json::parse(text);
    ASSERT_TRUE(v) << text;
    auto raw = strParseJSON<RawBytes>("RawBytes", *v);
    ASSERT_TRUE(raw) << text;
    EXPECT_EQ(raw->bytes, "\xC3\xA9") << text;
  }
  EXPECT_EQ(*strParseJSON<RawBytes>("RawBytes", Value("")), RawBytes{""});
}

enum class Role { Member, Admin };

}  // namespace

template <>
struct Quillnet::Messaging::Encoding::String::TextCodec<Role> {
  static std::string encode(Role r) { return r == Role::Admin ? "admin" : "member"; }
  static std::optional<Role> decode(std::string_view t) {
    if (t == "admin") return Role::Admin;
    if (t == "member") return Role::Member;
    return std::nullopt;
  }
};

namespace {

TEST(Json, TextCodes) {
  using kit::json::Value;
  EXPECT_EQ(textEncode(Role::Admin), "admin");
  EXPECT_EQ(*textParseJSON<Role>("GroupMemberRole", Value("admin")), Role::Admin);
  EXPECT_EQ(textParseJSON<Role>("GroupMemberRole", Value("owner")).error().text, "GroupMemberRole");
  EXPECT_EQ(textParseJSON<Role>("GroupMemberRole", Value(1)).error().text,
            "parsing GroupMemberRole failed, expected String, but encountered Number");
}

}  // namespace
