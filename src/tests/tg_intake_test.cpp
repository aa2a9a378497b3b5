#include "tg/intake.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/json/read.h"
#include "tg/api/message.h"

namespace wispline::tg {

// Failures show a record as the stored text of the item holding it (which
// never has a store file).
static void PrintTo(const OutboundMsgData& data, std::ostream* out) {
  OutboundMsgData copy{data.chat_id, data.id, data.forwarder, data.user_info, data.in_reply_to, data.text, std::nullopt};
  if (data.attachment) copy.attachment = OutboundAttachment{data.attachment->file_info, data.attachment->kind};
  *out << OutboundItem(std::move(copy)).to_json();
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

kit::json::Value parse(std::string_view text) {
  auto parsed = kit::json::parse(text);
  if (!parsed) throw std::runtime_error("bad test JSON: " + parsed.error().text() + " in " + std::string(text));
  return std::move(parsed).value();
}

kit::Result<api::Update> read_update(std::string_view text) { return api::from_json<api::Update>(parse(text)); }

// The text of a refused update; "(read)" when it reads.
std::string refusal(std::string_view text) {
  auto update = read_update(text);
  return update ? std::string("(read)") : update.error().text();
}

constexpr std::string_view kAlice = R"({"id":42,"is_bot":false,"first_name":"Alice","username":"alice"})";
constexpr std::string_view kPrivateChat = R"({"id":42,"type":"private","first_name":"Alice","username":"alice"})";

// A message of Alice in her private chat with the bot, with `members` added.
std::string message_json(std::string_view members, std::string_view chat = kPrivateChat,
                         std::string_view from = kAlice) {
  std::string out = R"({"message_id":5,"date":1700000000,"chat":)" + std::string(chat);
  if (!from.empty()) out += R"(,"from":)" + std::string(from);
  if (!members.empty()) out += "," + std::string(members);
  return out + "}";
}

api::Message read_message(std::string_view text) {
  auto update = read_update(R"({"update_id":1,"message":)" + std::string(text) + "}");
  if (!update) throw std::runtime_error("the message does not read: " + update.error().text());
  return std::get<api::Update::NewMessage>(update->kind).message;
}

MsgConversion convert(std::string_view members, std::string_view chat = kPrivateChat,
                      std::string_view from = kAlice) {
  return msg_data_try_from(read_message(message_json(members, chat, from)));
}

OutboundUserInfo alice() { return OutboundUserInfo{42, "alice", "Alice", std::nullopt}; }

// ---- messages --------------------------------------------------------------------

TEST(TgMessageIntake, TextMessageBecomesItsRecord) {
  auto result = convert(R"("text":"hi","entities":[{"type":"bold","offset":0,"length":2}])");
  ASSERT_TRUE(std::holds_alternative<OutboundMsgData>(result));
  EXPECT_EQ(std::get<OutboundMsgData>(result),
            (OutboundMsgData{42, 5, std::nullopt, alice(), std::nullopt, "hi", std::nullopt}));
}

// The index of the attachment kind T.
template <class T>
std::size_t kind() {
  return decltype(OutboundAttachmentKind::value)(std::in_place_type<T>).index();
}

TEST(TgMessageIntake, EachContentKindGivesItsTextAndAttachment) {
  using K = OutboundAttachmentKind;
  const std::size_t kNone = 99;
  const std::string kEiffelLink = "https://www.openstreetmap.org/search?query=48.8584%2C+2.2945&zoom=16";
  const struct Case {
    const char* what;
    std::string members;
    std::string text;
    std::size_t kind;  // index of the attachment kind; kNone: no attachment
    std::string download_id;
    std::string mime;
  } cases[] = {
      {"an animation wins over the document Telegram sends beside it",
       R"("animation":{"file_id":"an-id","file_unique_id":"an-u","duration":3,"mime_type":"video/mp4"},)"
       R"("document":{"file_id":"doc-id","file_unique_id":"doc-u"},"caption":"look")",
       "look", kind<K::Animation>(), "an-id", "video/mp4"},
      {"audio with its caption",
       R"("audio":{"file_id":"au-id","file_unique_id":"au-u","duration":7},"caption":"song")", "song",
       kind<K::Audio>(), "au-id", "audio/*"},
      {"a document without caption has the empty text",
       R"("document":{"file_id":"doc-id","file_unique_id":"doc-u","file_name":"a.pdf"})", "", kind<K::File>(),
       "doc-id", "*/*"},
      {"a photo describes its last size, caption without its formatting",
       R"("photo":[{"file_id":"small","file_unique_id":"s","width":90,"height":90},)"
       R"({"file_id":"big","file_unique_id":"b","width":1280,"height":1280}],)"
       R"("caption":"*sea*","caption_entities":[{"type":"italic","offset":0,"length":5}])",
       "*sea*", kind<K::Image>(), "big", "image/*"},
      {"a sticker has the empty text",
       R"("sticker":{"file_id":"st-id","file_unique_id":"st-u","type":"regular","width":512,"height":512,)"
       R"("is_animated":false,"is_video":false,"emoji":"😀"})",
       "", kind<K::StaticSticker>(), "st-id", "image/webp"},
      {"a video with its caption",
       R"("video":{"file_id":"vi-id","file_unique_id":"vi-u","duration":9,"width":1,"height":1},"caption":"clip")",
       "clip", kind<K::Video>(), "vi-id", "video/*"},
      {"a video note is a video with the empty text",
       R"("video_note":{"file_id":"vn-id","file_unique_id":"vn-u","length":240,"duration":4})", "",
       kind<K::Video>(), "vn-id", "video/*"},
      {"a voice note with its caption",
       R"("voice":{"file_id":"vo-id","file_unique_id":"vo-u","duration":2,"mime_type":"audio/ogg"},"caption":"v")",
       "v", kind<K::Voice>(), "vo-id", "audio/*"},
      {"a contact is its text", R"("contact":{"phone_number":"+100","first_name":"Ann"})",
       "*Contact*\n\nName: Ann\nPhone: +100", kNone, "", ""},
      {"a venue is its text, not the location Telegram sends beside it",
       R"("venue":{"location":{"latitude":48.8584,"longitude":2.2945},"title":"Cafe","address":"1 Main St",)"
       R"("google_place_type":"cafe"},"location":{"latitude":1,"longitude":2})",
       "*Cafe*\ncafe\n\nAddress: 1 Main St\nLocation: 48.8584/2.2945\n\n" + kEiffelLink, kNone, "", ""},
      {"a location is its text", R"("location":{"latitude":48.8584,"longitude":2.2945})",
       "Location: 48.8584/2.2945\n\n" + kEiffelLink, kNone, "", ""},
      {"a poll is its text",
       R"("poll":{"id":"p","question":"Tea?","options":[{"text":"Yes","voter_count":2},)"
       R"({"text":"No","voter_count":0}],"total_voter_count":2,"is_closed":false,"is_anonymous":true,)"
       R"("type":"regular","allows_multiple_answers":false})",
       "*Poll: Tea?*\n\n1. Yes (2)\n2. No\n\n_Voters: 2_", kNone, "", ""},
      {"a checklist is its text",
       R"("checklist":{"title":"Todo","tasks":[{"id":1,"text":"a","completed_by_user":{"id":7,"is_bot":false,)"
       R"("first_name":"B"}},{"id":2,"text":"b"}]})",
       "*Checklist: Todo*\n\n\u2705 a\n\u274C b\n", kNone, "", ""},
      {"a game with an animation carries the animation",
       R"("game":{"title":"G","description":"D","photo":[{"file_id":"gp-id","file_unique_id":"gp-u",)"
       R"("width":1,"height":1}],"animation":{"file_id":"ga-id","file_unique_id":"ga-u","duration":1}})",
       "*Game: G*\n\nD", kind<K::Animation>(), "ga-id", "*/*"},
      {"a game without animation carries its largest photo",
       R"("game":{"title":"G","description":"D","text":"T","photo":[{"file_id":"gp1","file_unique_id":"u1",)"
       R"("width":1,"height":1},{"file_id":"gp2","file_unique_id":"u2","width":2,"height":2}]})",
       "*Game: G*\n\nD\n\n---------------\n\nT", kind<K::Image>(), "gp2", "image/*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = convert(c.members);
    ASSERT_TRUE(std::holds_alternative<OutboundMsgData>(result));
    const OutboundMsgData& data = std::get<OutboundMsgData>(result);
    EXPECT_EQ(data.text, c.text);
    EXPECT_EQ(data.user_info, alice());
    if (c.kind == kNone) {
      EXPECT_FALSE(data.attachment.has_value());
      continue;
    }
    ASSERT_TRUE(data.attachment.has_value());
    EXPECT_EQ(data.attachment->kind.value.index(), c.kind);
    EXPECT_EQ(data.attachment->file_info.download_id, c.download_id);
    EXPECT_EQ(data.attachment->file_info.mime.text(), c.mime);
  }
}

TEST(TgMessageIntake, UnsupportedKindsAreRefusedWithAWarningInTheirPlace) {
  const struct Case {
    const char* what;
    std::string members;
    std::string error;
  } cases[] = {
      {"paid media", R"("paid_media":{"star_count":5,"paid_media":[]},"caption":"pay")",
       "Unsupported media kind - Paid media"},
      {"a story", R"("story":{"chat":{"id":9,"type":"channel"},"id":3})", "Unsupported media kind - Story"},
      {"a migration to a supergroup", R"("migrate_to_chat_id":-1001234)",
       "Unsupported media kind - Group chat migration"},
      {"a migration from a group", R"("migrate_from_chat_id":-1234)",
       "Unsupported media kind - Group chat migration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result =
        convert(c.members + R"(,"reply_to_message":{"message_id":2},"forward_origin":{"type":"hidden_user",)"
                            R"("date":1,"sender_user_name":"Bob"})");
    ASSERT_TRUE(std::holds_alternative<MsgRefused>(result));
    const MsgRefused& refused = std::get<MsgRefused>(result);
    EXPECT_EQ(refused.error.text(), c.error);
    EXPECT_EQ(refused.replacement(),
              (OutboundMsgData{42, 5, std::nullopt, alice(), std::nullopt,
                               "\u26A0 *The received Telegram message has unsupported features and cannot be bridged "
                               "properly*\n\n!1 " + c.error + "!\n",
                               std::nullopt}));
  }
  auto story = convert(R"("story":{"chat":{"id":9,"type":"channel"},"id":3})");
  ASSERT_TRUE(std::holds_alternative<MsgRefused>(story));
  EXPECT_EQ(std::get<MsgRefused>(story).replacement().text,
            "⚠ *The received Telegram message has unsupported features and cannot be bridged properly*\n\n"
            "!1 Unsupported media kind - Story!\n");
}

TEST(TgMessageIntake, MediaTheBotApiNeverSendsIsRefusedNotFatal) {
  const struct Case {
    const char* what;
    std::string members;
    std::string error;
  } cases[] = {
      {"a sticker both animated and video",
       R"("sticker":{"file_id":"s","file_unique_id":"u","is_animated":true,"is_video":true})",
       "`is_animated` and `is_video` flags present at the same time"},
      {"a photo without sizes", R"("photo":[])", "a photo without any size"},
      {"a game without photo sizes or animation", R"("game":{"title":"G","description":"D","photo":[]})",
       "a photo without any size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = convert(c.members);
    ASSERT_TRUE(std::holds_alternative<MsgRefused>(result));
    EXPECT_EQ(std::get<MsgRefused>(result).error.text(), c.error);
  }
}

TEST(TgMessageIntake, MessagesThatAreNotBridgedAreDropped) {
  using R = MsgDropped::Reason;
  constexpr std::string_view kGroup = R"({"id":-100,"type":"group","title":"G"})";
  constexpr std::string_view kSupergroup = R"({"id":-1001,"type":"supergroup","title":"S"})";
  constexpr std::string_view kChannel = R"({"id":-1002,"type":"channel","title":"C"})";
  const struct Case {
    const char* what;
    std::string members;
    std::string_view chat;
    std::string_view from;
    R reason;
  } cases[] = {
      {"a text in a group", R"("text":"hi")", kGroup, kAlice, R::NonDirectChat},
      {"a text in a supergroup", R"("text":"hi")", kSupergroup, kAlice, R::NonDirectChat},
      {"a channel post without sender", R"("text":"hi")", kChannel, "", R::NonDirectChat},
      {"a story in a group is not refused but dropped", R"("story":{"chat":{"id":9,"type":"channel"},"id":3})",
       kGroup, kAlice, R::NonDirectChat},
      {"a migration happens in groups", R"("migrate_to_chat_id":-1001)", kGroup, kAlice, R::NonDirectChat},
      {"a private message without sender", R"("text":"hi")", kPrivateChat, "", R::NoSender},
      {"a story without sender", R"("story":{"chat":{"id":9,"type":"channel"},"id":3})", kPrivateChat, "",
       R::NoSender},
      {"members joining", R"("new_chat_members":[{"id":7,"is_bot":false,"first_name":"B"}])", kPrivateChat, kAlice,
       R::ServiceMessage},
      {"a pinned message, whose own content does not count",
       R"("pinned_message":{"message_id":3,"date":1,"chat":{"id":42,"type":"private"},"text":"hi"})",
       kPrivateChat, kAlice, R::ServiceMessage},
      {"a new chat title", R"("new_chat_title":"T")", kPrivateChat, kAlice, R::ServiceMessage},
      {"a dice is not a bridged content", R"("dice":{"emoji":"🎲","value":3})", kPrivateChat, kAlice,
       R::ServiceMessage},
      {"nothing at all", "", kPrivateChat, kAlice, R::ServiceMessage},
      {"a content member given as null", R"("text":null)", kPrivateChat, kAlice, R::ServiceMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = convert(c.members, c.chat, c.from);
    ASSERT_TRUE(std::holds_alternative<MsgDropped>(result));
    EXPECT_EQ(std::get<MsgDropped>(result).reason, c.reason);
  }
}

TEST(TgMessageIntake, ForwardOriginsNameTheirSender) {
  using F = OutboundForwarderInfo;
  const struct Case {
    const char* what;
    std::string origin;
    F forwarder;
  } cases[] = {
      {"a shown user by full name, never the username",
       R"({"type":"user","date":1,"sender_user":{"id":7,"is_bot":false,"first_name":"Bob","last_name":"Smith",)"
       R"("username":"bobby"}})",
       F{F::FullName{"Bob", "Smith"}}},
      {"a shown user without last name",
       R"({"type":"user","date":1,"sender_user":{"id":7,"is_bot":false,"first_name":"Bob"}})",
       F{F::FullName{"Bob", std::nullopt}}},
      {"a hidden user by the name Telegram gives", R"({"type":"hidden_user","date":1,"sender_user_name":"Bob"})",
       F{F::Username{"Bob"}}},
      {"a chat by its title before everything else",
       R"({"type":"chat","date":1,"sender_chat":{"id":-1,"type":"group","title":"Club","username":"club",)"
       R"("first_name":"F","last_name":"L"},"author_signature":"Sig"})",
       F{F::Username{"Club"}}},
      {"a chat by its username",
       R"({"type":"chat","date":1,"sender_chat":{"id":-1,"type":"supergroup","username":"club","first_name":"F"},)"
       R"("author_signature":"Sig"})",
       F{F::Username{"club"}}},
      {"a chat by its first name",
       R"({"type":"chat","date":1,"sender_chat":{"id":-1,"type":"group","first_name":"F","last_name":"L"}})",
       F{F::Username{"F"}}},
      {"a chat by its last name",
       R"({"type":"chat","date":1,"sender_chat":{"id":-1,"type":"group","last_name":"L"},"author_signature":"S"})",
       F{F::Username{"L"}}},
      {"a chat by the author signature",
       R"({"type":"chat","date":1,"sender_chat":{"id":-1,"type":"group"},"author_signature":"Sig"})",
       F{F::Username{"Sig"}}},
      {"a chat without any name", R"({"type":"chat","date":1,"sender_chat":{"id":-1,"type":"group"}})",
       F{F::Username{"[Hidden Chat]"}}},
      {"a channel by its title",
       R"({"type":"channel","date":1,"chat":{"id":-2,"type":"channel","title":"News","username":"news"},)"
       R"("message_id":8,"author_signature":"Ed"})",
       F{F::Username{"News"}}},
      {"a channel by the author signature",
       R"({"type":"channel","date":1,"chat":{"id":-2,"type":"channel"},"message_id":8,"author_signature":"Ed"})",
       F{F::Username{"Ed"}}},
      {"a channel without any name",
       R"({"type":"channel","date":1,"chat":{"id":-2,"type":"channel"},"message_id":8})",
       F{F::Username{"[Hidden Channel]"}}},
      {"an empty title is still a title",
       R"({"type":"channel","date":1,"chat":{"id":-2,"type":"channel","title":"","username":"n"},"message_id":8})",
       F{F::Username{""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = convert(R"("text":"fwd","forward_origin":)" + c.origin);
    ASSERT_TRUE(std::holds_alternative<OutboundMsgData>(result));
    EXPECT_EQ(std::get<OutboundMsgData>(result).forwarder, std::optional<F>(c.forwarder));
  }
}

TEST(TgMessageIntake, RepliesCarryOnlyTheAnsweredId) {
  // The answered message is not read beyond its id: content that would not
  // read, and a chain of replies, do not matter.
  std::string chain = R"({"message_id":1,"date":1,"chat":{"id":42,"type":"private"}})";
  for (int i = 0; i < 50; ++i) {
    chain = R"({"message_id":1,"photo":"not a photo","reply_to_message":)" + chain + "}";
  }
  const struct Case {
    const char* what;
    std::string reply;
    std::int32_t id;
  } cases[] = {
      {"a plain reply", R"({"message_id":7,"date":1,"chat":{"id":42,"type":"private"},"text":"earlier"})", 7},
      {"a reply to an unreadable message", R"({"message_id":8,"video":[1,2],"chat":"x"})", 8},
      {"a reply at the end of a long chain", R"({"message_id":9,"reply_to_message":)" + chain + "}", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = convert(R"("text":"answer","reply_to_message":)" + c.reply);
    ASSERT_TRUE(std::holds_alternative<OutboundMsgData>(result));
    EXPECT_EQ(std::get<OutboundMsgData>(result).in_reply_to, std::optional<std::int32_t>(c.id));
  }
}

TEST(TgMessageIntake, EditedMessageTakesTheSameRoadWithTheSameId) {
  auto update = read_update(R"({"update_id":3,"edited_message":)" +
                            message_json(R"("edit_date":1700000100,"text":"hi again")") + "}");
  ASSERT_TRUE(update.ok()) << update.error().text();
  EXPECT_EQ(update->update_id, 3);
  auto* edited = std::get_if<api::Update::EditedMessage>(&update->kind);
  ASSERT_NE(edited, nullptr);
  auto result = msg_data_try_from(edited->message);
  ASSERT_TRUE(std::holds_alternative<OutboundMsgData>(result));
  EXPECT_EQ(std::get<OutboundMsgData>(result),
            (OutboundMsgData{42, 5, std::nullopt, alice(), std::nullopt, "hi again", std::nullopt}));
}

// ---- updates ---------------------------------------------------------------------

TEST(TgUpdates, EachKindReads) {
  auto reaction = read_update(
      R"({"update_id":10,"message_reaction":{"chat":{"id":42,"type":"private"},"message_id":10,"date":1,)"
      R"("user":{"id":42,"is_bot":false,"first_name":"Alice"},"old_reaction":[{"type":"paid"}],)"
      R"("new_reaction":[{"type":"emoji","emoji":"👍"},{"type":"custom_emoji","custom_emoji_id":"5"}]}})");
  ASSERT_TRUE(reaction.ok()) << reaction.error().text();
  const auto& r = std::get<api::MessageReactionUpdated>(reaction->kind);
  EXPECT_EQ(r.chat.id, 42);
  EXPECT_EQ(r.message_id, 10);
  EXPECT_EQ(r.user, (api::User{42, "Alice", std::nullopt, std::nullopt}));
  EXPECT_FALSE(r.actor_chat.has_value());
  EXPECT_THAT(r.old_reaction, ElementsAre(api::ReactionType{api::ReactionTypePaid{}}));
  EXPECT_THAT(r.new_reaction, ElementsAre(api::ReactionType{api::ReactionTypeEmoji{"👍"}},
                                          api::ReactionType{api::ReactionTypeCustomEmoji{"5"}}));

  auto member = read_update(
      R"({"update_id":11,"my_chat_member":{"chat":{"id":-5,"type":"group","title":"G"},"date":1,)"
      R"("from":{"id":1,"is_bot":false,"first_name":"A"},"old_chat_member":{"status":"member"},)"
      R"("new_chat_member":{"status":"administrator","can_delete_messages":true}}})");
  ASSERT_TRUE(member.ok()) << member.error().text();
  const auto& m = std::get<api::ChatMemberUpdated>(member->kind);
  EXPECT_EQ(m.chat.id, -5);
  EXPECT_EQ(m.new_chat_member.status, "administrator");
  EXPECT_EQ(m.new_chat_member.details, parse(R"({"status":"administrator","can_delete_messages":true})"));

  auto message = read_update(R"({"update_id":12,"message":)" + message_json(R"("text":"x")") + "}");
  ASSERT_TRUE(message.ok()) << message.error().text();
  EXPECT_TRUE(std::holds_alternative<api::Update::NewMessage>(message->kind));

  const struct Unknown {
    std::string text;
    std::string kind;
  } unknown[] = {
      {R"({"update_id":13,"callback_query":{"id":"q","anything":[1,{"x":null}]}})", "callback_query"},
      {R"({"channel_post":{"id":1},"update_id":14})", "channel_post"},
      {R"({"update_id":15})", ""},
      {R"({"update_id":16,"message":null,"poll":{}})", "message"},
  };
  for (const Unknown& u : unknown) {
    auto update = read_update(u.text);
    ASSERT_TRUE(update.ok()) << u.text << ": " << update.error().text();
    const auto* kind = std::get_if<api::Update::Unknown>(&update->kind);
    ASSERT_NE(kind, nullptr) << u.text;
    EXPECT_EQ(kind->kind, u.kind);
  }
}

TEST(TgUpdates, MalformedUpdatesAreErrorsWithTheirPath) {
  auto with_message = [](std::string_view members) {
    return R"({"update_id":1,"message":)" + message_json(members) + "}";
  };
  const struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"[]", "invalid type: sequence, expected struct Update"},
      {R"({"message":{}})", "missing field `update_id`"},
      {R"({"update_id":"1"})", "invalid type: string \"1\", expected i64 at update_id"},
      {R"({"update_id":1,"update_id":2})", "duplicate field `update_id`"},
      {R"({"update_id":1,"message":[]})", "invalid type: sequence, expected struct Message at message"},
      {R"({"update_id":1,"message":{"message_id":1}})", "missing field `chat` at message"},
      {R"({"update_id":1,"message":{"message_id":2147483648,"chat":{"id":1,"type":"private"}}})",
       "invalid value: integer `2147483648`, expected i32 at message.message_id"},
      {R"({"update_id":1,"message":{"message_id":1,"chat":{"id":1}}})", "missing field `type` at message.chat"},
      {R"({"update_id":1,"message":{"message_id":1,"chat":{"id":18446744073709551615,"type":"private"}}})",
       "invalid value: integer `18446744073709551615`, expected i64 at message.chat.id"},
      {R"({"update_id":1,"message":{"message_id":1,"chat":{"id":1,"type":"private"},"from":{"id":-5,)"
       R"("first_name":"A"}}})",
       "invalid value: integer `-5`, expected u64 at message.from.id"},
      {R"({"update_id":1,"message":{"message_id":1,"chat":{"id":1,"type":"private"},"from":{"id":5}}})",
       "missing field `first_name` at message.from"},
      {with_message(R"("text":"a","text":"b")"), "duplicate field `text` at message"},
      {with_message(R"("text":5)"), "invalid type: integer `5`, expected a string at message.text"},
      {with_message(R"("caption":[])"), "invalid type: sequence, expected a string at message.caption"},
      {with_message(R"("photo":"x")"), "invalid type: string \"x\", expected a sequence at message.photo"},
      {with_message(R"("photo":[{"file_id":"a","file_unique_id":"b"},{"file_id":"c"}])"),
       "missing field `file_unique_id` at message.photo[1]"},
      {with_message(R"("video":"look at me")"),
       "invalid type: string \"look at me\", expected struct Video at message.video"},
      {with_message(R"("video":{"file_id":"v","file_unique_id":"u","duration":"a at b"})"),
       "invalid type: string \"a at b\", expected u32 at message.video.duration"},
      {with_message(R"("video":{"file_id":"v","file_unique_id":"u","duration":1,"thumbnail":{"file_id":"t"}})"),
       "missing field `file_unique_id` at message.video.thumbnail"},
      {with_message(R"("voice":{"file_id":"v","file_unique_id":"u","duration":-1})"),
       "invalid value: integer `-1`, expected u32 at message.voice.duration"},
      {with_message(R"("document":{"file_id":"d","file_unique_id":"u","mime_type":"nonsense"})"),
       "invalid media type \"nonsense\": missing a slash after the type at position 8 at "
       "message.document.mime_type"},
      {with_message(R"("contact":{"first_name":"A"})"), "missing field `phone_number` at message.contact"},
      {with_message(R"("poll":{"question":"q","options":[{"text":"a","voter_count":1},{"text":"b",)"
                    R"("voter_count":"3"}],"total_voter_count":1,"is_closed":false,"type":"regular"})"),
       "invalid type: string \"3\", expected i64 at message.poll.options[1].voter_count"},
      {with_message(R"("game":{"title":"G","description":"D"})"), "missing field `photo` at message.game"},
      {with_message(R"("game":{"title":"G","photo":[]})"), "missing field `description` at message.game"},
      {with_message(R"("story":5)"), "invalid type: integer `5`, expected a map at message.story"},
      {with_message(R"("migrate_to_chat_id":"x")"),
       "invalid type: string \"x\", expected i64 at message.migrate_to_chat_id"},
      {with_message(R"("reply_to_message":{"text":"x"})"), "missing field `message_id` at message.reply_to_message"},
      {with_message(R"("forward_origin":{"type":"bot","date":1})"),
       "unknown variant `bot`, expected one of `user`, `hidden_user`, `chat`, `channel` at "
       "message.forward_origin.type"},
      {with_message(R"("forward_origin":{"date":1,"sender_user_name":"B"})"),
       "missing field `type` at message.forward_origin"},
      {with_message(R"("forward_origin":{"type":"hidden_user","date":1})"),
       "missing field `sender_user_name` at message.forward_origin"},
      {with_message(R"("forward_origin":{"type":"channel","chat":{"id":1,"type":"channel"}})"),
       "missing field `message_id` at message.forward_origin"},
      {R"({"update_id":1,"message_reaction":{"chat":{"id":1,"type":"private"},"message_id":1,"old_reaction":[],)"
       R"("new_reaction":[{"type":"emoji"}]}})",
       "missing field `emoji` at message_reaction.new_reaction[0]"},
      {R"({"update_id":1,"message_reaction":{"chat":{"id":1,"type":"private"},"message_id":1,"old_reaction":[],)"
       R"("new_reaction":[{"type":"heart"}]}})",
       "unknown variant `heart`, expected one of `emoji`, `custom_emoji`, `paid` at "
       "message_reaction.new_reaction[0].type"},
      {R"({"update_id":1,"message_reaction":{"chat":{"id":1,"type":"private"},"message_id":1,"new_reaction":[]}})",
       "missing field `old_reaction` at message_reaction"},
      {R"({"update_id":1,"my_chat_member":{"chat":{"id":1,"type":"private"},"new_chat_member":{"user":{}}}})",
       "missing field `status` at my_chat_member.new_chat_member"},
      {R"({"update_id":1,"message":{"message_id":1,"chat":{"id":1,"type":"private"}},"edited_message":{}})",
       "an update with both `message` and `edited_message`"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.error) << c.text;
}

// Every value of `root`, by its path, with the indices that lead to it.
struct Site {
  std::string path;
  std::vector<std::size_t> steps;
};

void collect_sites(const kit::json::Value& value, const std::string& path, std::vector<std::size_t>& steps,
                   std::vector<Site>& out) {
  if (!steps.empty()) out.push_back(Site{path, steps});
  if (value.is_object()) {
    for (std::size_t i = 0; i < value.as_object().size(); ++i) {
      const kit::json::Member& member = value.as_object()[i];
      steps.push_back(i);
      collect_sites(member.value, path.empty() ? member.key : path + "." + member.key, steps, out);
      steps.pop_back();
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.as_array().size(); ++i) {
      steps.push_back(i);
      collect_sites(value.as_array()[i], path + "[" + std::to_string(i) + "]", steps, out);
      steps.pop_back();
    }
  }
}

kit::json::Value& at(kit::json::Value& value, const std::vector<std::size_t>& steps) {
  kit::json::Value* v = &value;
  for (std::size_t i : steps) v = v->is_object() ? &v->as_object()[i].value : &v->as_array()[i];
  return *v;
}

// Whether the value at `outer` is the value at `inner` or holds it.
bool holds(std::string_view outer, std::string_view inner) {
  if (inner == outer) return true;
  return inner.size() > outer.size() && inner.substr(0, outer.size()) == outer &&
         (inner[outer.size()] == '.' || inner[outer.size()] == '[');
}

TEST(TgUpdates, AnyValueReplacedAnywhereReadsOrFailsAtThatValue) {
  const std::string samples[] = {
      R"({"update_id":1,"message":{"message_id":5,"date":1,"chat":{"id":42,"type":"private","first_name":"A"},)"
      R"("from":{"id":42,"is_bot":false,"first_name":"A","last_name":"B","username":"a"},)"
      R"("forward_origin":{"type":"channel","date":1,"chat":{"id":-2,"type":"channel","title":"N"},)"
      R"("message_id":8,"author_signature":"S"},"reply_to_message":{"message_id":3,"text":"t"},)"
      R"("caption":"c","photo":[{"file_id":"a","file_unique_id":"b","file_size":3},)"
      R"({"file_id":"c","file_unique_id":"d"}]}})",
      R"({"update_id":2,"edited_message":{"message_id":5,"chat":{"id":42,"type":"private"},)"
      R"("from":{"id":42,"first_name":"A"},"forward_origin":{"type":"chat","sender_chat":{"id":-1,"type":"group"}},)"
      R"("game":{"title":"G","description":"D","text":"T","photo":[{"file_id":"p","file_unique_id":"q"}],)"
      R"("animation":{"file_id":"a","file_unique_id":"b","duration":1,"thumbnail":{"file_id":"t",)"
      R"("file_unique_id":"u"},"mime_type":"video/mp4","file_name":"g.mp4"}}}})",
      R"({"update_id":3,"message":{"message_id":5,"chat":{"id":42,"type":"private"},"from":{"id":42,)"
      R"("first_name":"A"},"forward_origin":{"type":"user","sender_user":{"id":7,"first_name":"B"}},)"
      R"("venue":{"location":{"latitude":1.5,"longitude":2,"horizontal_accuracy":3},"title":"T","address":"A",)"
      R"("foursquare_type":"f","google_place_type":"g"},"location":{"latitude":1.5,"longitude":2}}})",
      R"({"update_id":4,"message":{"message_id":5,"chat":{"id":42,"type":"private"},"from":{"id":42,)"
      R"("first_name":"A"},"forward_origin":{"type":"hidden_user","sender_user_name":"H"},)"
      R"("poll":{"question":"q","options":[{"text":"a","voter_count":1}],"total_voter_count":1,)"
      R"("is_closed":true,"type":"quiz","correct_option_id":0,"explanation":"e"}}})",
      R"({"update_id":5,"message":{"message_id":5,"chat":{"id":42,"type":"private"},"from":{"id":42,)"
      R"("first_name":"A"},"checklist":{"title":"C","tasks":[{"text":"t","completed_by_user":{"id":1}}]},)"
      R"("contact":{"phone_number":"1","first_name":"F","user_id":9}}})",
      R"({"update_id":6,"message":{"message_id":5,"chat":{"id":42,"type":"private"},"from":{"id":42,)"
      R"("first_name":"A"},"sticker":{"file_id":"s","file_unique_id":"u","is_animated":false,"is_video":true,)"
      R"("emoji":"x","thumbnail":{"file_id":"t","file_unique_id":"v"}},"story":{}}})",
      R"({"update_id":7,"message_reaction":{"chat":{"id":42,"type":"private"},"message_id":10,)"
      R"("user":{"id":42,"first_name":"A"},"actor_chat":{"id":1,"type":"channel"},)"
      R"("old_reaction":[{"type":"emoji","emoji":"x"},{"type":"paid"}],)"
      R"("new_reaction":[{"type":"custom_emoji","custom_emoji_id":"c"}]}})",
      R"({"update_id":8,"my_chat_member":{"chat":{"id":42,"type":"private"},)"
      R"("new_chat_member":{"status":"kicked","user":{"id":1}}}})",
  };
  const std::string replacements[] = {"null", "true", "-1", "1.5", "\"x\"", "[]", "{}", "18446744073709551615",
                                      "[{}]"};
  std::size_t refused = 0;
  for (const std::string& sample : samples) {
    const kit::json::Value original = parse(sample);
    ASSERT_TRUE(api::from_json<api::Update>(original).ok()) << sample;
    std::vector<Site> sites;
    std::vector<std::size_t> steps;
    collect_sites(original, "", steps, sites);
    for (const Site& site : sites) {
      for (const std::string& replacement : replacements) {
        kit::json::Value changed = original;
        at(changed, site.steps) = parse(replacement);
        auto update = api::from_json<api::Update>(changed);
        if (!update) {
          ++refused;
          const std::string& text = update.error().text();
          const std::size_t where = text.rfind(" at ");
          ASSERT_NE(where, std::string::npos) << site.path << " = " << replacement << ": " << text;
          // The error is at the changed value, inside the new value, or at a
          // record that holds the changed value.
          const std::string error_path = text.substr(where + 4);
          EXPECT_TRUE(holds(error_path, site.path) || holds(site.path, error_path))
              << site.path << " = " << replacement << ": " << text;
          continue;
        }
        // What reads must also convert without harm.
        if (auto* m = std::get_if<api::Update::NewMessage>(&update->kind)) {
          (void)msg_data_try_from(m->message);
        } else if (auto* e = std::get_if<api::Update::EditedMessage>(&update->kind)) {
          (void)msg_data_try_from(e->message);
        } else if (auto* r = std::get_if<api::MessageReactionUpdated>(&update->kind)) {
          (void)reaction_steps(*r);
        }
      }
    }
  }
  EXPECT_GT(refused, 100u);
}

// ---- reactions -------------------------------------------------------------------

constexpr std::string_view kHeart = "\u2764";
constexpr std::string_view kHeartWithSelector = "\u2764\uFE0F";

std::string reactions_json(const std::vector<std::string>& emojis) {
  std::string out = "[";
  for (const std::string& emoji : emojis) {
    if (out.size() > 1) out += ",";
    out += emoji == "custom"  ? R"({"type":"custom_emoji","custom_emoji_id":"5368324170671202286"})"
           : emoji == "paid" ? std::string(R"({"type":"paid"})")
                             : R"({"type":"emoji","emoji":")" + emoji + R"("})";
  }
  return out + "]";
}

api::MessageReactionUpdated reaction_update(const std::vector<std::string>& old_emojis,
                                            const std::vector<std::string>& new_emojis, bool on_behalf_of_chat) {
  std::string actor = on_behalf_of_chat ? R"("actor_chat":{"id":-7,"type":"channel","title":"C"})"
                                        : R"("user":)" + std::string(kAlice);
  auto update = read_update(R"({"update_id":1,"message_reaction":{"chat":{"id":42,"type":"private"},)"
                            R"("message_id":10,"date":1,)" +
                            actor + R"(,"old_reaction":)" + reactions_json(old_emojis) + R"(,"new_reaction":)" +
                            reactions_json(new_emojis) + "}}");
  if (!update) throw std::runtime_error("the reaction update does not read: " + update.error().text());
  return std::get<api::MessageReactionUpdated>(update->kind);
}

std::string join(const std::vector<std::string>& emojis) {
  std::string out;
  for (const std::string& emoji : emojis) out += (out.empty() ? "" : " ") + emoji;
  return out;
}

// One step in short: "virtual <text>", "delete", "reaction [old] [new]";
// the ids and user are checked to be those of the update.
std::string describe(const ReactionStep& step) {
  if (const auto* del = std::get_if<DeleteVirtItems>(&step)) {
    EXPECT_EQ(*del, (DeleteVirtItems{42, 10}));
    return "delete";
  }
  const OutboundItem& item = std::get<OutboundItem>(step);
  if (const auto* virt = item.get_if<OutboundVirtMsgData>()) {
    EXPECT_EQ(virt->chat_id, 42);
    EXPECT_EQ(virt->msg_id, 10);
    EXPECT_EQ(virt->user_info, alice());
    return "virtual " + virt->text;
  }
  if (const auto* reaction = item.get_if<OutboundReactionUpdate>()) {
    EXPECT_EQ(reaction->chat_id, 42);
    EXPECT_EQ(reaction->msg_id, 10);
    EXPECT_EQ(reaction->user_info, alice());
    return "reaction [" + join(reaction->old_emojis) + "] [" + join(reaction->new_emojis) + "]";
  }
  return "an item of another variant";
}

TEST(TgReactionIntake, SupportedEmojisReactUnsupportedOnesBecomeTexts) {
  const std::string heart(kHeart), heart_fe0f(kHeartWithSelector);
  const struct Case {
    const char* what;
    std::vector<std::string> old_emojis, new_emojis;
    std::vector<std::string> steps;
  } cases[] = {
      {"adding a supported emoji", {}, {"👍"}, {"reaction [] [👍]"}},
      {"removing a supported emoji", {"👍"}, {}, {"reaction [👍] []"}},
      {"adding an unsupported emoji", {}, {"🔥"}, {"virtual 🔥"}},
      {"replacing an unsupported emoji by a supported one", {"🔥"}, {"👍"}, {"delete", "reaction [] [👍]"}},
      {"replacing an unsupported emoji by another", {"🔥"}, {"🎉"}, {"virtual 🎉"}},
      {"removing an unsupported emoji", {"🔥"}, {}, {"delete"}},
      {"a mix keeps Telegram's order in both", {}, {"👍", "🔥", "🎉"}, {"virtual 🔥, 🎉", "reaction [] [👍]"}},
      {"the heart with variation selector is unsupported", {}, {heart_fe0f}, {"virtual " + heart_fe0f}},
      {"the bare heart is supported", {}, {heart}, {"reaction [] [" + heart + "]"}},
      {"all four supported", {"😢"}, {heart, "👎", "😢", "👍"},
       {"reaction [😢] [" + heart + " 👎 😢 👍]"}},
      {"unsupported on both sides: the new text, no delete", {"🔥", "👎"}, {"🎉", "👎"},
       {"virtual 🎉", "reaction [👎] [👎]"}},
      {"unsupported only old, supported on both sides", {"🔥", "👎"}, {"👎", "😢"},
       {"delete", "reaction [👎] [👎 😢]"}},
      {"nothing before and after", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto steps = reaction_steps(reaction_update(c.old_emojis, c.new_emojis, false));
    ASSERT_TRUE(steps.ok()) << steps.error().text();
    std::vector<std::string> described;
    for (const ReactionStep& step : *steps) described.push_back(describe(step));
    EXPECT_EQ(described, c.steps);
  }
}

TEST(TgReactionIntake, TheRecordHoldsEveryEmojiOfBothLists) {
  auto record = reaction_update_try_from(reaction_update({"🔥", "👍"}, {"🎉"}, false));
  ASSERT_TRUE(record.ok()) << record.error().text();
  EXPECT_EQ(*record, (OutboundReactionUpdate{42, 10, alice(), {"🔥", "👍"}, {"🎉"}}));
}

TEST(TgReactionIntake, CustomPaidAndChatReactionsAreNotBridged) {
  const std::string kCustom = "Paid and custom emojis are not supported!";
  const std::string kChat = "Non-direct chats are not supported";
  const struct Case {
    const char* what;
    std::vector<std::string> old_emojis, new_emojis;
    bool on_behalf_of_chat;
    std::string error;
  } cases[] = {
      {"a custom emoji added", {}, {"👍", "custom"}, false, kCustom},
      {"a custom emoji taken back", {"custom"}, {"👍"}, false, kCustom},
      {"a paid reaction", {}, {"paid"}, false, kCustom},
      {"a paid reaction taken back", {"paid", "🔥"}, {}, false, kCustom},
      {"on behalf of a chat", {}, {"👍"}, true, kChat},
      {"on behalf of a chat without any reaction", {}, {}, true, kChat},
      {"a custom emoji is found before the missing user", {}, {"custom"}, true, kCustom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const api::MessageReactionUpdated update = reaction_update(c.old_emojis, c.new_emojis, c.on_behalf_of_chat);
    auto steps = reaction_steps(update);
    ASSERT_FALSE(steps.ok());
    EXPECT_EQ(steps.error().text(), c.error);
    auto record = reaction_update_try_from(update);
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(record.error().text(), c.error);
  }
}

TEST(TgReactionIntake, FilterEmojisKeepsOrderAndStopsAtTheFirstNonEmoji) {
  auto emojis = filter_emojis(reaction_update({}, {"🎉", "👍", "🎉"}, false).new_reaction);
  ASSERT_TRUE(emojis.ok());
  EXPECT_THAT(*emojis, ElementsAre("🎉", "👍", "🎉"));
  auto none = filter_emojis({});
  ASSERT_TRUE(none.ok());
  EXPECT_THAT(*none, IsEmpty());
  auto refused = filter_emojis(reaction_update({}, {"👍", "paid", "custom"}, false).new_reaction);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "Paid and custom emojis are not supported!");
}

TEST(TgReactionIntake, TheSupportedSetMatchesWholeBytes) {
  const struct Case {
    std::string emoji;
    bool supported;
  } cases[] = {
      {"\u2764", true},
      {"\U0001F44D", true},
      {"\U0001F44E", true},
      {"\U0001F622", true},
      {"\u2764\uFE0F", false},           // with the variation selector
      {"\xE2\x9D", false},               // the heart cut short
      {"\U0001F44D\U0001F3FB", false},   // with a skin tone
      {"\U0001F44D\U0001F44D", false},
      {"\U0001F494", false},             // broken heart
      {"\U0001F623", false},             // the next code point after crying face
      {"\U0001F44C", false},             // the one before thumbs up
      {"", false},
      {"\u2763", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_supported_emoji(c.emoji), c.supported) << c.emoji;
}

}  // namespace
}  // namespace wispline::tg
