#include "kit/secret.h"

#include <gtest/gtest.h>

#include <sstream>

#include <fmt/format.h>
#include <fmt/ostream.h>

namespace kit {
namespace {

TEST(SecretTest, NeverShowsItsContent) {
  Secret secret(std::string_view("hunter2"));
  std::ostringstream out;
  out << secret;
  EXPECT_EQ(out.str(), "<scrubbed-bytes>");
  EXPECT_EQ(fmt::format("{}", fmt::streamed(secret)), "<scrubbed-bytes>");
  EXPECT_EQ(secret.view(), "hunter2");
}

TEST(SecretTest, TakingAStringWipesItsBuffer) {
  std::string source = "a passphrase long enough to live on the heap";
  const char* buffer = source.data();
  const std::size_t capacity = source.capacity();
  Secret secret(std::move(source));
  EXPECT_EQ(secret.view(), "a passphrase long enough to live on the heap");
  // The string still owns its buffer (wipe keeps it); every byte is zero now.
  ASSERT_EQ(source.data(), buffer);
  EXPECT_TRUE(source.empty());
  for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(buffer[i], '\0') << i;
}

TEST(SecretTest, AppendGrowsAndKeepsBytes) {
  Secret secret;
  EXPECT_TRUE(secret.empty());
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    std::string piece(static_cast<std::size_t>(i % 7 + 1), static_cast<char>('a' + i % 26));
    secret.append(piece);
    expected += piece;
  }
  EXPECT_EQ(secret.view(), expected);
  secret.clear();
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(secret.view(), "");
}

TEST(SecretTest, MoveLeavesSourceEmptyAndCloneIsIndependent) {
  Secret a(std::string_view("key"));
  Secret b = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from state is specified
  EXPECT_EQ(b.view(), "key");
  Secret c = b.clone();
  b.clear();
  EXPECT_EQ(c.view(), "key");
  c = Secret(std::string_view("other"));
  EXPECT_EQ(c.view(), "other");
}

TEST(SecretTest, ComparesContents) {
  EXPECT_EQ(Secret(std::string_view("abc")), Secret(std::string_view("abc")));
  EXPECT_FALSE(Secret(std::string_view("abc")) == Secret(std::string_view("abd")));
  EXPECT_FALSE(Secret(std::string_view("abc")) == Secret(std::string_view("ab")));
  EXPECT_EQ(Secret(), Secret(std::string_view("")));
  // Embedded NUL bytes are content like any other.
  EXPECT_FALSE(Secret(std::string_view("a\0b", 3)) == Secret(std::string_view("a\0c", 3)));
}

TEST(SecretTest, WipeZeroesWholeCapacity) {
  std::string text(64, 'x');
  text.resize(3);
  const char* buffer = text.data();
  wipe(text);
  EXPECT_TRUE(text.empty());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(buffer[i], '\0') << i;
}

}  // namespace
}  // namespace kit
