// Bot API records of the updates the bridge takes in: messages, reaction
// changes and changes of the bot's own membership, with what the bridge reads
// of them, named as the Bot API's JSON names them.
//
// Telegram's input is not trusted. Each record reads from a parsed JSON value
// through the reading hook of kit::record (`read_json`): members the record
// does not hold are skipped whatever their value, an optional member that is
// absent or null reads as absent, and a missing required member, a member
// given twice, a value of the wrong type or out of range, or a tag the reader
// does not know is refused with an error that names the fault and the path to
// it from the record read ("missing field `id` at message.chat",
// "invalid value: integer `-5`, expected u64 at message.from.id"). A reading
// never recurses deeper than the records below nest: of a message that is
// answered only the id is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/json/value.h"
#include "kit/record/read.h"
#include "tg/api/content_types.h"
#include "tg/api/types.h"

namespace wispline::tg::api {

// A Telegram user or bot. Flags and the language code are not read.
struct User {
  std::uint64_t id = 0;
  std::string first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> username;  // without the "@"

  static bool read_json(const kit::json::Value& value, User& out, kit::record::ReadError& error);
  friend bool operator==(const User&, const User&) = default;
};

// A chat: private, group, supergroup or channel.
struct Chat {
  static constexpr std::string_view kPrivate = "private";

  std::int64_t id = 0;
  std::string type;  // kept as given: a type Telegram adds later reads as well
  std::optional<std::string> title;  // groups, supergroups and channels
  std::optional<std::string> username;
  std::optional<std::string> first_name;  // the other party of a private chat
  std::optional<std::string> last_name;

  bool is_private() const noexcept { return type == kPrivate; }

  static bool read_json(const kit::json::Value& value, Chat& out, kit::record::ReadError& error);
  friend bool operator==(const Chat&, const Chat&) = default;
};

// Where a forwarded message came from ("forward_origin", tagged by "type").
// The date of the original message is not read.
struct MessageOriginUser {  // "user": a user whose account is shown
  User sender_user;
  friend bool operator==(const MessageOriginUser&, const MessageOriginUser&) = default;
};
struct MessageOriginHiddenUser {  // "hidden_user": a user who hides the link to the account
  std::string sender_user_name;
  friend bool operator==(const MessageOriginHiddenUser&, const MessageOriginHiddenUser&) = default;
};
struct MessageOriginChat {  // "chat": sent on behalf of a chat
  Chat sender_chat;
  std::optional<std::string> author_signature;
  friend bool operator==(const MessageOriginChat&, const MessageOriginChat&) = default;
};
struct MessageOriginChannel {  // "channel": posted in a channel
  Chat chat;
  std::int32_t message_id = 0;
  std::optional<std::string> author_signature;
  friend bool operator==(const MessageOriginChannel&, const MessageOriginChannel&) = default;
};

struct MessageOrigin {
  std::variant<MessageOriginUser, MessageOriginHiddenUser, MessageOriginChat, MessageOriginChannel> value;

  static bool read_json(const kit::json::Value& value, MessageOrigin& out, kit::record::ReadError& error);
  friend bool operator==(const MessageOrigin&, const MessageOrigin&) = default;
};

// What a message carries: one of the contents below, found by the member that
// holds it. A message without any of them (members joining or leaving, a
// pinned message, a new chat title or photo, a dice, an invoice ...) is a
// service message.
namespace content {
struct Text {  // "text"
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Photo {  // "photo": the sizes, smallest first
  std::vector<PhotoSize> sizes;
  friend bool operator==(const Photo&, const Photo&) = default;
};
struct Game {  // "game", with the media the game record carries
  api::Game game;
  std::vector<PhotoSize> photo;
  std::optional<api::Animation> animation;
  friend bool operator==(const Game&, const Game&) = default;
};
// Contents only told apart, never read further.
struct PaidMedia {  // "paid_media"
  friend bool operator==(const PaidMedia&, const PaidMedia&) = default;
};
struct Story {  // "story"
  friend bool operator==(const Story&, const Story&) = default;
};
struct ChatMigration {  // "migrate_to_chat_id" or "migrate_from_chat_id"
  friend bool operator==(const ChatMigration&, const ChatMigration&) = default;
};
struct Service {
  friend bool operator==(const Service&, const Service&) = default;
};
}  // namespace content

// A message. Formatting entities, link previews, quotes, replies to other
// chats, media groups, the sending chat, the bot it came via and the dates
// are not read.
struct Message {
  // A message carrying both an animation and the "document" Telegram adds
  // beside it for older clients is an animation; a venue with the "location"
  // beside it is a venue.
  using Content = std::variant<content::Text, Animation, Audio, Contact, Document, content::PaidMedia, content::Game,
                               Venue, Location, content::Photo, Poll, Checklist, Sticker, content::Story, Video,
                               VideoNote, Voice, content::ChatMigration, content::Service>;

  std::int32_t message_id = 0;
  Chat chat;
  std::optional<User> from;  // absent for messages sent on behalf of a chat
  std::optional<MessageOrigin> forward_origin;
  // The id of the message this one answers ("reply_to_message.message_id");
  // nothing else of that message is read.
  std::optional<std::int32_t> reply_to_message_id;
  std::optional<std::string> caption;
  Content content = content::Service{};

  static bool read_json(const kit::json::Value& value, Message& out, kit::record::ReadError& error);
  friend bool operator==(const Message&, const Message&) = default;
};

// A reaction ("type": "emoji", "custom_emoji" or "paid").
struct ReactionTypeEmoji {
  std::string emoji;
  friend bool operator==(const ReactionTypeEmoji&, const ReactionTypeEmoji&) = default;
};
struct ReactionTypeCustomEmoji {
  std::string custom_emoji_id;
  friend bool operator==(const ReactionTypeCustomEmoji&, const ReactionTypeCustomEmoji&) = default;
};
struct ReactionTypePaid {
  friend bool operator==(const ReactionTypePaid&, const ReactionTypePaid&) = default;
};

struct ReactionType {
  std::variant<ReactionTypeEmoji, ReactionTypeCustomEmoji, ReactionTypePaid> value;

  static bool read_json(const kit::json::Value& value, ReactionType& out, kit::record::ReadError& error);
  friend bool operator==(const ReactionType&, const ReactionType&) = default;
};

// A user's (or, for anonymous reactions, a chat's) change of reactions on a
// message. The date is not read.
struct MessageReactionUpdated {
  Chat chat;
  std::int32_t message_id = 0;
  std::optional<User> user;        // the acting user
  std::optional<Chat> actor_chat;  // the chat on whose behalf the change was made
  std::vector<ReactionType> old_reaction;
  std::vector<ReactionType> new_reaction;

  static bool read_json(const kit::json::Value& value, MessageReactionUpdated& out, kit::record::ReadError& error);
  friend bool operator==(const MessageReactionUpdated&, const MessageReactionUpdated&) = default;
};

// A member of a chat, read for its status ("creator", "administrator",
// "member", "restricted", "left", "kicked"; kept as given). `details` holds
// the whole record as Telegram sent it, for logs.
struct ChatMember {
  std::string status;
  kit::json::Value details;

  static bool read_json(const kit::json::Value& value, ChatMember& out, kit::record::ReadError& error);
  friend bool operator==(const ChatMember&, const ChatMember&) = default;
};

// A change of the bot's own membership in a chat ("my_chat_member"). Who
// made it, the old member record and the invite link are not read.
struct ChatMemberUpdated {
  Chat chat;
  ChatMember new_chat_member;

  static bool read_json(const kit::json::Value& value, ChatMemberUpdated& out, kit::record::ReadError& error);
  friend bool operator==(const ChatMemberUpdated&, const ChatMemberUpdated&) = default;
};

// One update of getUpdates: its id and one of the kinds the bridge handles,
// or a kind it does not know. A kind is found by its member; members of
// unknown kinds are skipped, and an update holding none of the known kinds is
// `Unknown`, naming the first other member (empty when there is none).
struct Update {
  struct NewMessage {  // "message"
    Message message;
    friend bool operator==(const NewMessage&, const NewMessage&) = default;
  };
  struct EditedMessage {  // "edited_message"
    Message message;
    friend bool operator==(const EditedMessage&, const EditedMessage&) = default;
  };
  struct Unknown {
    std::string kind;
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  // "message_reaction" holds a MessageReactionUpdated, "my_chat_member" a
  // ChatMemberUpdated. An update holding two known kinds is refused.
  using Kind = std::variant<NewMessage, EditedMessage, MessageReactionUpdated, ChatMemberUpdated, Unknown>;

  std::int64_t update_id = 0;
  Kind kind = Unknown{};

  static bool read_json(const kit::json::Value& value, Update& out, kit::record::ReadError& error);
  friend bool operator==(const Update&, const Update&) = default;
};

}  // namespace wispline::tg::api
