// The call layer: texts taken over from the core, commands with NUL bytes,
// the runtime's one start, and the texts and debug forms of the errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ffi_core/call.h"
#include "ffi_core/errors.h"
#include "kit/json/read.h"
#include "kit/record/debug.h"
#include "kit/record/read.h"
#include "standin_gtest.h"

namespace quilloxide::ffi_core {
namespace {

using namespace std::string_literals;

char* core_text(const std::string& bytes) {
  auto* out = static_cast<char*>(std::malloc(bytes.size() + 1));
  std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = '\0';
  return out;
}

std::string shown(const CallResult& result) {
  if (const auto* error = std::get_if<CallError>(&result)) return "error: " + error->text();
  return "text: " + std::get<std::string>(result);
}

TEST(CallLayer, TakesOverCoreTextsAndReleasesThemOnEveryPath) {
  const struct {
    std::optional<std::string> bytes;  // nullopt: the core returned a null pointer
    std::string expected;
  } cases[] = {
      {std::nullopt, "error: ffi call returned nullptr instead of string"},
      {"", "text: "},
      {R"({"result":{"type":"chatStarted"}})", R"(text: {"result":{"type":"chatStarted"}})"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "text: caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"ab\xFF", "error: ffi call returned non-utf8 string invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xE2\x82\x41", "error: ffi call returned non-utf8 string invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xC0\x80", "error: ffi call returned non-utf8 string invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0\x80", "error: ffi call returned non-utf8 string invalid utf-8 sequence of 1 bytes from index 0"},
      {"ok\xF0\x9F\x98", "error: ffi call returned non-utf8 string incomplete utf-8 byte sequence from index 2"},
      {"ok\xE2", "error: ffi call returned non-utf8 string incomplete utf-8 byte sequence from index 2"},
  };
  for (const auto& c : cases) {
    char* text = c.bytes ? core_text(*c.bytes) : nullptr;
    EXPECT_EQ(shown(c_res_to_string(text)), c.expected);
    EXPECT_EQ(text, nullptr) << c.expected;  // released (a leak or double free shows under ASan)
  }
}

TEST(CallLayer, ACommandWithANulByteNeverReachesTheCore) {
  standin::report_to_gtest();  // a call into the stand-in with this handle would be reported
  const CallResult result = QuillnetChat::send_cmd(nullptr, "ab\0cd"s);
  ASSERT_TRUE(std::holds_alternative<CallError>(result));
  const auto& error = std::get<CallError>(result);
  EXPECT_EQ(error.text(),
            "null byte injection in one of the input strings nul byte found in provided data at position: 2");
  EXPECT_EQ(kit::record::debug(error), "NullByteInput(NulError(2, [97, 98, 0, 99, 100]))");
}

TEST(CallLayer, TheRuntimeStartsOnceWithItsOptions) {
  standin::report_to_gtest();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(start_core_runtime);
  for (auto& t : threads) t.join();
  start_core_runtime();
  const auto starts = standin::runtime_starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (std::vector<std::string>{"quillnet", "+RTS", "-A64m", "-H64m", "-xn",
                                                 "--install-signal-handlers=no"}));
  EXPECT_TRUE(standin::runtime_argv_terminated());
}

TEST(Errors, TextsAndDebugForms) {
  const auto parse_error = kit::json::parse("{\"a\":").error();
  const struct {
    CallError error;
    std::string text, debug, pretty;
  } cases[] = {
      {CallError::failure(), "ffi call returned nullptr instead of string", "Failure", "Failure"},
      {CallError::NullByteInput{NulError{1, "a\0"s, false}},
       "null byte injection in one of the input strings nul byte found in provided data at position: 1",
       "NullByteInput(NulError(1, [97, 0]))",
       "NullByteInput(\n    NulError(\n        1,\n        [\n            97,\n            0,\n        ],\n    ),\n)"},
      {CallError::NullByteInput{*find_nul("k\0ey"s, true)},
       "null byte injection in one of the input strings nul byte found in provided data at position: 1",
       "NullByteInput(NulError(1, <scrubbed-bytes>))",
       "NullByteInput(\n    NulError(\n        1,\n        <scrubbed-bytes>,\n    ),\n)"},
      {CallError::NotUtf8{Utf8Error{4, 1}}, "ffi call returned non-utf8 string invalid utf-8 sequence of 1 bytes from index 4",
       "NotUtf8(Utf8Error { valid_up_to: 4, error_len: Some(1) })",
       "NotUtf8(\n    Utf8Error {\n        valid_up_to: 4,\n        error_len: Some(\n            1,\n        ),\n    },\n)"},
      {CallError::NotUtf8{Utf8Error{2, std::nullopt}},
       "ffi call returned non-utf8 string incomplete utf-8 byte sequence from index 2",
       "NotUtf8(Utf8Error { valid_up_to: 2, error_len: None })",
       "NotUtf8(\n    Utf8Error {\n        valid_up_to: 2,\n        error_len: None,\n    },\n)"},
      {CallError::InvalidJson{parse_error}, "ffi call returned invalid JSON " + parse_error.text(),
       "InvalidJson(Error(\"" + parse_error.message + "\", line: 1, column: 5))",
       "InvalidJson(\n    Error(\n        \"" + parse_error.message + "\",\n        line: 1,\n        column: 5,\n    ),\n)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(kit::record::debug(c.error), c.debug);
    EXPECT_EQ(kit::record::debug(c.error, kit::record::Layout::Pretty), c.pretty);
    // An init error of a failed call shows the call error unchanged.
    const InitError init(c.error);
    EXPECT_EQ(init.text(), c.text);
    EXPECT_EQ(kit::record::debug(init), "CallError(" + c.debug + ")");
  }
}

TEST(Errors, ARefusedStartShowsTheReplyAsIndentedJson) {
  auto reply = kit::json::parse(R"({"type":"errorNotADatabase","dbFile":"./db/x_chat.db","more":[1,{}]})");
  ASSERT_TRUE(reply);
  const InitError error(InitError::DbError{kit::record::canonical(*reply)});
  EXPECT_EQ(error.text(),
            "cannot create DB connection:\n"
            "{\n"
            "  \"dbFile\": \"./db/x_chat.db\",\n"
            "  \"more\": [\n"
            "    1,\n"
            "    {}\n"
            "  ],\n"
            "  \"type\": \"errorNotADatabase\"\n"
            "}");
  EXPECT_EQ(kit::record::debug(error),
            R"(DbError(Object {"dbFile": String("./db/x_chat.db"), "more": Array [Number(1), Object {}], )"
            R"("type": String("errorNotADatabase")}))");
}

TEST(Errors, ErrorChainsNameTheUnderlyingError) {
  const CallError error = CallError::NotUtf8{Utf8Error{0, 1}};
  const kit::Error chained = error.to_error();
  EXPECT_EQ(chained.chain(), (std::vector<std::string>{error.text(), "invalid utf-8 sequence of 1 bytes from index 0"}));
  EXPECT_EQ(CallError::failure().to_error().chain(),
            (std::vector<std::string>{"ffi call returned nullptr instead of string"}));
}

}  // namespace
}  // namespace quilloxide::ffi_core
