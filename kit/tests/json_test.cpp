#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kit/json/debug.h"
#include "kit/json/read.h"
#include "kit/json/value.h"
#include "kit/json/write.h"
#include "kit/utf8.h"

namespace kit::json {
namespace {

using namespace std::string_view_literals;

Value obj(std::initializer_list<Member> members) { return Value(Object(members)); }
Value arr(std::initializer_list<Value> elements) { return Value(Array(elements)); }
Value num(std::string text, double value) { return Value(Number{std::move(text), value}); }

Value parse_ok(std::string_view text) {
  ParseResult result = parse(text);
  if (!result) {
    ADD_FAILURE() << "parse failed: " << result.error().text() << " for " << text;
    return Value();
  }
  return std::move(result).value();
}

std::string parse_error(std::string_view text) {
  const ParseResult result = parse(text);
  return result ? "(parsed)" : result.error().text();
}

TEST(JsonParse, KeepsOrderRepeatedKeysAndExactNumbers) {
  const struct {
    std::string_view text;
    Value expected;
  } cases[] = {
      {"null", nullptr},
      {" \t\r\n true \n", true},
      {"false", false},
      {"0", 0},
      {"-0", 0},  // whole: "-0" is Int 0
      {"9223372036854775807", std::int64_t{INT64_MAX}},
      {"-9223372036854775808", std::int64_t{INT64_MIN}},
      {"9223372036854775808", std::uint64_t{9223372036854775808u}},
      {"18446744073709551615", std::uint64_t{UINT64_MAX}},
      {"18446744073709551616", num("18446744073709551616", 0)},
      {"-9223372036854775809", num("-9223372036854775809", 0)},
      {"1.0", num("1.0", 0)},
      {"1e2", num("1e2", 0)},
      {"-0.0", num("-0.0", 0)},
      {"1E+02", num("1E+02", 0)},
      {"0.50", num("0.50", 0)},
      {R"("")", ""},
      {R"({"b":1,"a":2,"b":3})", obj({{"b", 1}, {"a", 2}, {"b", 3}})},
      {R"({"z":{"y":[]},"a":{}})", obj({{"z", obj({{"y", arr({})}})}, {"a", obj({})}})},
      {R"([1, [2, [3, {"k": [null]}]], "x"])",
       arr({1, arr({2, arr({3, obj({{"k", arr({nullptr})}})})}), "x"})},
      {R"({"":0, "":1})", obj({{"", 0}, {"", 1}})},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.text), c.expected) << c.text;

  const Value v = parse_ok("[9223372036854775807, 9223372036854775808, -1]");
  EXPECT_TRUE(v.as_array()[0].is_int());
  EXPECT_TRUE(v.as_array()[1].is_uint());
  EXPECT_TRUE(v.as_array()[2].is_int());
}

TEST(JsonParse, FloatsCarryTheNearestDouble) {
  const struct {
    std::string_view text;
    double expected;
  } cases[] = {
      {"0.1", 0.1},
      {"1e2", 100.0},
      {"0.30000000000000004", 0.30000000000000004},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"2.2250738585072012e-308", 2.2250738585072012e-308},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},
      {"9007199254740993.0", 9007199254740992.0},  // halfway: ties to even
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775808.0},
      {"1e-400", 0.0},  // underflow gives zero, not an error
      {"-1e-400", -0.0},
  };
  for (const auto& c : cases) {
    const Value v = parse_ok(c.text);
    ASSERT_TRUE(v.is_float()) << c.text;
    EXPECT_EQ(v.as_number().text, c.text);
    EXPECT_EQ(v.as_number().value, c.expected) << c.text;
    EXPECT_EQ(std::signbit(v.as_number().value), std::signbit(c.expected)) << c.text;
  }
}

TEST(JsonParse, DecodesEscapes) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {R"("a\u0000b")", "a\0b"sv},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00E9")", "\u00e9\u00e9"},
      {R"("\u20ac")", "\u20ac"},
      {R"("\ud83d\ude00")", "\U0001F600"},
      {R"("\uDBFF\uDFFF")", "\U0010FFFF"},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", "caf\u00e9 \U0001F600"},
      {"\"\x7f\"", "\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.text), Value(c.expected)) << c.text;
  // Keys are decoded the same way.
  EXPECT_EQ(parse_ok(R"({"\u0041\n": 1})"), obj({{"A\n", 1}}));
}

TEST(JsonParse, ReportsWhatAndWhere) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\n\n", "EOF while parsing a value at line 3 column 0"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,2,\n", "EOF while parsing a list at line 2 column 0"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"(["abc)", "EOF while parsing a string at line 1 column 5"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a":})", "expected value at line 1 column 6"},
      {"[,1]", "expected value at line 1 column 2"},
      {"/*c*/1", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"{\n  \"a\": tru e}", "expected ident at line 2 column 11"},
      {"[nul]", "expected ident at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"[-x]", "invalid number at line 1 column 3"},
      {"1.x", "invalid number at line 1 column 3"},
      {"[1ex]", "invalid number at line 1 column 4"},
      {"[-01]", "invalid number at line 1 column 4"},
      {"[truex]", "expected `,` or `]` at line 1 column 6"},
      {"[1x]", "expected `,` or `]` at line 1 column 3"},
      {"falsee", "trailing characters at line 1 column 6"},
      {"1 x", "trailing characters at line 1 column 3"},
      {"[1]\n\n  ]", "trailing characters at line 3 column 3"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\ud800")", "lone surrogate in hex escape at line 1 column 8"},
      {R"("\ud800x")", "lone surrogate in hex escape at line 1 column 8"},
      {R"("\ud800\u0041")", "lone surrogate in hex escape at line 1 column 10"},
      {R"("\udc00")", "lone surrogate in hex escape at line 1 column 8"},
      {"\"ab\xff\"", "invalid unicode code point at line 1 column 4"},
      {"{\"k\xc0\xaf\":1}", "invalid unicode code point at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 8"},
      {"1e99999999999999999999", "number out of range at line 1 column 12"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << c.text;

  const ParseResult result = parse("{\n  \"a\": [1,\n    ]\n}");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (ParseError{"trailing comma", 3, 5}));
}

// Every ill-formed byte sequence the UTF-8 kit knows of is rejected, in
// strings and keys, and every well-formed one kept as it is.
TEST(JsonParse, AcceptsExactlyWellFormedUtf8) {
  const unsigned char probes[] = {0x20, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
  int valid = 0, invalid = 0;
  for (int lead = 0x80; lead <= 0xff; ++lead) {
    for (const unsigned char b1 : probes) {
      for (const unsigned char b2 : probes) {
        for (const unsigned char b3 : probes) {
          std::string bytes{static_cast<char>(lead), static_cast<char>(b1), static_cast<char>(b2),
                            static_cast<char>(b3)};
          const bool ok = utf8::is_valid(bytes);
          (ok ? valid : invalid)++;
          const ParseResult as_string = parse("\"" + bytes + "\"");
          ASSERT_EQ(bool(as_string), ok)
              << std::hex << lead << ' ' << int(b1) << ' ' << int(b2) << ' ' << int(b3);
          if (ok) {
            EXPECT_EQ(as_string.value(), Value(bytes));
          }
          ASSERT_EQ(bool(parse("{\"" + bytes + "\":0}")), ok) << std::hex << lead << ' ' << int(b1);
        }
      }
    }
  }
  // The probes reach both outcomes for every kind of lead byte.
  EXPECT_GT(valid, 1000);
  EXPECT_GT(invalid, 10000);
}

std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += open;
  out += inner;
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

TEST(JsonParse, LimitsNestingTo127) {
  EXPECT_TRUE(parse(nested(127, "[", "", "]")));
  EXPECT_TRUE(parse(nested(127, "{\"a\":", "1", "}")));
  EXPECT_TRUE(parse(nested(63, "[{\"k\":", "[]", "}]")));  // 126 + the innermost []
  EXPECT_EQ(parse_error(nested(128, "[", "", "]")), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(nested(128, "{\"a\":", "1", "}")), "recursion limit exceeded at line 1 column 636");
  EXPECT_EQ(parse_error(nested(64, "[{\"k\":", "[]", "}]")), "recursion limit exceeded at line 1 column 380");
  EXPECT_EQ(parse_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");

  // The deepest accepted document reads back as written.
  const Value deep = parse_ok(nested(127, "[", "7", "]"));
  const Value* v = &deep;
  for (int i = 0; i < 127; ++i) {
    ASSERT_EQ(v->as_array().size(), 1u);
    v = &v->as_array()[0];
  }
  EXPECT_EQ(*v, Value(7));
}

TEST(JsonValue, FindsTheLastMemberWithTheKey) {
  const Value v = parse_ok(R"({"a":1,"b":2,"a":3})");
  ASSERT_NE(find(v.as_object(), "a"), nullptr);
  EXPECT_EQ(*find(v.as_object(), "a"), Value(3));
  EXPECT_EQ(*find(v.as_object(), "b"), Value(2));
  EXPECT_EQ(find(v.as_object(), "c"), nullptr);
  EXPECT_EQ(find(Object{}, ""), nullptr);
}

TEST(JsonValue, ComparesNumbersByKindAndText) {
  EXPECT_EQ(Value(std::uint64_t{5}), Value(5));  // small unsigned numbers are Int
  EXPECT_TRUE(Value(std::uint64_t{5}).is_int());
  EXPECT_NE(num("1.0", 1), num("1", 1));
  EXPECT_NE(num("1", 1), Value(1));
  EXPECT_NE(obj({{"a", 1}, {"b", 2}}), obj({{"b", 2}, {"a", 1}}));
}

TEST(JsonWrite, EscapesExactly) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"plain", R"("plain")"},
      {"\"\\", R"("\"\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\b\f\v", R"("\b\f\u000b")"},
      {"\x01\x1f\x1b", R"("\u0001\u001f\u001b")"},
      {"a\0b"sv, R"("a\u0000b")"},
      {"/ \x7f", "\"/ \x7f\""},
      {"caf\u00e9 \U0001F600", "\"caf\u00e9 \U0001F600\""},
      {"\xff\xc0", "\"\xff\xc0\""},  // bytes are written as they are
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_string(Value(c.text)), c.expected) << c.text;
    if (utf8::is_valid(c.text)) {
      EXPECT_EQ(parse_ok(c.expected), Value(c.text)) << c.expected;
    }
  }
}

TEST(JsonWrite, StreamsCompactAndPretty) {
  const auto write = [](Style style) {
    std::string out = "prefix:";
    Writer w(out, style);
    w.begin_object();
    w.key("s").value("te\"xt");
    w.key("n").begin_array().value(nullptr).value(true).value(-5).value(std::uint64_t{UINT64_MAX});
    w.value(Number{"1.50", 1.5}).value(7u).end_array();
    w.key("e").begin_object().end_object();
    w.key("l").begin_array().end_array();
    w.key("v").value(parse_ok(R"({"b":[1,{}],"a":"x"})"));
    w.key("std").value(std::string("str"));
    w.end_object();
    return out;
  };
  EXPECT_EQ(write(Style::Compact),
            R"(prefix:{"s":"te\"xt","n":[null,true,-5,18446744073709551615,1.50,7],"e":{},"l":[],)"
            R"("v":{"b":[1,{}],"a":"x"},"std":"str"})");
  EXPECT_EQ(write(Style::Pretty),
            "prefix:{\n"
            "  \"s\": \"te\\\"xt\",\n"
            "  \"n\": [\n"
            "    null,\n"
            "    true,\n"
            "    -5,\n"
            "    18446744073709551615,\n"
            "    1.50,\n"
            "    7\n"
            "  ],\n"
            "  \"e\": {},\n"
            "  \"l\": [],\n"
            "  \"v\": {\n"
            "    \"b\": [\n"
            "      1,\n"
            "      {}\n"
            "    ],\n"
            "    \"a\": \"x\"\n"
            "  },\n"
            "  \"std\": \"str\"\n"
            "}");
}

TEST(JsonWrite, WritesWholeValues) {
  const struct {
    std::string_view text;
    std::string_view compact;
    std::string_view pretty;
  } cases[] = {
      {R"({"a":1,"b":[1]})", R"({"a":1,"b":[1]})", "{\n  \"a\": 1,\n  \"b\": [\n    1\n  ]\n}"},
      {"[]", "[]", "[]"},
      {"{}", "{}", "{}"},
      {"[[],{}]", "[[],{}]", "[\n  [],\n  {}\n]"},
      {"-12", "-12", "-12"},
      {"1E+02", "1E+02", "1E+02"},
      {"-0", "0", "0"},
      {" \"x\" ", R"("x")", R"("x")"},
      {R"({"k":{"k":{"k":null}}})", R"({"k":{"k":{"k":null}}})",
       "{\n  \"k\": {\n    \"k\": {\n      \"k\": null\n    }\n  }\n}"},
  };
  for (const auto& c : cases) {
    const Value v = parse_ok(c.text);
    EXPECT_EQ(to_string(v), c.compact) << c.text;
    EXPECT_EQ(to_string(v, Style::Pretty), c.pretty) << c.text;
  }
}

TEST(JsonWrite, SortsMembersByteWiseKeepingRepeatedKeysInOrder) {
  const Value v = parse_ok(R"({"b":1,"\u00e9":0,"a":{"d":1,"c":[{"y":1,"x":2}]},"a":0,"B":2,"":3,"ab":4})");
  EXPECT_EQ(to_string(v, Style::Compact, Order::Sorted),
            R"({"":3,"B":2,"a":{"c":[{"x":2,"y":1}],"d":1},"a":0,"ab":4,"b":1,)"
            "\"\u00e9\":0}");
  // Sorting is a view: the value keeps its document order.
  EXPECT_EQ(v.as_object().front().key, "b");
}

TEST(JsonWrite, RoundTripsEveryKind) {
  const std::string text =
      R"({"null":null,"t":true,"f":false,"ints":[0,-1,9223372036854775807,-9223372036854775808,)"
      R"(9223372036854775808,18446744073709551615],"floats":[1.0,-0.0,1e2,2.5E-3,18446744073709551616,)"
      R"(-9223372036854775809,1e-400],"s":"\u0000\u001f\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u007f",)"
      R"("dup":1,"dup":[],"nested":[[{"":{}}],[]],"":"empty key"})";
  const Value v = parse_ok(text);
  for (const Style style : {Style::Compact, Style::Pretty}) {
    const std::string written = to_string(v, style);
    EXPECT_EQ(parse_ok(written), v) << written;
    EXPECT_EQ(to_string(parse_ok(written), style), written);
  }
}

TEST(JsonDebug, WritesRustDebugForms) {
  const struct {
    std::string_view text;
    std::string_view single;
    std::string_view pretty;
  } cases[] = {
      {"null", "Null", "Null"},
      {"true", "Bool(true)", "Bool(true)"},
      {"5", "Number(5)", "Number(5)"},
      {"-9223372036854775808", "Number(-9223372036854775808)", "Number(-9223372036854775808)"},
      {"18446744073709551615", "Number(18446744073709551615)", "Number(18446744073709551615)"},
      {"1.50", "Number(1.5)", "Number(1.5)"},
      {"4", "Number(4)", "Number(4)"},
      {"4.0", "Number(4.0)", "Number(4.0)"},
      {"1e16", "Number(1e16)", "Number(1e16)"},
      {"18446744073709551616", "Number(1.8446744073709552e19)", "Number(1.8446744073709552e19)"},
      {R"("te\"xt")", R"(String("te\"xt"))", R"(String("te\"xt"))"},
      {"[1, null]", "Array [Number(1), Null]", "Array [\n    Number(1),\n    Null,\n]"},
      {"[]", "Array []", "Array []"},
      {"{}", "Object {}", "Object {}"},
      {R"({"b": false, "a": null})", R"(Object {"a": Null, "b": Bool(false)})",
       "Object {\n    \"a\": Null,\n    \"b\": Bool(false),\n}"},
      {R"({"a": [1]})", R"(Object {"a": Array [Number(1)]})",
       "Object {\n    \"a\": Array [\n        Number(1),\n    ],\n}"},
      {R"({"k": 1, "j": [], "k": 2, "k": {}})", R"(Object {"j": Array [], "k": Object {}})",
       "Object {\n    \"j\": Array [],\n    \"k\": Object {},\n}"},
      {R"([[{"x": [[]]}], 2])", "Array [Array [Object {\"x\": Array [Array []]}], Number(2)]",
       "Array [\n"
       "    Array [\n"
       "        Object {\n"
       "            \"x\": Array [\n"
       "                Array [],\n"
       "            ],\n"
       "        },\n"
       "    ],\n"
       "    Number(2),\n"
       "]"},
  };
  for (const auto& c : cases) {
    const Value v = parse_ok(c.text);
    EXPECT_EQ(debug(v), c.single) << c.text;
    EXPECT_EQ(debug_pretty(v), c.pretty) << c.text;
  }
}

TEST(JsonDebug, EscapesStringsLikeRust) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"plain", R"("plain")"},
      {"\"\\\n\r\t", R"("\"\\\n\r\t")"},
      {"a\0b"sv, R"("a\0b")"},
      {"\x01\x1b\x1f\x7f\b\f", R"("\u{1}\u{1b}\u{1f}\u{7f}\u{8}\u{c}")"},
      {"'/ caf\u00e9 \U0001F600 \u200b", "\"'/ caf\u00e9 \U0001F600 \u200b\""},
  };
  for (const auto& c : cases) {
    std::string out = "=";
    debug_string(out, c.text);
    EXPECT_EQ(out, "=" + std::string(c.expected)) << c.text;
  }
}

// The layout records share with JSON values.
TEST(JsonDebug, LaysOutStructsTuplesListsAndMaps) {
  const auto render = [](bool pretty) {
    std::string out;
    DebugWriter w(out, pretty);
    w.open("Name", DebugWriter::Shape::Struct);
    w.field("a");
    w.out() += "1";
    w.field("b");
    w.open("Some", DebugWriter::Shape::Tuple);
    w.entry();
    w.open("", DebugWriter::Shape::List);
    w.entry();
    w.out() += "2";
    w.entry();
    w.out() += "3";
    w.close();
    w.close();
    w.field("c");
    w.open("Unit", DebugWriter::Shape::Struct);
    w.close();
    w.field("d");
    w.open("", DebugWriter::Shape::Map);
    w.close();
    w.field("e");
    w.open("", DebugWriter::Shape::Map);
    w.entry();
    w.out() += "\"k\": ";
    w.open("None", DebugWriter::Shape::Tuple);
    w.close();
    w.close();
    w.close();
    return out;
  };
  EXPECT_EQ(render(false), R"(Name { a: 1, b: Some([2, 3]), c: Unit, d: {}, e: {"k": None} })");
  EXPECT_EQ(render(true),
            "Name {\n"
            "    a: 1,\n"
            "    b: Some(\n"
            "        [\n"
            "            2,\n"
            "            3,\n"
            "        ],\n"
            "    ),\n"
            "    c: Unit,\n"
            "    d: {},\n"
            "    e: {\n"
            "        \"k\": None,\n"
            "    },\n"
            "}");

  // A JSON value inside a record continues the record's indentation.
  std::string out;
  DebugWriter w(out, true);
  w.open("Event", DebugWriter::Shape::Struct);
  w.field("json");
  write_debug(w, parse_ok("[true]"));
  w.close();
  EXPECT_EQ(out, "Event {\n    json: Array [\n        Bool(true),\n    ],\n}");
}

TEST(JsonDebug, FormatsFloatsShortestRustStyle) {
  const struct {
    double x;
    std::string_view debug;
    std::string display;
  } cases[] = {
      {1.5, "1.5", "1.5"},
      {4.0, "4.0", "4.0"},
      {-4.0, "-4.0", "-4.0"},
      {0.001, "0.001", "0.001"},
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1e-4, "0.0001", "0.0001"},
      {9.9999e-5, "9.9999e-5", "0.000099999"},
      {1.5e-7, "1.5e-7", "0.00000015"},
      {-1.5e-7, "-1.5e-7", "-0.00000015"},
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998.0"},
      {1e16, "1e16", "10000000000000000.0"},
      {1.25e16, "1.25e16", "12500000000000000.0"},
      {1e20, "1e20", "100000000000000000000.0"},
      {123456.789, "123456.789", "123456.789"},
      {1e300, "1e300", "1" + std::string(300, '0') + ".0"},
      {1.7976931348623157e308, "1.7976931348623157e308", "17976931348623157" + std::string(292, '0') + ".0"},
      {5e-324, "5e-324", "0." + std::string(323, '0') + "5"},
      {2.2250738585072014e-308, "2.2250738585072014e-308",
       "0." + std::string(307, '0') + "22250738585072014"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_debug(c.x), c.debug) << c.debug;
    EXPECT_EQ(float_display(c.x), c.display) << c.debug;
  }
}

}  // namespace
}  // namespace kit::json
