#include "Quillnet/Messaging/Encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace Quillnet::Messaging::Encoding;
using Quillnet::Messaging::Parsers::parseAll;
using namespace std::string_literals;

template <class... Ts>
std::string enc(const Ts&... vs) {
  auto r = qmpEncode(vs...);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : std::string();
}

// Encodes v, checks the bytes, and checks they decode back to v.
template <class T>
void roundTrip(const T& v, const std::string& bytes) {
  EXPECT_EQ(enc(v), bytes);
  auto back = qmpDecode<T>(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, v);
}

template <class T>
std::string decodeError(const std::string& bytes) {
  auto r = qmpDecode<T>(bytes);
  EXPECT_FALSE(r);
  return r ? "decoded" : r.error().text;
}

TEST(Scalars, ByteLayouts) {
  roundTrip(true, "T");
  roundTrip(false, "F");
  roundTrip(std::uint16_t{258}, "\x01\x02"s);
  roundTrip(std::uint16_t{0xFFFF}, "\xFF\xFF"s);
  roundTrip(std::uint32_t{1}, "\x00\x00\x00\x01"s);
  roundTrip(std::uint32_t{0xDEADBEEF}, "\xDE\xAD\xBE\xEF"s);
  roundTrip(std::int64_t{-1}, std::string(8, '\xFF'));
  roundTrip(std::int64_t{-2}, std::string(7, '\xFF') + "\xFE");
  roundTrip(std::int64_t{1} << 32, "\x00\x00\x00\x01\x00\x00\x00\x00"s);
  roundTrip(INT64_MIN, "\x80\x00\x00\x00\x00\x00\x00\x00"s);
  roundTrip(INT64_MAX, "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s);
}

TEST(Scalars, SystemTimeDropsNanoseconds) {
  const std::string bytes = "\x00\x00\x00\x00\x65\x53\xF1\x00"s;
  EXPECT_EQ(enc(SystemTime{1700000000, 500000000}), bytes);
  EXPECT_EQ(*qmpDecode<SystemTime>(bytes), (SystemTime{1700000000, 0}));
  roundTrip(SystemTime{-5, 0}, std::string(7, '\xFF') + "\xFB");
}

TEST(Scalars, DecodeFailures) {
  EXPECT_EQ(decodeError<bool>("t"), "Failed reading: invalid Bool");
  EXPECT_EQ(decodeError<bool>("1"), "Failed reading: invalid Bool");
  EXPECT_EQ(decodeError<bool>("TT"), "endOfInput");
  EXPECT_EQ(decodeError<bool>(""), "not enough input");
  EXPECT_EQ(decodeError<std::uint16_t>("\x01"), "not enough input");
  EXPECT_EQ(decodeError<std::uint32_t>("\x01\x02\x03"), "not enough input");
  EXPECT_EQ(decodeError<std::int64_t>("\x01\x02\x03\x04\x05\x06\x07"), "not enough input");
  EXPECT_EQ(decodeError<std::int64_t>(std::string(9, '\0')), "endOfInput");
}

TEST(ByteStrings, FormsAndLimits) {
  roundTrip("abc"s, "\x03" "abc"s);
  roundTrip(""s, "\x00"s);
  roundTrip(std::string(255, 'x'), "\xFF"s + std::string(255, 'x'));
  EXPECT_EQ(decodeError<std::string>("\x05" "ab"s), "not enough input");
  EXPECT_EQ(decodeError<std::string>("\x01" "ab"s), "endOfInput");
  EXPECT_EQ(decodeError<std::string>(""), "not enough input");

  // One past the limit is refused, never truncated.
  auto over = qmpEncode(std::string(256, 'x'));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "byte string of 256 bytes does not fit its 1-byte length");
}

TEST(ByteStrings, CharacterStringsKeepLowByte) {
  roundTrip(std::u32string(1, U'\u00E9'), "\x01\xE9"s);
  roundTrip(std::u32string(U"abc"), "\x03" "abc"s);
  EXPECT_EQ(enc(std::u32string(1, U'\u0141')), "\x01\x41"s);
  EXPECT_EQ(qmpEncode(std::u32string(256, U'a')).error().text,
            "character string of 256 characters does not fit its 1-byte length");
  EXPECT_EQ(enc(std::u32string(255, U'a')).size(), 256u);
}

TEST(ByteStrings, LargeAndTail) {
  roundTrip(Large{"abc"}, "\x00\x03" "abc"s);
  EXPECT_EQ(enc(Large{std::string(255, 'a')}).substr(0, 2), "\x00\xFF"s);
  const std::string big(65535, 'b');
  roundTrip(Large{big}, "\xFF\xFF"s + big);
  EXPECT_EQ(qmpEncode(Large{std::string(65536, 'b')}).error().text,
            "Large of 65536 bytes does not fit its 2-byte length");
  EXPECT_EQ(decodeError<Large>("\x00\x03" "ab"s), "not enough input");
  EXPECT_EQ(decodeError<Large>("\x00"s), "not enough input");

  roundTrip(Tail{"abc"}, "abc");
  roundTrip(Tail{""}, "");
  roundTrip(Tail{"\x00\xFF"s}, "\x00\xFF"s);
}

TEST(Separator, SpaceThenValue) {
  for (std::string sep : {" ", "\t", "\n", "\v", "\f", "\r"}) {
    auto r = parseAll(&_qmpP<bool>, sep + "T");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
  }
  EXPECT_EQ(parseAll(&_qmpP<bool>, "T").error().text, "space: Failed reading: satisfyWith");
  EXPECT_EQ(parseAll(&_qmpP<bool>, "").error().text, "space: not enough input");
  EXPECT_EQ(parseAll(&_qmpP<bool>, " x").error().text, "Failed reading: invalid Bool");
}

TEST(Optional, TagsAndFailures) {
  roundTrip(std::optional<std::string>{}, "0");
  roundTrip(std::optional<std::string>{"ab"}, "1\x02" "ab"s);
  EXPECT_EQ(decodeError<std::optional<std::string>>("2"), "Failed reading: invalid Maybe tag");
  EXPECT_EQ(decodeError<std::optional<std::string>>("1"), "not enough input");
  EXPECT_EQ(decodeError<std::optional<std::string>>("0x"), "endOfInput");
  EXPECT_EQ(decodeError<std::optional<std::string>>(""), "not enough input");
  // A refusal inside carries out.
  EXPECT_FALSE(qmpEncode(std::optional<std::string>{std::string(256, 'a')}));
}

TEST(Lists, CountByteAndItems) {
  EXPECT_EQ(*qmpEncodeList(std::vector<bool>{}), "\x00"s);
  EXPECT_EQ(*qmpEncodeList(std::vector<bool>{true, false}), "\x02TF"s);
  EXPECT_TRUE(parseAll(&qmpListP<bool>, "\x00"s)->empty());
  EXPECT_EQ(*parseAll(&qmpListP<bool>, "\x02TF"s), (std::vector<bool>{true, false}));
  EXPECT_EQ(parseAll(&qmpListP<bool>, "\x02T"s).error().text, "not enough input");
  EXPECT_EQ(parseAll(&qmpListP<bool>, "\x01TF"s).error().text, "endOfInput");
  EXPECT_EQ(parseAll(&qmpListP<bool>, "\x02Tx"s).error().text, "Failed reading: invalid Bool");

  // Inside a larger parser the rest stays for the next field.
  const std::string field = "\x01TF"s;
  Input in = field;
  EXPECT_EQ(qmpListP<bool>(in)->size(), 1u);
  EXPECT_EQ(in, "F");

  std::vector<std::optional<std::string>> mixed = {std::nullopt, "a"};
  EXPECT_EQ(*qmpEncodeList(mixed), "\x02\x30\x31\x01\x61"s);
  EXPECT_EQ(*parseAll(&qmpListP<std::optional<std::string>>, "\x02\x30\x31\x01\x61"s), mixed);

  const std::vector<bool> full(255, true);
  auto e = qmpEncodeList(full);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->front(), '\xFF');
  EXPECT_EQ(*parseAll(&qmpListP<bool>, *e), full);
  EXPECT_EQ(qmpEncodeList(std::vector<bool>(256, true)).error().text, "list of 256 items does not fit its 1-byte count");
}

TEST(Lists, NonEmpty) {
  const NonEmpty<bool> one(true);
  EXPECT_EQ(enc(one), *qmpEncodeList(std::vector<bool>{true}));
  roundTrip(NonEmpty<bool>(true, {false, true}), "\x03TFT"s);
  EXPECT_EQ(decodeError<NonEmpty<bool>>("\x00"s), "Failed reading: empty list");
  EXPECT_EQ(decodeError<NonEmpty<bool>>(""), "not enough input");
  EXPECT_EQ(decodeError<NonEmpty<bool>>("\x02T"s), "not enough input");
  EXPECT_FALSE(NonEmpty<int>::fromVector({}));
  EXPECT_EQ(NonEmpty<Large>::fromVector({Large{"a"}})->head(), Large{"a"});
  EXPECT_FALSE(qmpEncode(*NonEmpty<bool>::fromVector(std::vector<bool>(256, false))));
}

TEST(Tuples, ConcatenatedForms) {
  roundTrip(std::pair<bool, std::string>{true, "a"}, "T\x01" "a"s);
  roundTrip(std::pair<bool, Tail>{false, Tail{"rest of it"}}, "Frest of it");
  roundTrip(std::tuple<std::uint16_t, bool, Large>{7, true, Large{"x"}}, "\x00\x07T\x00\x01x"s);
  EXPECT_EQ((decodeError<std::pair<bool, std::string>>("Tx")), "not enough input");
  EXPECT_EQ((decodeError<std::tuple<bool, bool, bool>>("TFx")), "Failed reading: invalid Bool");
  // Variadic qmpEncode concatenates without separators.
  EXPECT_EQ(enc(true, "ab"s, std::uint16_t{1}), "T\x02" "ab\x00\x01"s);
  // The first refusal is kept when several fields overflow.
  auto r = qmpEncode(std::string(300, 'a'), Large{std::string(70000, 'b')});
  EXPECT_EQ(r.error().text, "byte string of 300 bytes does not fit its 1-byte length");
}

// A record of another module made encodable with a Codec of its own.
struct Record {
  bool flag;
  std::string key;
  std::vector<std::uint16_t> ports;
  friend bool operator==(const Record&, const Record&) = default;
};

}  // namespace

template <>
struct Quillnet::Messaging::Encoding::Codec<Record> {
  static void encode(const Record& v, Writer& w) {
    qmpWrite(w, v.flag, v.key);
    qmpWriteList(w, v.ports);
  }
  static Result<Record> parse(Input& in) {
    QN_TRY(flag, qmpP<bool>(in));
    QN_TRY(key, qmpP<std::string>(in));
    QN_TRY(ports, qmpListP<std::uint16_t>(in));
    return Record{flag, std::move(key), std::move(ports)};
  }
};

namespace {

TEST(Instances, RecordOfAnotherModule) {
  roundTrip(Record{true, "k", {1, 2}}, "T\x01k\x02\x00\x01\x00\x02"s);
  roundTrip(std::optional<Record>(Record{false, "", {}}), "1F\x00\x00"s);
  EXPECT_EQ(decodeError<Record>("T\x01k\x02\x00\x01"s), "not enough input");
  EXPECT_FALSE(qmpEncode(Record{true, "k", std::vector<std::uint16_t>(300, 1)}));
}

}  // namespace
