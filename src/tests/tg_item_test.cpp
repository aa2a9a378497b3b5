#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kit/json/read.h"
#include "tg/base64.h"
#include "core/util/mime.h"
#include "tg/outbound_item.h"

namespace wispline::tg {
namespace {

using wispline::core::util::MimeType;
MimeType mime(std::string_view text) { return std::move(MimeType::parse(text)).value(); }

OutboundUserInfo alice() { return {1001, "alice", "Alice", std::nullopt}; }

OutboundFileInfo file(std::string_view id, std::string_view type) {
  return {std::string(id) + "-file-id", std::string(id) + "-uniq-id", std::nullopt, mime(type), 1024};
}

// The stored text of a message from Alice with the given attachment kind.
std::string with_kind(std::string_view kind_json) {
  return std::string(R"({"Message":{"chat_id":1001,"id":{"message_id":1},"forwarder":null,)"
                     R"("user_info":{"id":1001,"pretty_id":"alice","first_name":"Alice","last_name":null},)"
                     R"("in_reply_to":null,"text":"","attachment":{"file_info":{"download_id":"a-file-id",)"
                     R"("uniq_id":"a-uniq-id","name":null,"mime":"audio/*","size":1024},"kind":)") +
         std::string(kind_json) + "}}}";
}

OutboundItem message_with(OutboundAttachmentKind kind) {
  return OutboundItem(OutboundMsgData{1001, 1, std::nullopt, alice(), std::nullopt, "",
                                      OutboundAttachment{file("a", "audio/*"), std::move(kind)}});
}

TEST(OutboundItemJson, EachVariantWritesItsExactTextAndReadsBack) {
  struct Case {
    const char* what;
    OutboundItem item;
    std::string text;
  };
  Case cases[] = {
      {"plain message", OutboundItem(OutboundMsgData{42, 7, std::nullopt, alice(), std::nullopt, "hi", std::nullopt}),
       R"({"Message":{"chat_id":42,"id":{"message_id":7},"forwarder":null,)"
       R"("user_info":{"id":1001,"pretty_id":"alice","first_name":"Alice","last_name":null},)"
       R"("in_reply_to":null,"text":"hi","attachment":null}})"},
      {"document reply",
       OutboundItem(OutboundMsgData{1001, 57, std::nullopt, alice(), 55, "see attached",
                                    OutboundAttachment{{"doc-file-id", "doc-uniq-id", "notes.pdf",
                                                        mime("application/pdf"), 48213},
                                                       {OutboundAttachmentKind::File{}}}}),
       R"({"Message":{"chat_id":1001,"id":{"message_id":57},"forwarder":null,"user_info":{"id":1001,)"
       R"("pretty_id":"alice","first_name":"Alice","last_name":null},"in_reply_to":{"message_id":55},)"
       R"("text":"see attached","attachment":{"file_info":{"download_id":"doc-file-id","uniq_id":"doc-uniq-id",)"
       R"("name":"notes.pdf","mime":"application/pdf","size":48213},"kind":"File"}}})"},
      {"forwarded video, negative chat, escapes",
       OutboundItem(OutboundMsgData{
           -1001234567890, -5, OutboundForwarderInfo{OutboundForwarderInfo::FullName{"Bob", std::nullopt}},
           OutboundUserInfo{18446744073709551615u, std::nullopt, "Zoë \"Z\"", "Line\nTwo"}, 2147483647,
           "tab\there \\ é 🙂",
           OutboundAttachment{file("v", "video/mp4"),
                              {OutboundAttachmentKind::Video{
                                  OutboundThumbnail{file("t", "image/jpeg"), {0xff, 0xd8, 0xff, 0xe0}}, 12}}}}),
       R"({"Message":{"chat_id":-1001234567890,"id":{"message_id":-5},)"
       R"("forwarder":{"FullName":{"first_name":"Bob","last_name":null}},)"
       R"("user_info":{"id":18446744073709551615,"pretty_id":null,"first_name":"Zoë \"Z\"","last_name":"Line\nTwo"},)"
       R"("in_reply_to":{"message_id":2147483647},"text":"tab\there \\ é 🙂","attachment":{"file_info":)"
       R"({"download_id":"v-file-id","uniq_id":"v-uniq-id","name":null,"mime":"video/mp4","size":1024},)"
       R"("kind":{"Video":{"thumbnail":{"file_info":{"download_id":"t-file-id","uniq_id":"t-uniq-id",)"
       R"("name":null,"mime":"image/jpeg","size":1024},"buf":"/9j/4A=="},"duration":12}}}}})"},
      {"virtual message",
       OutboundItem(OutboundVirtMsgData{42, 9, OutboundUserInfo{7, std::nullopt, "Eve", "Smith"}, "reacted 👍"}),
       R"({"VirtualMessage":{"chat_id":42,"msg_id":{"message_id":9},"user_info":{"id":7,"pretty_id":null,)"
       R"("first_name":"Eve","last_name":"Smith"},"text":"reacted 👍"}})"},
      {"profile picture",
       OutboundItem(OutboundProfileUpdates{42, OutboundUserInfo{7, "eve", "Eve", std::nullopt},
                                           OutboundUserInfo{7, "eve2", "Evelyn", std::nullopt}, {0xfb, 0xff}}),
       R"({"ProfilePicture":{"chat_id":42,"old_user_info":{"id":7,"pretty_id":"eve","first_name":"Eve",)"
       R"("last_name":null},"new_user_info":{"id":7,"pretty_id":"eve2","first_name":"Evelyn","last_name":null},)"
       R"("userpic":"+/8="}})"},
      {"profile without picture",
       OutboundItem(OutboundProfileUpdates{1, OutboundUserInfo{1, std::nullopt, "A", std::nullopt},
                                           OutboundUserInfo{1, std::nullopt, "B", std::nullopt}, {}}),
       R"({"ProfilePicture":{"chat_id":1,"old_user_info":{"id":1,"pretty_id":null,"first_name":"A",)"
       R"("last_name":null},"new_user_info":{"id":1,"pretty_id":null,"first_name":"B","last_name":null},)"
       R"("userpic":""}})"},
      {"reaction",
       OutboundItem(OutboundReactionUpdate{42, 3, alice(), {}, {"👍", "🔥"}}),
       R"({"Reaction":{"chat_id":42,"msg_id":{"message_id":3},"user_info":{"id":1001,"pretty_id":"alice",)"
       R"("first_name":"Alice","last_name":null},"old_emojis":[],"new_emojis":["👍","🔥"]}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.item.to_json(), c.text) << c.what;
    auto read = OutboundItem::from_json(c.text);
    ASSERT_TRUE(read) << c.what << ": " << read.error().text();
    EXPECT_TRUE(*read == c.item) << c.what;
  }
}

TEST(OutboundItemJson, EveryAttachmentKindWritesItsFormAndReadsBack) {
  using K = OutboundAttachmentKind;
  const OutboundThumbnail thumb{file("t", "image/png"), {1, 2, 3}};
  const std::string thumb_json =
      R"({"file_info":{"download_id":"t-file-id","uniq_id":"t-uniq-id","name":null,"mime":"image/png",)"
      R"("size":1024},"buf":"AQID"})";
  const struct {
    K kind;
    std::string json;
  } cases[] = {
      {{K::Audio{300}}, R"({"Audio":{"duration":300}})"},
      {{K::Animation{std::nullopt, 0}}, R"({"Animation":{"thumbnail":null,"duration":0}})"},
      {{K::Animation{thumb, 4294967295u}},
       R"({"Animation":{"thumbnail":)" + thumb_json + R"(,"duration":4294967295}})"},
      {{K::File{}}, R"("File")"},
      {{K::StaticSticker{thumb, "😀"}}, R"({"StaticSticker":{"thumbnail":)" + thumb_json + R"(,"emoji":"😀"}})"},
      {{K::VideoSticker{std::nullopt, std::nullopt}}, R"({"VideoSticker":{"thumbnail":null,"emoji":null}})"},
      {{K::AnimatedSticker{std::nullopt, "🐱"}}, R"({"AnimatedSticker":{"thumbnail":null,"emoji":"🐱"}})"},
      {{K::Image{std::nullopt}}, R"({"Image":{"thumbnail":null}})"},
      {{K::Video{thumb, 1}}, R"({"Video":{"thumbnail":)" + thumb_json + R"(,"duration":1}})"},
      {{K::Voice{59}}, R"({"Voice":{"duration":59}})"},
  };
  for (const auto& c : cases) {
    const OutboundItem item = message_with(c.kind);
    EXPECT_EQ(item.to_json(), with_kind(c.json));
    auto read = OutboundItem::from_json(with_kind(c.json));
    ASSERT_TRUE(read) << c.json << ": " << read.error().text();
    EXPECT_TRUE(*read == item) << c.json;
  }
}

TEST(OutboundItemJson, ReaderAcceptsOtherShapesOfTheSameData) {
  const OutboundItem plain(OutboundMsgData{-42, 7, std::nullopt, alice(), std::nullopt, "hi", std::nullopt});
  const struct {
    const char* what;
    std::string text;
    const OutboundItem* expected;  // null: compared with `plain`
  } cases[] = {
      {"white space around and inside",
       " \n\t{ \"Message\" : {\"chat_id\": -42, \"id\": {\"message_id\": 7}, \"forwarder\": null, \"user_info\": "
       "{\"id\": 1001, \"pretty_id\": \"alice\", \"first_name\": \"Alice\", \"last_name\": null}, "
       "\"in_reply_to\": null, \"text\": \"hi\", \"attachment\": null} }\r\n",
       nullptr},
      {"members in another order, optional ones left out",
       R"({"Message":{"text":"hi","user_info":{"first_name":"Alice","pretty_id":"alice","id":1001},)"
       R"("id":{"message_id":7},"chat_id":-42}})",
       nullptr},
      {"unknown members of any value skipped",
       R"({"Message":{"chat_id":-42,"extra":{"nested":[1,{"x":null}],"chat_id":5},"id":{"message_id":7,"more":true},)"
       R"("user_info":{"id":1001,"pretty_id":"alice","first_name":"Alice","is_bot":false},"text":"hi",)"
       R"("stored_file":"ignored"}})",
       nullptr},
  };
  for (const auto& c : cases) {
    auto read = OutboundItem::from_json(c.text);
    ASSERT_TRUE(read) << c.what << ": " << read.error().text();
    EXPECT_TRUE(*read == (c.expected ? *c.expected : plain)) << c.what;
  }

  // {"File":null} reads as "File"; {"Image":{}} as an image without thumbnail.
  auto file_kind = OutboundItem::from_json(with_kind(R"({"File":null})"));
  ASSERT_TRUE(file_kind) << file_kind.error().text();
  EXPECT_TRUE(*file_kind == message_with({OutboundAttachmentKind::File{}}));
  auto image = OutboundItem::from_json(with_kind(R"({"Image":{}})"));
  ASSERT_TRUE(image) << image.error().text();
  EXPECT_TRUE(*image == message_with({OutboundAttachmentKind::Image{std::nullopt}}));
  // A forwarder given by its single name.
  auto forwarded = OutboundItem::from_json(
      R"({"Message":{"chat_id":1,"id":{"message_id":2},"forwarder":{"Username":"news"},)"
      R"("user_info":{"id":3,"first_name":"C"},"text":""}})");
  ASSERT_TRUE(forwarded) << forwarded.error().text();
  const auto* data = forwarded->get_if<OutboundMsgData>();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->forwarder, (OutboundForwarderInfo{OutboundForwarderInfo::Username{"news"}}));
}

TEST(OutboundItemJson, ReaderRefusesWhatTheWriterNeverWrites) {
  const std::string user = R"("user_info":{"id":1,"first_name":"A"})";
  const auto message = [&](std::string_view members) {
    return R"({"Message":{"chat_id":1,"id":{"message_id":2},)" + user + R"(,"text":"t")" + std::string(members) +
           "}}";
  };
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"Message":{"chat_id":1,"chat_id":1,"id":{"message_id":2},)" + user + R"(,"text":""}})",
       "duplicate field `chat_id` at Message"},
      {R"({"Message":{"chat_id":1,"id":{"message_id":2},)" + user + "}}", "missing field `text` at Message"},
      {R"({"Message":{"chat_id":1,"id":{},)" + user + R"(,"text":""}})", "missing field `message_id` at Message.id"},
      {R"({"message":{}})",
       "unknown variant `message`, expected one of `Message`, `VirtualMessage`, `ProfilePicture`, `Reaction`"},
      {R"("Message")", "invalid type: string \"Message\", expected a variant that carries a record"},
      {R"("Other")",
       "unknown variant `Other`, expected one of `Message`, `VirtualMessage`, `ProfilePicture`, `Reaction`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {message(R"(},"Reaction":{)"), "invalid value: map, expected map with a single key"},
      {"[]", "invalid type: sequence, expected enum OutboundItem"},
      {R"({"Message":5})", "invalid type: integer `5`, expected struct OutboundMsgData at Message"},
      {R"({"Message":{"chat_id":1,"id":{"message_id":2},)" + user + R"(,"text":5}})",
       "invalid type: integer `5`, expected a string at Message.text"},
      {with_kind(R"("Audio")"),
       "invalid type: string \"Audio\", expected a variant that carries fields at Message.attachment.kind"},
      {with_kind(R"({"Audio":{}})"), "missing field `duration` at Message.attachment.kind.Audio"},
      {with_kind(R"({"Audio":null})"),
       "invalid type: null, expected struct Audio at Message.attachment.kind.Audio"},
      {with_kind(R"({"File":{}})"), "invalid type: map, expected unit variant at Message.attachment.kind.File"},
      {with_kind(R"("Sound")"),
       "unknown variant `Sound`, expected one of `Audio`, `Animation`, `File`, `StaticSticker`, `VideoSticker`, "
       "`AnimatedSticker`, `Image`, `Video`, `Voice` at Message.attachment.kind"},
      {message(R"(,"forwarder":{"Nick":"x"})"),
       "unknown variant `Nick`, expected `Username` or `FullName` at Message.forwarder"},
      {message(R"(,"forwarder":"Username")"),
       "invalid type: string \"Username\", expected a variant that carries data at Message.forwarder"},
      {message(R"(,"forwarder":{"FullName":{}})"), "missing field `first_name` at Message.forwarder.FullName"},
      {R"({"Message":{"chat_id":1,"id":{"message_id":2147483648},)" + user + R"(,"text":""}})",
       "invalid value: integer `2147483648`, expected i32 at Message.id.message_id"},
      {R"({"Message":{"chat_id":9223372036854775808,"id":{"message_id":2},)" + user + R"(,"text":""}})",
       "invalid value: integer `9223372036854775808`, expected i64 at Message.chat_id"},
      {R"({"Message":{"chat_id":1,"id":{"message_id":2},"user_info":{"id":-1,"first_name":"A"},"text":""}})",
       "invalid value: integer `-1`, expected u64 at Message.user_info.id"},
      {R"({"Message":{"chat_id":1.5,"id":{"message_id":2},)" + user + R"(,"text":""}})",
       "invalid type: floating point `1.5`, expected i64 at Message.chat_id"},
      {R"({"Message":{"chat_id":1e3,"id":{"message_id":2},)" + user + R"(,"text":""}})",
       "invalid type: floating point `1000.0`, expected i64 at Message.chat_id"},
      {with_kind(R"({"Voice":{"duration":-1}})"),
       "invalid value: integer `-1`, expected u32 at Message.attachment.kind.Voice.duration"},
      {R"({"Reaction":{"chat_id":1,"msg_id":{"message_id":2},)" + user + R"(,"old_emojis":[1],"new_emojis":[]}})",
       "invalid type: integer `1`, expected a string at Reaction.old_emojis"},
      {R"({"Reaction":{"chat_id":1,"msg_id":{"message_id":2},)" + user + R"(,"old_emojis":"👍","new_emojis":[]}})",
       "invalid type: string \"👍\", expected a sequence at Reaction.old_emojis"},
      {R"({"ProfilePicture":{"chat_id":1,"old_user_info":{"id":1,"first_name":"A"},)"
       R"("new_user_info":{"id":1,"first_name":"B"},"userpic":"AQI"}})",
       "Invalid input length 3 at ProfilePicture.userpic"},
      {R"({"ProfilePicture":{"chat_id":1,"old_user_info":{"id":1,"first_name":"A"},)"
       R"("new_user_info":{"id":1,"first_name":"B"},"userpic":"-_8="}})",
       "Invalid symbol 45, offset 0 at ProfilePicture.userpic"},
      {message("") + "\n" + message(""), "trailing characters at line 2 column 1"},
      {R"({"Message":{"chat_id":1,)", "EOF while parsing an object at line 1 column 24"},
  };
  for (const auto& c : cases) {
    auto read = OutboundItem::from_json(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().text(), c.error) << c.text;
  }
}

TEST(OutboundItemJson, ByteBuffersAndMediaTypesAreStrict) {
  const auto userpic = [](std::string_view b64) {
    return R"({"ProfilePicture":{"chat_id":1,"old_user_info":{"id":1,"first_name":"A"},)"
           R"("new_user_info":{"id":1,"first_name":"B"},"userpic":")" +
           std::string(b64) + R"("}})";
  };
  // Accepted: the writer's form only.
  for (auto [b64, bytes] : std::initializer_list<std::pair<std::string_view, Bytes>>{
           {"", {}}, {"Zg==", {'f'}}, {"Zm8=", {'f', 'o'}}, {"Zm9v", {'f', 'o', 'o'}}, {"+/8=", {0xfb, 0xff}}}) {
    auto read = OutboundItem::from_json(userpic(b64));
    ASSERT_TRUE(read) << b64 << ": " << read.error().text();
    EXPECT_EQ(read->get_if<OutboundProfileUpdates>()->userpic, bytes) << b64;
  }
  for (std::string_view bad : {"Zg", "Zg=", "Zm8", "Zg===", "Zh==", "Zm9=", "Z===", "====", "Zg==Zg==", "Zm 9v",
                               "Zm9v\\n", "-_8=", "Zm9v====", "=Zm9"}) {
    EXPECT_FALSE(OutboundItem::from_json(userpic(bad))) << bad;
  }

  for (std::string_view good : {"audio/*", "image/jpeg", "application/vnd.ms-excel", "text/plain; charset=utf-8",
                                "multipart/form-data;boundary=\"a b\"", "text/plain;"}) {
    auto parsed = MimeType::parse(good);
    ASSERT_TRUE(parsed) << good << ": " << parsed.error().text();
    EXPECT_EQ(parsed->text(), good);
  }
  for (std::string_view bad : {"", "audio", "audiojpeg", "/jpeg", "audio/", "audio/jpeg extra", "audio /jpeg",
                               "text/plain; charset", "text/plain; charset=\"utf-8", "text/pl@in", "audio/*/*"}) {
    EXPECT_FALSE(MimeType::parse(bad)) << bad;
  }
  auto no_slash = OutboundItem::from_json(
      R"({"Message":{"chat_id":1,"id":{"message_id":1},"user_info":{"id":1,"first_name":"A"},"text":"",)"
      R"("attachment":{"file_info":{"download_id":"d","uniq_id":"u","mime":"audiojpeg","size":1},"kind":"File"}}})");
  ASSERT_FALSE(no_slash);
  EXPECT_EQ(no_slash.error().text(),
            "invalid media type \"audiojpeg\": missing a slash after the type at position 9 at "
            "Message.attachment.file_info.mime");
}

TEST(OutboundItemJson, SizesAndDurationsTakeTheWholeUnsigned32BitRange) {
  const auto with_size = [](std::string_view size) {
    return R"({"Message":{"chat_id":-1,"id":{"message_id":1},"user_info":{"id":1,"first_name":"A"},"text":"",)"
           R"("attachment":{"file_info":{"download_id":"d","uniq_id":"u","mime":"audio/*","size":)" +
           std::string(size) + R"(},"kind":"File"}}})";
  };
  auto largest = OutboundItem::from_json(with_size("4294967295"));
  ASSERT_TRUE(largest) << largest.error().text();
  EXPECT_EQ(largest->get_if<OutboundMsgData>()->attachment->file_info.size, 4294967295u);
  EXPECT_EQ(largest->get_if<OutboundMsgData>()->chat_id, -1);
  const struct {
    std::string size;
    std::string error;
  } refused[] = {
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at Message.attachment.file_info.size"},
      {"-1", "invalid value: integer `-1`, expected u32 at Message.attachment.file_info.size"},
      {"18446744073709551615",
       "invalid value: integer `18446744073709551615`, expected u32 at Message.attachment.file_info.size"},
      {"\"1\"", "invalid type: string \"1\", expected u32 at Message.attachment.file_info.size"},
  };
  for (const auto& c : refused) {
    auto read = OutboundItem::from_json(with_size(c.size));
    ASSERT_FALSE(read) << c.size;
    EXPECT_EQ(read.error().text(), c.error);
  }
}

// A kind skips members it does not have like any unknown member, even when
// another kind has them, and refuses its own ones given twice.
TEST(OutboundItemJson, KindsSkipTheMembersOfOtherKinds) {
  auto audio = OutboundItem::from_json(
      with_kind(R"({"Audio":{"thumbnail":1,"duration":7,"emoji":null,"thumbnail":{"x":2},"emoji":"a"}})"));
  ASSERT_TRUE(audio) << audio.error().text();
  EXPECT_TRUE(*audio == message_with({OutboundAttachmentKind::Audio{7}}));
  auto image = OutboundItem::from_json(with_kind(R"({"Image":{"duration":1,"duration":2}})"));
  ASSERT_TRUE(image) << image.error().text();
  EXPECT_TRUE(*image == message_with({OutboundAttachmentKind::Image{std::nullopt}}));

  auto twice = OutboundItem::from_json(with_kind(R"({"Image":{"thumbnail":null,"thumbnail":null}})"));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().text(), "duplicate field `thumbnail` at Message.attachment.kind.Image");
}

TEST(OutboundItemJson, VariantsReadFromTheirNameAndRecord) {
  const auto parse = [](std::string_view text) { return std::move(kit::json::parse(text)).value(); };

  auto virt = OutboundItem::read_variant(
      "VirtualMessage", parse(R"({"chat_id":42,"msg_id":{"message_id":9},"user_info":{"id":7,"first_name":"Eve"},)"
                              R"("text":"t"})"));
  ASSERT_TRUE(virt) << virt.error().text();
  EXPECT_TRUE(*virt == OutboundItem(OutboundVirtMsgData{42, 9, {7, std::nullopt, "Eve", std::nullopt}, "t"}));
  auto reaction = OutboundItem::read_variant(
      "Reaction", parse(R"({"chat_id":1,"msg_id":{"message_id":2},"user_info":{"id":3,"first_name":"C"},)"
                        R"("old_emojis":["👍"],"new_emojis":[]})"));
  ASSERT_TRUE(reaction) << reaction.error().text();
  EXPECT_TRUE(*reaction ==
              OutboundItem(OutboundReactionUpdate{1, 2, {3, std::nullopt, "C", std::nullopt}, {"👍"}, {}}));

  using K = OutboundAttachmentKind;
  const OutboundThumbnail thumb{file("t", "image/png"), {1, 2, 3}};
  const struct {
    std::string_view name;
    std::string fields;
    K kind;
  } kinds[] = {
      {"File", "null", {K::File{}}},
      {"Voice", R"({"duration":4294967295})", {K::Voice{4294967295u}}},
      {"Image", "{}", {K::Image{std::nullopt}}},
      {"VideoSticker",
       R"({"emoji":"🐱","thumbnail":{"buf":"AQID","file_info":{"download_id":"t-file-id","uniq_id":"t-uniq-id",)"
       R"("mime":"image/png","size":1024}}})",
       {K::VideoSticker{thumb, "🐱"}}},
  };
  for (const auto& c : kinds) {
    auto read = K::read_variant(c.name, parse(c.fields));
    ASSERT_TRUE(read) << c.name << ": " << read.error().text();
    EXPECT_EQ(*read, c.kind) << c.name;
  }

  const struct {
    kit::Result<OutboundItem> read;
    std::string error;
  } item_refusals[] = {
      {OutboundItem::read_variant("message", parse("{}")),
       "unknown variant `message`, expected one of `Message`, `VirtualMessage`, `ProfilePicture`, `Reaction`"},
      {OutboundItem::read_variant("Message", parse(R"({"chat_id":1})")), "missing field `id` at Message"},
      {OutboundItem::read_variant("ProfilePicture", parse("null")),
       "invalid type: null, expected struct OutboundProfileUpdates at ProfilePicture"},
  };
  for (const auto& c : item_refusals) {
    ASSERT_FALSE(c.read) << c.error;
    EXPECT_EQ(c.read.error().text(), c.error);
  }
  const struct {
    kit::Result<K> read;
    std::string error;
  } kind_refusals[] = {
      {K::read_variant("Audio", parse("{}")), "missing field `duration` at Audio"},
      {K::read_variant("File", parse("{}")), "invalid type: map, expected unit variant at File"},
      {K::read_variant("Video", parse(R"({"duration":1,"thumbnail":{"buf":"AQ"}})")),
       "missing field `file_info` at Video.thumbnail"},
      {K::read_variant("Gif", parse("{}")),
       "unknown variant `Gif`, expected one of `Audio`, `Animation`, `File`, `StaticSticker`, `VideoSticker`, "
       "`AnimatedSticker`, `Image`, `Video`, `Voice`"},
  };
  for (const auto& c : kind_refusals) {
    ASSERT_FALSE(c.read) << c.error;
    EXPECT_EQ(c.read.error().text(), c.error);
  }
}

TEST(Base64, EncodesBothAlphabetsAndDecodesWhatItEncodes) {
  const auto encode = [](const Bytes& bytes, Base64 form) {
    std::string out = ">";  // appended to what is there
    base64_encode(bytes, form, out);
    return out;
  };
  EXPECT_EQ(encode({}, Base64::Standard), ">");
  EXPECT_EQ(encode({'f', 'o', 'o', 'b'}, Base64::Standard), ">Zm9vYg==");
  EXPECT_EQ(encode({'f', 'o', 'o', 'b', 'a'}, Base64::Standard), ">Zm9vYmE=");
  EXPECT_EQ(encode({'f', 'o', 'o', 'b', 'a', 'r'}, Base64::Standard), ">Zm9vYmFy");
  EXPECT_EQ(encode({0xff, 0xd8, 0xff, 0xe0}, Base64::Standard), ">/9j/4A==");
  EXPECT_EQ(encode({0xff, 0xd8, 0xff, 0xe0}, Base64::UrlSafeNoPad), ">_9j_4A");
  EXPECT_EQ(encode({0xfb, 0xff}, Base64::UrlSafeNoPad), ">-_8");

  const struct {
    std::string_view text;
    std::string_view error;
  } refused[] = {
      {"Zg", "Invalid input length 2"},
      {"Zh==", "Invalid last symbol 104, offset 1"},
      {"Zm9=", "Invalid last symbol 57, offset 2"},
      {"Z===", "Invalid padding"},
      {"Zg==Zg==", "Invalid padding"},
      {"Zm 9v", "Invalid symbol 32, offset 2"},
      {"Zm9_", "Invalid symbol 95, offset 3"},
  };
  for (const auto& c : refused) {
    auto read = deser_thumbnail_buf(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().text(), c.error) << c.text;
  }

  Bytes bytes;
  for (int n = 0; n < 70; ++n) {
    std::string text;
    base64_encode(bytes, Base64::Standard, text);
    auto back = deser_thumbnail_buf(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, bytes);
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

}  // namespace
}  // namespace wispline::tg
