#include "kit/error.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

class ErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { set_backtraces_enabled(false); }
  void TearDown() override { set_backtraces_enabled(false); }
};

TEST_F(ErrorTest, DebugFormOfChains) {
  struct Case {
    std::vector<std::string> chain;  // outermost first
    std::string debug;
  };
  const Case cases[] = {
      {{"alone"}, "alone"},
      {{"Failed to open Wispline database", "file is not a database"},
       "Failed to open Wispline database\n\nCaused by:\n    file is not a database"},
      {{"outer", "middle", "root"}, "outer\n\nCaused by:\n    0: middle\n    1: root"},
      // Further lines of a cause are indented to the depth of its first line.
      {{"outer", "two\nlines"}, "outer\n\nCaused by:\n    two\n    lines"},
      {{"outer", "a\nb", "c"}, "outer\n\nCaused by:\n    0: a\n       b\n    1: c"},
      {{"outer", "trailing\n", "x"}, "outer\n\nCaused by:\n    0: trailing\n       \n    1: x"},
  };
  for (const auto& c : cases) {
    Error error(c.chain.back());
    for (auto it = c.chain.rbegin() + 1; it != c.chain.rend(); ++it) error = std::move(error).context(*it);
    EXPECT_EQ(error.text(), c.chain.front());
    EXPECT_EQ(error.chain(), c.chain);
    EXPECT_EQ(error.debug(), c.debug);
  }
}

TEST_F(ErrorTest, NumbersRightAlignedInFiveColumns) {
  Error error("root");
  for (int i = 0; i < 11; ++i) error = std::move(error).context("layer " + std::to_string(i));
  std::string debug = error.debug();
  EXPECT_NE(debug.find("\n    9: layer 0\n   10: root"), std::string::npos) << debug;
}

TEST_F(ErrorTest, ContextOnConstCopyLeavesOriginal) {
  const Error inner("cause");
  Error outer = inner.context("outer");
  EXPECT_EQ(inner.chain().size(), 1u);
  EXPECT_EQ(outer.debug(), "outer\n\nCaused by:\n    cause");
}

TEST_F(ErrorTest, BacktraceRecordedOnlyWhenEnabled) {
  EXPECT_FALSE(Error("off").backtrace().captured());

  set_backtraces_enabled(true);
  Error error = Error("on").context("outer");
  ASSERT_TRUE(error.backtrace().captured());
  std::string debug = error.debug();
  const std::string head = "outer\n\nCaused by:\n    on\n\nStack backtrace:\n";
  ASSERT_EQ(debug.substr(0, head.size()), head);
  // Frames are numbered from 0 and the form has no trailing white space.
  EXPECT_EQ(debug.substr(head.size(), 6), "   0: ");
  EXPECT_NE(debug.back(), '\n');
  EXPECT_NE(debug.back(), ' ');
  // This test's own function is among the frames.
  EXPECT_NE(debug.find("BacktraceRecordedOnlyWhenEnabled"), std::string::npos) << debug;
}

TEST_F(ErrorTest, ResultCarriesValueOrError) {
  Result<std::string> ok(std::string("value"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "value");

  Result<std::string> failed(Error("nope"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "nope");

  Result<std::string> copy = failed;
  failed = std::string("later");
  EXPECT_EQ(copy.error().text(), "nope");
  EXPECT_EQ(failed.value(), "later");

  Result<void> done;
  EXPECT_TRUE(done);
  Result<void> bad(Error("bad"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(Result<void>(bad).error().text(), "bad");
}

}  // namespace
}  // namespace kit
