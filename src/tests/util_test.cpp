#include <map>
#include <memory>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/user_id.h"
#include "core/util/error_msg_fmt.h"
#include "core/util/pending_item_queue.h"
#include "kit/error.h"

namespace wispline::core {
namespace {

using Parsed = std::variant<UserId, ParseIntError>;

TEST(UserId, FromStr) {
  const struct {
    std::string_view text;
    Parsed expected;
  } cases[] = {
      {"42", UserId(42)},
      {"+42", UserId(42)},
      {"0042", UserId(42)},
      {"-7", UserId(-7)},
      {"-0", UserId(0)},
      {"9223372036854775807", UserId(INT64_MAX)},
      {"-9223372036854775808", UserId(INT64_MIN)},
      {"-00009223372036854775808", UserId(INT64_MIN)},
      {"9223372036854775808", ParseIntError::TooLarge},
      {"+99999999999999999999", ParseIntError::TooLarge},
      {"-9223372036854775809", ParseIntError::TooSmall},
      {"-99999999999999999999", ParseIntError::TooSmall},
      {"", ParseIntError::Empty},
      {"+", ParseIntError::InvalidDigit},
      {"-", ParseIntError::InvalidDigit},
      {" 42", ParseIntError::InvalidDigit},
      {"42 ", ParseIntError::InvalidDigit},
      {"4 2", ParseIntError::InvalidDigit},
      {"--42", ParseIntError::InvalidDigit},
      {"+-42", ParseIntError::InvalidDigit},
      {"1e3", ParseIntError::InvalidDigit},
      {"0x2A", ParseIntError::InvalidDigit},
      {"42\n", ParseIntError::InvalidDigit},
      {"\xd9\xa4", ParseIntError::InvalidDigit},  // ARABIC-INDIC DIGIT FOUR
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserId::from_str(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(UserId, DisplayLikeAnIntegerAndDebugWithTheTypeName) {
  EXPECT_EQ(fmt::format("{}", UserId(-5)), "-5");
  EXPECT_EQ(fmt::format("{}", UserId(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(fmt::format("{:>5}", UserId(-5)), "   -5");
  EXPECT_EQ(fmt::format("{:*<4}", UserId(7)), "7***");
  EXPECT_EQ(fmt::format("{:+}", UserId(7)), "+7");
  EXPECT_EQ(fmt::format("{:06}", UserId(-5)), "-00005");
  EXPECT_EQ(UserId(-5).debug(), "UserId(-5)");
  EXPECT_EQ(UserId(12).debug(), "UserId(12)");
}

TEST(UserId, OrdersAsTheInteger) {
  const std::map<UserId, int> by_id{{UserId(10), 0}, {UserId(-3), 0}, {UserId(2), 0}};
  std::string order;
  for (const auto& [id, _] : by_id) order += fmt::format("{} ", id);
  EXPECT_EQ(order, "-3 2 10 ");
}

}  // namespace

namespace util {
namespace {

TEST(ErrorMsgFmt, Renders) {
  const struct {
    std::string_view title;
    std::string_view error;
    std::string_view expected;
  } cases[] = {
      {"Password confirmation failed", "Passphrase mismatch",
       "\u26A0 *Password confirmation failed*\n\n!1 Passphrase mismatch!\n"},
      // Heading alone.
      {"T", "", "\u26A0 *T*\n\n"},
      // CR LF ends a line like LF; a final LF adds no empty line.
      {"T", "a\n\n  b  \r\nc\n", "\u26A0 *T*\n\n!1 a!\n\n!1 b!\n!1 c!\n"},
      // Blanks only: not an empty line.
      {"T", "x\n   \ny", "\u26A0 *T*\n\n!1 x!\n!1 !\n!1 y!\n"},
      // A lone CR LF is an empty line; a lone CR is white space on a line.
      {"T", "\r\n", "\u26A0 *T*\n\n\n"},
      {"T", "\r", "\u26A0 *T*\n\n!1 !\n"},
      {"T", "\n\n", "\u26A0 *T*\n\n\n\n"},
      // Unicode white space goes at both ends, inner blanks and other characters stay.
      {"T", "\u00A0\u3000\tsome  text\u2029\u0085 \u205F", "\u26A0 *T*\n\n!1 some  text!\n"},
      {"T", "\u200Bzero width\u200B", "\u26A0 *T*\n\n!1 \u200Bzero width\u200B!\n"},
      {"T", " caf\u00E9 ", "\u26A0 *T*\n\n!1 caf\u00E9!\n"},
      // Ill-formed bytes are kept and stop the trimming.
      {"T", " \xff \xe2\x80", "\u26A0 *T*\n\n!1 \xff \xe2\x80!\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorMsgFmt(c.title, c.error).to_string(), c.expected) << '"' << c.error << '"';
  }
}

TEST(ErrorMsgFmt, ShowsAnErrorByItsDisplayFormAndFormats) {
  const kit::Error error = kit::Error("file is not a database").context("Failed to open Wispline database");
  const ErrorMsgFmt msg("Setup failed", error);
  EXPECT_EQ(msg.to_string(), "\u26A0 *Setup failed*\n\n!1 Failed to open Wispline database!\n");
  EXPECT_EQ(fmt::format("{}", msg), msg.to_string());
  // Built from a temporary text, rendered later.
  const ErrorMsgFmt later("T", fmt::format("code {}", 7));
  EXPECT_EQ(later.to_string(), "\u26A0 *T*\n\n!1 code 7!\n");
}

TEST(PendingItemQueue, TakesAKeysItemsInArrivalOrder) {
  PendingItemQueue<std::string, std::unique_ptr<int>> queue;
  queue.put("first", std::make_unique<int>(1));
  queue.put("second", std::make_unique<int>(10));
  queue.put("first", std::make_unique<int>(2));
  queue.put("first", std::make_unique<int>(3));

  auto first = queue.take("first");
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(*first[0], 1);
  EXPECT_EQ(*first[1], 2);
  EXPECT_EQ(*first[2], 3);
  EXPECT_TRUE(queue.take("first").empty());
  EXPECT_TRUE(queue.take("absent").empty());

  auto second = queue.take("second");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(*second[0], 10);
  EXPECT_TRUE(queue.take("second").empty());

  // A taken key starts afresh.
  queue.put("first", std::make_unique<int>(4));
  auto again = queue.take("first");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(*again[0], 4);
}

TEST(PendingItemQueue, KeysOfTwoFieldsAreDistinct) {
  // A message key: chat id, then message id.
  PendingItemQueue<std::pair<std::int64_t, std::int32_t>, std::string> queue;
  queue.put({-100, 5}, "a");
  queue.put({-100, 6}, "b");
  queue.put({5, -100}, "c");
  EXPECT_EQ(queue.take({-100, 6}), std::vector<std::string>{"b"});
  EXPECT_EQ(queue.take({5, -100}), std::vector<std::string>{"c"});
  EXPECT_EQ(queue.take({-100, 5}), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace util
}  // namespace wispline::core
