#include "kit/utf8.h"

#include <gtest/gtest.h>

namespace kit::utf8 {
namespace {

TEST(Utf8, ReplacesEachIllFormedSubpartOnce) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"plain", "plain"},
      {"caf\u00E9 \U0001F600", "caf\u00E9 \U0001F600"},
      {"a\xff" "b", "a\uFFFD" "b"},
      {"\xe2\x82", "\uFFFD"},                   // truncated three-byte sequence
      {"\xf0\x9f\x98", "\uFFFD"},               // truncated four-byte sequence
      {"\xf0\x9f\x98x", "\uFFFDx"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},             // overlong
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},   // surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80", "\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::to_valid_lossy(c.text), c.expected) << c.text;
    EXPECT_EQ(utf8::is_valid(c.text), c.text == c.expected) << c.text;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\u00A0\u3000x\u2028\u0085", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not white space
      {" \xff ", "\xff"},                   // ill-formed bytes are kept and stop the trimming
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace kit::utf8
