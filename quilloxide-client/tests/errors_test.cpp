// Reading a reply as a command's result, and the texts and debug forms of
// the client's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/errors.h"
#include "kit/json/read.h"
#include "kit/record/debug.h"

namespace quilloxide::client {
namespace {

namespace api = quilloxide::api_types;

const std::string kUser =
    R"({"userId": 1, "agentUserId": "2", "userContactId": 3, "localDisplayName": "bot",)"
    R"( "profile": {"profileId": 4, "displayName": "bot", "fullName": "", "localAlias": ""},)"
    R"( "fullPreferences": {"timedMessages": {"allow": "yes"}, "fullDelete": {"allow": "no"},)"
    R"( "reactions": {"allow": "yes"}, "voice": {"allow": "yes"}, "files": {"allow": "yes"},)"
    R"( "calls": {"allow": "yes"}, "sessions": {"allow": "no"}, "commands": []}, "activeOrder": 5})";

// "ok: <user id>" for the expected reply, else the error's text.
std::string outcome(const std::string& reply) {
  auto read = read_response<api::ShowActiveUserResponse>(reply);
  if (auto* error = std::get_if<BadResponseError>(&read)) return error->text();
  const auto& active = std::get<0>(std::get<api::ShowActiveUserResponse>(read).value);
  return "ok: " + std::to_string(active->user.user_id);
}

TEST(ReadResponse, TellsTheResultFromEveryKindOfBadReply) {
  const std::string empty_message = kit::json::parse("").error().message;
  const std::string trailing = R"({"result":{"type":"activeUser","user":)" + kUser + "}} x";
  const struct {
    std::string reply, expected;
  } cases[] = {
      {R"({"result":{"type":"activeUser","user":)" + kUser + "}}", "ok: 1"},
      {R"({"error":{"type":"error","errorType":{"type":"noActiveUser"}}})",
       "Bad response:\n"
       "Error {\n"
       "    error_type: Object {\n"
       "        \"type\": String(\"noActiveUser\"),\n"
       "    },\n"
       "    undocumented: Object {},\n"
       "}\n"},
      // A chat error of a kind its reader keeps raw is still a chat error.
      {R"({"error":{"type":"somethingNew","x":1}})",
       "Bad response:\n"
       "Undocumented(\n"
       "    Object {\n"
       "        \"type\": String(\"somethingNew\"),\n"
       "        \"x\": Number(1),\n"
       "    },\n"
       ")\n"},
      // A result of another kind: the whole reply, keys sorted.
      {R"({"result":{"users":[],"type":"usersList"}})",
       "Unexpected response:\n{\n  \"result\": {\n    \"type\": \"usersList\",\n    \"users\": []\n  }\n}\n"},
      {"{}", "Unexpected response:\n{}\n"},
      {R"({"result":{},"error":{}})", "Unexpected response:\n{\n  \"error\": {},\n  \"result\": {}\n}\n"},
      {"", "Invalid JSON:\n" + empty_message + " at line 1 column 0\n"},
      {trailing, "Invalid JSON:\n" + kit::json::parse(trailing).error().text() + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.reply), c.expected) << c.reply;
}

TEST(ClientErrors, TextsDebugFormsAndChains) {
  const ClientError failure = ClientError::FfiFailure{ffi_core::CallError::failure()};
  EXPECT_EQ(failure.text(), "FFI failure: ffi call returned nullptr instead of string\n");
  EXPECT_EQ(kit::record::debug(failure), "FfiFailure(Failure)");
  EXPECT_EQ(kit::record::debug(failure, kit::record::Layout::Pretty), "FfiFailure(\n    Failure,\n)");

  const ClientError not_utf8 = ClientError::FfiFailure{ffi_core::CallError::NotUtf8{ffi_core::Utf8Error{3, 1}}};
  EXPECT_EQ(not_utf8.to_error().chain(),
            (std::vector<std::string>{"FFI failure: ffi call returned non-utf8 string invalid utf-8 sequence of 1 "
                                      "bytes from index 3\n",
                                      "ffi call returned non-utf8 string invalid utf-8 sequence of 1 bytes from index 3",
                                      "invalid utf-8 sequence of 1 bytes from index 3"}));

  const ClientError unexpected = ClientError::BadResponse{BadResponseError::Undocumented{kit::json::Object{}}};
  EXPECT_EQ(unexpected.text(), "Unexpected response:\n{}\n");
  EXPECT_EQ(kit::record::debug(unexpected), "BadResponse(Undocumented(Object {}))");
  EXPECT_EQ(kit::record::debug(unexpected, kit::record::Layout::Pretty),
            "BadResponse(\n    Undocumented(\n        Object {},\n    ),\n)");
  EXPECT_EQ(unexpected.to_error().chain(), (std::vector<std::string>{"Unexpected response:\n{}\n"}));

  const ClientError invalid = ClientError::BadResponse{BadResponseError::InvalidJson{"EOF at line 1 column 0"}};
  EXPECT_EQ(invalid.text(), "Invalid JSON:\nEOF at line 1 column 0\n");
  EXPECT_EQ(kit::record::debug(invalid), R"(BadResponse(InvalidJson("EOF at line 1 column 0")))");

  auto chat_error = read_response<api::ShowActiveUserResponse>(R"({"error":{"type":"errorStore","storeError":1}})");
  const ClientError bad = ClientError::BadResponse{std::get<BadResponseError>(chat_error)};
  EXPECT_EQ(kit::record::debug(bad),
            "BadResponse(ChatError(ErrorStore { store_error: Number(1), undocumented: Object {} }))");
  EXPECT_EQ(bad.to_error().chain().size(), 2u);  // the text, then the chat error
}

}  // namespace
}  // namespace quilloxide::client
