// Debug texts of API records in both layouts: the shapes that reach people
// (a chat error is shown by its pretty text), empty lists and catch-alls, and
// key material that no text may show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_types/chats.h"
#include "api_types/errors.h"
#include "api_types/preferences.h"
#include "api_types/responses.h"
#include "record_cases.h"

namespace quilloxide::api_types {
namespace {

using namespace cases;

TEST(DebugText, ChatErrorKindsInBothLayouts) {
  const struct {
    std::string input;
    std::string compact;
    std::string pretty;
  } table[] = {
      {R"("x")", "Undocumented(String(\"x\"))", "Undocumented(\n    String(\"x\"),\n)"},
      {R"({"type": "error", "errorType": {"type": "noActiveUser"}})",
       "Error { error_type: Object {\"type\": String(\"noActiveUser\")}, undocumented: Object {} }",
       "Error {\n"
       "    error_type: Object {\n"
       "        \"type\": String(\"noActiveUser\"),\n"
       "    },\n"
       "    undocumented: Object {},\n"
       "}"},
      {R"({"type": "errorAgent", "agentError": {"type": "NO_MSG"}, "agentConnId": "YQ", "z": [1]})",
       "ErrorAgent { agent_error: Object {\"type\": String(\"NO_MSG\")}, agent_conn_id: \"YQ\", connection_entity: "
       "None, undocumented: Object {\"z\": Array [Number(1)]} }",
       "ErrorAgent {\n"
       "    agent_error: Object {\n"
       "        \"type\": String(\"NO_MSG\"),\n"
       "    },\n"
       "    agent_conn_id: \"YQ\",\n"
       "    connection_entity: None,\n"
       "    undocumented: Object {\n"
       "        \"z\": Array [\n"
       "            Number(1),\n"
       "        ],\n"
       "    },\n"
       "}"},
  };
  for (const auto& c : table) {
    const auto error = read_ok<errors::ChatError>(c.input);
    EXPECT_EQ(kit::record::debug(error), c.compact) << c.input;
    EXPECT_EQ(kit::record::debug(error, Layout::Pretty), c.pretty) << c.input;
    // Shown to people, a chat error is exactly its pretty text.
    EXPECT_EQ(error.text(), c.pretty) << c.input;
  }
}

TEST(DebugText, EmptyListsInBothLayouts) {
  const std::string menu = R"({"type": "menu", "label": "M", "commands": []})";
  EXPECT_EQ(outcome<ChatBotCommand>(menu), "Menu { label: \"M\", commands: [], undocumented: Object {} }");
  EXPECT_EQ(outcome<ChatBotCommand>(menu, Layout::Pretty),
            "Menu {\n    label: \"M\",\n    commands: [],\n    undocumented: Object {},\n}");

  const std::vector<kit::json::Value> no_items;
  EXPECT_EQ(kit::record::debug(no_items), "[]");
  EXPECT_EQ(kit::record::debug(no_items, Layout::Pretty), "[]");

  const auto items = read_ok<std::vector<kit::json::Value>>(R"([{"b": 1, "a": 2}, null])");
  EXPECT_EQ(kit::record::debug(items), "[Object {\"a\": Number(2), \"b\": Number(1)}, Null]");
  EXPECT_EQ(kit::record::debug(items, Layout::Pretty),
            "[\n    Object {\n        \"a\": Number(2),\n        \"b\": Number(1),\n    },\n    Null,\n]");
}

TEST(DebugText, SharedReplyRecordsPrintAsTheRecord) {
  auto read = read_reply<ApiSendMessagesResponse>(R"({"result": {"type": "newChatItems", "user": )" + kUser +
                                                  R"(, "chatItems": []}})");
  const auto& shape = std::get<FfiResponseShape<ApiSendMessagesResponse>>(read);
  const auto& response = std::get<FfiResponseShape<ApiSendMessagesResponse>::Result>(shape.value).result;
  const std::string pretty = kit::record::debug(response, Layout::Pretty);
  EXPECT_TRUE(pretty.starts_with("NewChatItems(\n    NewChatItemsResponse {\n        user: User {\n")) << pretty;
  EXPECT_TRUE(pretty.ends_with("        chat_items: [],\n        undocumented: Object {},\n    },\n)")) << pretty;
}

TEST(DebugText, KeyMaterialNeverShows) {
  // Every place a key can sit in the new records: a pending connection's
  // invitation link (inside a chat), a QFTP file's description and its
  // encryption arguments.
  const std::string pending = object(also(
      kPending, "connLinkInv",
      R"({"connFullLink": "https://quill.example/i#SECRET1", "connShortLink": "https://q.example/SECRET2"})"));
  const std::string reaction =
      R"({"user": )" + kUser + R"(, "reaction": {"chatInfo": {"type": "contactConnection", "contactConnection": )" +
      pending +
      R"(}, "chatReaction": {"chatDir": {}, "chatItem": {}, "sentAt": "t", "reaction": {"type": "emoji", "emoji": "x"}}}})";
  const std::string meta =
      R"({"fileId": 1, "fileName": "f", "filePath": "p", "fileSize": 1, "chunkSize": 1, "qftpSndFile":)"
      R"( {"agentSndFileId": "i", "privateSndFileDescr": "SECRET3", "cryptoArgs": {"fileKey": "SECRET4",)"
      R"( "fileNonce": "SECRET5"}}})";

  const auto reply = read_ok<ChatItemReactionResponse>(reaction);
  ASSERT_EQ(reply.reaction.chat_info.value.index(), ChatInfo::kContactConnection);
  const auto file = read_ok<FileTransferMeta>(meta);
  ASSERT_TRUE(file.qftp_snd_file.has_value());
  for (const auto layout : {Layout::Compact, Layout::Pretty}) {
    for (const std::string& text : {kit::record::debug(reply, layout), kit::record::debug(file, layout)}) {
      EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
      EXPECT_NE(text.find("<scrubbed-bytes>"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace quilloxide::api_types
