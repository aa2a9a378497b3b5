// The command texts the bridge sends to the chat core, byte for byte.
#include "api_types/commands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kit/json/read.h"

namespace quilloxide::api_types {
namespace {

kit::json::Value json(std::string_view text) {
  auto parsed = kit::json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(*parsed) : kit::json::Value{};
}

template <CommandSyntax T>
std::string text_of(const T& command) {
  return command_text(command, 0);
}

ChatRef direct(std::int64_t id) { return ChatRef{ChatType::Direct, id, std::nullopt, {}}; }
ChatRef group(std::int64_t id) { return ChatRef{ChatType::Group, id, std::nullopt, {}}; }

ComposedMessage text_message(std::string_view content) {
  ComposedMessage m;
  m.msg_content = json(content);
  return m;
}

TEST(ChatRefText, SigilIdAndScope) {
  using Scope = GroupChatScope::MemberSupport;
  const struct {
    ChatRef ref;
    std::string_view text;
  } cases[] = {
      {direct(12), "@12"},
      {group(5), "#5"},
      {ChatRef{ChatType::Local, 1, std::nullopt, {}}, "*1"},
      {direct(-3), "@-3"},
      {ChatRef{ChatType::Group, 5, GroupChatScope{Scope{9, {}}}, {}}, "#5(_support:9)"},
      {ChatRef{ChatType::Group, 5, GroupChatScope{Scope{std::nullopt, {}}}, {}}, "#5(_support)"},
      // The writer does not check that scopes belong to groups.
      {ChatRef{ChatType::Direct, 2, GroupChatScope{Scope{-1, {}}}, json(R"({"x":1})")}, "@2(_support:-1)"},
  };
  for (const auto& c : cases) {
    std::string out = "prefix ";
    c.ref.append_command_syntax(out);
    EXPECT_EQ(out, "prefix " + std::string(c.text));
  }
}

TEST(CommandText, SimpleCommands) {
  const struct {
    std::string text;
    std::string_view expected;
  } cases[] = {
      {text_of(ApiDeleteChat{group(7), {ChatDeleteMode::Full{true}}}), "/_delete #7 full"},
      {text_of(ApiDeleteChat{direct(12), {ChatDeleteMode::Entity{false}}}), "/_delete @12 entity notify=off"},
      {text_of(ApiDeleteChat{direct(1), {ChatDeleteMode::Full{false}}}), "/_delete @1 full notify=off"},
      {text_of(ApiLeaveGroup{3}), "/_leave #3"},
      {text_of(ApiLeaveGroup{-1}), "/_leave #-1"},
      {text_of(ApiListGroups{2, 5, std::nullopt}), "/_groups 2 @5"},
      {text_of(ApiListGroups{2, std::nullopt, std::nullopt}), "/_groups 2"},
      {text_of(ApiListGroups{2, std::nullopt, SearchText::make("family friends").value()}),
       "/_groups 2 family friends"},
      {text_of(ApiListGroups{2, 5, SearchText::make("say \"hi\"").value()}), "/_groups 2 @5 say \"hi\""},
      {text_of(ApiDeleteUser{3, true, std::nullopt}), "/_delete user 3 del_qmp=on"},
      {text_of(ApiDeleteUser{3, false, "a\"b\\c\nd"}), R"(/_delete user 3 del_qmp=off "a\"b\\c\nd")"},
      {text_of(ApiSetActiveUser{3, std::nullopt}), "/_user 3"},
      {text_of(ApiSetActiveUser{3, "pw\b\f\x01"}), R"(/_user 3 "pw\b\f\u0001")"},
      {text_of(ReceiveFile{7, false, std::nullopt, false, std::nullopt}), "/freceive 7 inline=off"},
      {text_of(ReceiveFile{7, true, true, std::nullopt, "/tmp/f"}), "/freceive 7 approved_relays=on encrypt=on /tmp/f"},
      {text_of(ReceiveFile{7, false, false, true, std::nullopt}), "/freceive 7 encrypt=off inline=on"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// The search text goes into the command unquoted, so only texts that the
// command language reads back as themselves are accepted.
TEST(CommandText, SearchTextThatWouldReadDifferentlyIsRefused) {
  for (const std::string_view bad : {"", "@2 family", "@bob", " lead", "trail ", "two\nlines", "tab\there",
                                     "\xc2\xa0nbsp", "nbsp\xc2\xa0"}) {
    auto made = SearchText::make(std::string(bad));
    EXPECT_FALSE(made) << bad;
  }
  for (const std::string_view good : {"family", "a@b", "caf\xc3\xa9 \"quoted\" 'single'", "x y"}) {
    auto made = SearchText::make(std::string(good));
    ASSERT_TRUE(made) << good;
    EXPECT_EQ(made->text(), good);
  }
}

TEST(SendMessagesText, ChatReferenceFlagsAndMessages) {
  ApiSendMessages send{direct(4), false, std::nullopt, {text_message(R"({"type":"text","text":"hi"})")}};
  EXPECT_EQ(text_of(send), R"(/_send @4 json [{"msgContent":{"text":"hi","type":"text"},"mentions":{}}])");

  send.composed_messages.clear();
  EXPECT_EQ(text_of(send), "/_send @4 json []");

  send.ttl = 30;
  EXPECT_EQ(text_of(send), "/_send @4 ttl=30 json []");
  send.live_message = true;
  send.ttl = -5;
  send.send_ref = group(9);
  EXPECT_EQ(text_of(send), "/_send #9 live=on ttl=-5 json []");
}

TEST(SendMessagesText, ComposedMessageMembers) {
  ComposedMessage full = text_message(R"({"type":"file","text":""})");
  full.file_source = CryptoFile{"/fs/abc", CryptoFileArgs{"key", "nonce", json(R"({"z":1,"a":[{"y":1,"b":2}]})")},
                                json(R"({"extra":null})")};
  full.quoted_item_id = -2;
  full.mentions = {{"zed", 3}, {"al", 10}};
  full.undocumented = json(R"({"b":true,"a":"x"})");

  ComposedMessage plain_file = text_message(R"({"type":"text","text":"t"})");
  plain_file.file_source = CryptoFile{"/p", std::nullopt, {}};

  std::string out;
  write_composed_messages(out, {full, plain_file});
  EXPECT_EQ(out,
            R"([{"fileSource":{"filePath":"/fs/abc","cryptoArgs":{"fileKey":"key","fileNonce":"nonce",)"
            R"("a":[{"b":2,"y":1}],"z":1},"extra":null},"quotedItemId":-2,"msgContent":{"text":"","type":"file"},)"
            R"("mentions":{"al":10,"zed":3},"a":"x","b":true},)"
            R"({"fileSource":{"filePath":"/p"},"msgContent":{"text":"t","type":"text"},"mentions":{}}])");
  EXPECT_TRUE(kit::json::parse(out)) << "the array is one JSON value";
}

TEST(SendMessagesText, MentionsEntry) {
  std::string out;
  write_mentions_entry(out, {}, true);
  EXPECT_EQ(out, R"("mentions":{})");
  out.clear();
  write_mentions_entry(out, {{"b\"ob", -1}, {"al", 2}}, false);
  EXPECT_EQ(out, R"(,"mentions":{"al":2,"b\"ob":-1})");
}

TEST(SendMessagesText, CatchAllThatIsNotAnObjectIsAProgrammingFault) {
  ComposedMessage bad = text_message(R"({"type":"text","text":""})");
  bad.undocumented = json("[1]");
  std::string out;
  EXPECT_THROW(write_composed_messages(out, {bad}), std::logic_error);
}

TEST(ReactionText, EmojiUnknownAndKeptValue) {
  ApiChatItemReaction reaction{direct(12), 345, false, MsgReaction{MsgReaction::Emoji{"\xf0\x9f\x91\x8d", {}}}};
  EXPECT_EQ(text_of(reaction), "/_reaction @12 345 off {\"type\":\"emoji\",\"emoji\":\"\xf0\x9f\x91\x8d\"}");

  reaction.add = true;
  reaction.reaction = MsgReaction{MsgReaction::Emoji{"x", json(R"({"extra":1})")}};
  EXPECT_EQ(text_of(reaction), R"(/_reaction @12 345 on {"type":"emoji","emoji":"x","extra":1})");

  reaction.reaction = MsgReaction{MsgReaction::Unknown{"heart", json("[1,2]"), {}}};
  EXPECT_EQ(text_of(reaction), R"(/_reaction @12 345 on {"type":"unknown","tag":"heart","json":[1,2]})");

  reaction.chat_ref = group(4);
  reaction.reaction = MsgReaction{kit::record::Undocumented{json(R"({"type":"custom","id":5})")}};
  EXPECT_EQ(text_of(reaction), R"(/_reaction #4 345 on {"type":"custom","id":5})");
}

TEST(ProfileText, UserIdAndCompactProfile) {
  Profile profile;
  profile.display_name = "bob";
  profile.full_name = "Bob B";
  EXPECT_EQ(text_of(ApiUpdateProfile{3, profile}), R"(/_profile 3 {"displayName":"bob","fullName":"Bob B"})");
}

}  // namespace
}  // namespace quilloxide::api_types
