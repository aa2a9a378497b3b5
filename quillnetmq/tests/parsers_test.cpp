#include "Quillnet/Messaging/Parsers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Quillnet::Messaging::Parsers;
using namespace std::string_literals;

// The error text of a decoding, or "ok:" and the value.
template <class T>
std::string show(const Decoded<T>& r) {
  if (!r) return r.error().text;
  if constexpr (std::is_same_v<T, std::string>) return "ok:" + *r;
  else return "ok:" + std::to_string(*r);
}

TEST(FailureText, LabelsOutermostFirst) {
  EXPECT_EQ((Failure{{}, "m"}.text()), "m");
  EXPECT_EQ((Failure{{"a"}, "m"}.text()), "a: m");
  EXPECT_EQ((Failure{{"a", "b"}, "m"}.text()), "a > b: m");

  // Nested labels: the outer label stands first.
  auto inner = label("b", [](Input& in) { return take(in, 3); });
  auto outer = label("a", inner);
  EXPECT_EQ(parseAll(outer, "x").error().text, "a > b: not enough input");
  EXPECT_EQ(failReading("why").message, "Failed reading: why");
}

TEST(ParseAll, WholeInputAndParseE) {
  auto oneByte = [](Input& in) { return take(in, 1); };
  auto all = parseAll(oneByte, "ab");
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().text, "endOfInput");
  EXPECT_EQ(*parseAll(oneByte, "a"), "a");
  EXPECT_EQ(parseAll(oneByte, "").error().text, "not enough input");

  auto e = parseE([](std::string t) { return "E:" + t; }, oneByte, "ab");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "a");
  auto ef = parseE([](std::string t) { return "E:" + t; }, oneByte, "");
  ASSERT_FALSE(ef);
  EXPECT_EQ(ef.error(), "E:not enough input");
}

TEST(Primitives, MessagesAndPositions) {
  Input in = "abc";
  EXPECT_EQ(*anyWord8(in), 'a');
  EXPECT_EQ(*peekWord8(in), 'b');
  EXPECT_EQ(in, "bc");
  EXPECT_EQ(word8(in, 'x').error().message, "Failed reading: satisfyWith");
  EXPECT_EQ(*word8(in, 'b'), 'b');
  EXPECT_EQ(take(in, 2).error().message, "not enough input");
  EXPECT_EQ(takeRest(in), "c");
  EXPECT_EQ(takeRest(in), "");
  EXPECT_TRUE(endOfInput(in));

  Input digits = "12a";
  EXPECT_EQ(*takeWhile1(digits, isDigitByte), "12");
  EXPECT_EQ(takeWhile1(digits, isDigitByte).error().message, "Failed reading: takeWhile1");
  EXPECT_EQ(endOfInput(digits).error().message, "endOfInput");
  Input empty;
  EXPECT_EQ(takeWhile1(empty, isDigitByte).error().message, "not enough input");

  Input s = "GET /";
  EXPECT_EQ(string(s, "PUT").error().message, "Failed reading: string");
  EXPECT_EQ(*string(s, "GET"), "GET");
  Input shortIn = "GE";
  EXPECT_EQ(string(shortIn, "GET").error().message, "not enough input");
}

TEST(Primitives, SpaceByteUnderLabel) {
  for (char c : " \t\n\v\f\r"s) {
    Input in(&c, 1);
    EXPECT_TRUE(space(in)) << int(c);
  }
  EXPECT_EQ(parseAll(&space, "x").error().text, "space: Failed reading: satisfyWith");
  EXPECT_EQ(parseAll(&space, "").error().text, "space: not enough input");
}

TEST(Combinators, AlternativesBacktrack) {
  auto ab = [](Input& in) { return string(in, "ab"); };
  auto ac = [](Input& in) { return string(in, "ac"); };
  auto p = alt(ab, ac);
  Input input = "acx";
  EXPECT_EQ(*p(input), "ac");
  EXPECT_EQ(input, "x");
  // Both fail: the last failure is kept.
  auto q = alt(ab, label("second", ac));
  EXPECT_EQ(parseAll(q, "zz").error().text, "second: Failed reading: string");

  auto digit = [](Input& in) { return satisfy(in, isDigitByte); };
  Input d = "12x";
  EXPECT_EQ(many(digit)(d)->size(), 2u);
  EXPECT_EQ(d, "x");
  EXPECT_EQ(many1(digit)(d).error().message, "Failed reading: satisfyWith");
  EXPECT_EQ(d, "x");
  EXPECT_FALSE(option(digit)(d)->has_value());
  EXPECT_EQ(d, "x");

  Input three = "123";
  EXPECT_EQ(count(2, digit)(three)->size(), 2u);
  EXPECT_EQ(count(2, digit)(three).error().message, "not enough input");

  // A separator that is not followed by an item is left unread.
  auto comma = [](Input& in) { return word8(in, ','); };
  Input list = "1,2,x";
  auto items = sepBy(digit, comma)(list);
  EXPECT_EQ(items->size(), 2u);
  EXPECT_EQ(list, ",x");
  Input none = "x";
  EXPECT_TRUE(sepBy(digit, comma)(none)->empty());
}

TEST(Latin1, LettersAndNumbers) {
  int count = 0;
  for (int b = 0x80; b < 0x100; ++b) count += isLatin1AlphaNum(static_cast<std::uint8_t>(b));
  EXPECT_EQ(count, 71);
  for (int b : {0xAA, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBE, 0xC0, 0xD6, 0xD8, 0xF6, 0xF8, 0xFF})
    EXPECT_TRUE(isLatin1AlphaNum(static_cast<std::uint8_t>(b))) << b;
  for (int b : {0xA0, 0xA9, 0xB4, 0xB7, 0xBB, 0xBF, 0xD7, 0xF7, int{'-'}, int{'_'}, int{'+'}, int{'/'}, int{'='}})
    EXPECT_FALSE(isLatin1AlphaNum(static_cast<std::uint8_t>(b))) << b;
}

TEST(Base64P, WholeInputCases) {
  const std::string size = "Failed reading: Base64-encoded bytestring has invalid size";
  const std::string unpadded = "Failed reading: Base64-encoded bytestring is unpadded or has invalid padding";
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"QUJD", "ok:ABC"},
      {"QUI=", "ok:AB"},
      {"QQ==", "ok:A"},
      {"", "not enough input"},
      {"=", "Failed reading: takeWhile1"},
      {"-abc", "Failed reading: takeWhile1"},
      {" QUJD", "Failed reading: takeWhile1"},
      {"Q", size},
      {"QUI", unpadded},
      {"QUJDRA", unpadded},
      {"QUJD\n", "endOfInput"},
      {"QUJD ", "endOfInput"},
      {"QQ==QQ==", "endOfInput"},
      {"QUJ=", "Failed reading: non-canonical encoding detected at offset: 2"},
      {"QR==", "Failed reading: non-canonical encoding detected at offset: 1"},
      {"QUJD\xE9", size},
      {"QUJDRE\xC3\xBC", "Failed reading: invalid character at offset: 6"},
      {"+/+/", "ok:\xFB\xFF\xBF"},
      {"QQ===", size},
      {"Q===", "Failed reading: invalid padding at offset: 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(parseAll(&base64P, c.in)), c.want) << c.in;
}

TEST(Base64P, StopsAtTokenEnd) {
  Input in = "QUJD,x";
  EXPECT_EQ(*base64P(in), "ABC");
  EXPECT_EQ(in, ",x");
  Input url = "ab-_";
  EXPECT_EQ(base64P(url).error().message,
            "Failed reading: Base64-encoded bytestring is unpadded or has invalid padding");
}

TEST(Base64Decode, Rfc4648Vectors) {
  struct Vec {
    std::string plain, coded;
  };
  const std::vector<Vec> vectors = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
                                    {"foo", "Zm9v"},    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                    {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) EXPECT_EQ(show(base64Decode(v.coded)), "ok:" + v.plain) << v.coded;
}

TEST(Base64Decode, GroupFaults) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"QU=D", "invalid padding at offset: 2"},
      {"QU*D", "invalid character at offset: 2"},
      {"QQ==QUJD", "invalid padding at offset: 2"},
      {"QUJD-UJD", "invalid character at offset: 4"},
      {"QUJDQ=J=", "invalid padding at offset: 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(base64Decode(c.in)), c.want) << c.in;
}

TEST(ParseRead, Int64Words) {
  struct Case {
    std::string in, want, rest;
  };
  const std::vector<Case> cases = {
      {"42", "ok:42", ""},
      {"42 rest", "ok:42", " rest"},
      {"42\nx", "ok:42", "\nx"},
      {"42\t", "ok:42", ""},
      {"-7", "ok:-7", ""},
      {"", "Failed reading: cannot read", ""},
      {"4x", "Failed reading: cannot read", ""},
      {" 42", "Failed reading: cannot read", " 42"},
  };
  for (const auto& c : cases) {
    Input in = c.in;
    auto r = parseRead<std::int64_t>(in);
    EXPECT_EQ(r ? "ok:" + std::to_string(*r) : r.error().text(), c.want) << c.in;
    if (r) {
      EXPECT_EQ(in, c.rest) << c.in;
    }
  }
}

TEST(ParseString, ConstantsAndFatalFailure) {
  auto conv = parseString([](std::string_view b) { return parseAll(&base64P, b); });
  EXPECT_EQ(conv(U"QUJD"), "ABC");
  // Characters keep their low 8 bits: U+0144 packs to 0x44 ("D").
  EXPECT_EQ(conv(U"QUJ\u0144"), "ABC");
  EXPECT_DEATH(conv(U"Q"), "invalid size");
}

}  // namespace
