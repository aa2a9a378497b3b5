#include "tg/api/message.h"

#include <array>
#include <string>
#include <type_traits>
#include <utility>

#include "tg/api/json_reader.h"

namespace wispline::tg::api {

namespace {

namespace json = kit::json;
namespace record = kit::record;

using reading::Reader;

template <class T>
constexpr std::string_view hooked_name() {
  if constexpr (std::is_same_v<T, PhotoSize>) return "PhotoSize";
  else if constexpr (std::is_same_v<T, Animation>) return "Animation";
  else if constexpr (std::is_same_v<T, Audio>) return "Audio";
  else if constexpr (std::is_same_v<T, Contact>) return "Contact";
  else if constexpr (std::is_same_v<T, Document>) return "Document";
  else if constexpr (std::is_same_v<T, Game>) return "Game";
  else if constexpr (std::is_same_v<T, Venue>) return "Venue";
  else if constexpr (std::is_same_v<T, Location>) return "Location";
  else if constexpr (std::is_same_v<T, Poll>) return "Poll";
  else if constexpr (std::is_same_v<T, Checklist>) return "Checklist";
  else if constexpr (std::is_same_v<T, Sticker>) return "Sticker";
  else if constexpr (std::is_same_v<T, Video>) return "Video";
  else if constexpr (std::is_same_v<T, VideoNote>) return "VideoNote";
  else if constexpr (std::is_same_v<T, Voice>) return "Voice";
  else return {};
}

// The records read here, for the reading kit; the media and content records
// are read through their own hooks.
struct Fields {
  static bool read(Reader& r, const json::Value& value, User& out);
  static bool read(Reader& r, const json::Value& value, Chat& out);
  static bool read(Reader& r, const json::Value& value, MessageOrigin& out);
  static bool read(Reader& r, const json::Value& value, ReactionType& out);
  static bool read(Reader& r, const json::Value& value, Message& out);
  static bool read(Reader& r, const json::Value& value, MessageReactionUpdated& out);
  static bool read(Reader& r, const json::Value& value, ChatMember& out);
  static bool read(Reader& r, const json::Value& value, ChatMemberUpdated& out);
  static bool read(Reader& r, const json::Value& value, Update& out);
  template <class T>
    requires(!hooked_name<T>().empty())
  static bool read(Reader& r, const json::Value& value, T& out) {
    return reading::read_hooked(r, value, out, hooked_name<T>());
  }
};

using Members = reading::Members<Fields>;

template <class T>
bool read(Reader& r, const json::Value& value, T& out) {
  return reading::read<Fields>(r, value, out);
}

// A tagged record: the tag read from "type", then `pick` with the tag.
template <std::size_t N>
bool read_tag(Members& m, const std::array<std::string_view, N>& tags, std::size_t& index) {
  std::string tag;
  if (!m.required("type", tag)) return false;
  for (index = 0; index < N; ++index) {
    if (tags[index] == tag) return true;
  }
  auto step = m.enter("type");
  return m.reader().fail(record::unknown_variant(tag, tags.data(), N));
}

bool Fields::read(Reader& r, const json::Value& value, User& out) {
  Members m(r, value, "User");
  return m.ok() && m.required("id", out.id) && m.required("first_name", out.first_name) &&
         m.optional("last_name", out.last_name) && m.optional("username", out.username);
}

bool Fields::read(Reader& r, const json::Value& value, Chat& out) {
  Members m(r, value, "Chat");
  return m.ok() && m.required("id", out.id) && m.required("type", out.type) && m.optional("title", out.title) &&
         m.optional("username", out.username) && m.optional("first_name", out.first_name) &&
         m.optional("last_name", out.last_name);
}

bool Fields::read(Reader& r, const json::Value& value, MessageOrigin& out) {
  static constexpr std::array<std::string_view, 4> kTags = {"user", "hidden_user", "chat", "channel"};
  Members m(r, value, "MessageOrigin");
  std::size_t tag = 0;
  if (!m.ok() || !read_tag(m, kTags, tag)) return false;
  switch (tag) {
    case 0: {
      MessageOriginUser origin;
      if (!m.required("sender_user", origin.sender_user)) return false;
      out.value = std::move(origin);
      return true;
    }
    case 1: {
      MessageOriginHiddenUser origin;
      if (!m.required("sender_user_name", origin.sender_user_name)) return false;
      out.value = std::move(origin);
      return true;
    }
    case 2: {
      MessageOriginChat origin;
      if (!m.required("sender_chat", origin.sender_chat) ||
          !m.optional("author_signature", origin.author_signature)) {
        return false;
      }
      out.value = std::move(origin);
      return true;
    }
    default: {
      MessageOriginChannel origin;
      if (!m.required("chat", origin.chat) || !m.required("message_id", origin.message_id) ||
          !m.optional("author_signature", origin.author_signature)) {
        return false;
      }
      out.value = std::move(origin);
      return true;
    }
  }
}

bool Fields::read(Reader& r, const json::Value& value, ReactionType& out) {
  static constexpr std::array<std::string_view, 3> kTags = {"emoji", "custom_emoji", "paid"};
  Members m(r, value, "ReactionType");
  std::size_t tag = 0;
  if (!m.ok() || !read_tag(m, kTags, tag)) return false;
  switch (tag) {
    case 0: {
      ReactionTypeEmoji reaction;
      if (!m.required("emoji", reaction.emoji)) return false;
      out.value = std::move(reaction);
      return true;
    }
    case 1: {
      ReactionTypeCustomEmoji reaction;
      if (!m.required("custom_emoji_id", reaction.custom_emoji_id)) return false;
      out.value = std::move(reaction);
      return true;
    }
    default:
      out.value = ReactionTypePaid{};
      return true;
  }
}

// A member told apart by its presence only: it must hold a value of the
// expected JSON type.
bool read_marker(Members& m, std::string_view key, const json::Value& value, bool object) {
  if (object ? value.is_object() : (value.is_int() || value.is_uint())) return true;
  auto step = m.enter(key);
  return m.reader().fail(record::invalid_type(value, object ? std::string("a map") : std::string("i64")));
}

template <class T>
bool read_content(Members& m, std::string_view key, const json::Value& value, Message::Content& out) {
  T record{};
  auto step = m.enter(key);
  if (!read(m.reader(), value, record)) return false;
  out = std::move(record);
  return true;
}

// The content of a message: the first of the content members, in this order,
// that is present. An animation comes before the document that Telegram sends
// beside it, and a venue before its location.
bool read_message_content(Members& message, Message::Content& result) {
  using Fn = bool (*)(Members&, std::string_view, const json::Value&, Message::Content&);
  struct Kind {
    std::string_view key;
    Fn read;
  };
  static constexpr std::array<Kind, 19> kKinds = {{
      {"animation", read_content<Animation>},
      {"audio", read_content<Audio>},
      {"contact", read_content<Contact>},
      {"document", read_content<Document>},
      {"paid_media",
       [](Members& m, std::string_view key, const json::Value& v, Message::Content& out) {
         out = content::PaidMedia{};
         return read_marker(m, key, v, true);
       }},
      {"game",
       [](Members& m, std::string_view key, const json::Value& v, Message::Content& out) {
         auto step = m.enter(key);
         Members game(m.reader(), v, "Game");
         content::Game record;
         if (!game.ok() || !read(m.reader(), v, record.game) || !game.required("photo", record.photo) ||
             !game.optional("animation", record.animation)) {
           return false;
         }
         out = std::move(record);
         return true;
       }},
      {"venue", read_content<Venue>},
      {"location", read_content<Location>},
      {"photo",
       [](Members& m, std::string_view key, const json::Value& v, Message::Content& out) {
         content::Photo photo;
         auto step = m.enter(key);
         if (!read(m.reader(), v, photo.sizes)) return false;
         out = std::move(photo);
         return true;
       }},
      {"poll", read_content<Poll>},
      {"checklist", read_content<Checklist>},
      {"sticker", read_content<Sticker>},
      {"story",
       [](Members& m, std::string_view key, const json::Value& v, Message::Content& out) {
         out = content::Story{};
         return read_marker(m, key, v, true);
       }},
      {"text",
       [](Members& m, std::string_view key, const json::Value& v, Message::Content& out) {
         content::Text text;
         auto step = m.enter(key);
         if (!read(m.reader(), v, text.text)) return false;
         out = std::move(text);
         return true;
       }},
      {"video", read_content<Video>},
      {"video_note", read_content<VideoNote>},
      {"voice", read_content<Voice>},
      {"migrate_to_chat_id",
       [](Members& m, std::string_view key, const json::Value& v, Message::Content& out) {
         out = content::ChatMigration{};
         return read_marker(m, key, v, false);
       }},
      {"migrate_from_chat_id",
       [](Members& m, std::string_view key, const json::Value& v, Message::Content& out) {
         out = content::ChatMigration{};
         return read_marker(m, key, v, false);
       }},
  }};
  for (const Kind& kind : kKinds) {
    const json::Value* value = nullptr;
    if (!message.present(kind.key, value)) return false;
    if (value != nullptr) return kind.read(message, kind.key, *value, result);
  }
  result = content::Service{};
  return true;
}

bool Fields::read(Reader& r, const json::Value& value, Message& out) {
  Members m(r, value, "Message");
  if (!m.ok() || !m.required("message_id", out.message_id) || !m.required("chat", out.chat) ||
      !m.optional("from", out.from) || !m.optional("forward_origin", out.forward_origin)) {
    return false;
  }
  // Only the id of the answered message is read, so a chain of replies
  // never makes the reading recurse.
  const json::Value* reply = nullptr;
  if (!m.present("reply_to_message", reply)) return false;
  out.reply_to_message_id.reset();
  if (reply != nullptr) {
    auto step = m.enter("reply_to_message");
    Members replied(r, *reply, "Message");
    std::int32_t id = 0;
    if (!replied.ok() || !replied.required("message_id", id)) return false;
    out.reply_to_message_id = id;
  }
  return m.optional("caption", out.caption) && read_message_content(m, out.content);
}

bool Fields::read(Reader& r, const json::Value& value, MessageReactionUpdated& out) {
  Members m(r, value, "MessageReactionUpdated");
  return m.ok() && m.required("chat", out.chat) && m.required("message_id", out.message_id) &&
         m.optional("user", out.user) && m.optional("actor_chat", out.actor_chat) &&
         m.required("old_reaction", out.old_reaction) && m.required("new_reaction", out.new_reaction);
}

bool Fields::read(Reader& r, const json::Value& value, ChatMember& out) {
  Members m(r, value, "ChatMember");
  if (!m.ok() || !m.required("status", out.status)) return false;
  out.details = value;
  return true;
}

bool Fields::read(Reader& r, const json::Value& value, ChatMemberUpdated& out) {
  Members m(r, value, "ChatMemberUpdated");
  return m.ok() && m.required("chat", out.chat) && m.required("new_chat_member", out.new_chat_member);
}

template <class T, class Wrap>
bool read_kind(Members& m, std::string_view key, const json::Value& value, Update::Kind& out, Wrap wrap) {
  auto step = m.enter(key);
  T record{};
  if (!read(m.reader(), value, record)) return false;
  out = wrap(std::move(record));
  return true;
}

bool Fields::read(Reader& r, const json::Value& value, Update& out) {
  static constexpr std::array<std::string_view, 4> kKinds = {"message", "edited_message", "message_reaction",
                                                              "my_chat_member"};
  Members m(r, value, "Update");
  if (!m.ok() || !m.required("update_id", out.update_id)) return false;
  std::size_t found = kKinds.size();
  const json::Value* found_value = nullptr;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    const json::Value* v = nullptr;
    if (!m.present(kKinds[i], v)) return false;
    if (v == nullptr) continue;
    if (found_value != nullptr) {
      return r.fail(record::ReadError{"an update with both `" + std::string(kKinds[found]) + "` and `" +
                                      std::string(kKinds[i]) + "`"});
    }
    found = i;
    found_value = v;
  }
  switch (found) {
    case 0:
      return read_kind<Message>(m, kKinds[0], *found_value, out.kind,
                                [](Message msg) { return Update::NewMessage{std::move(msg)}; });
    case 1:
      return read_kind<Message>(m, kKinds[1], *found_value, out.kind,
                                [](Message msg) { return Update::EditedMessage{std::move(msg)}; });
    case 2:
      return read_kind<MessageReactionUpdated>(m, kKinds[2], *found_value, out.kind,
                                               [](MessageReactionUpdated update) { return update; });
    case 3:
      return read_kind<ChatMemberUpdated>(m, kKinds[3], *found_value, out.kind,
                                          [](ChatMemberUpdated update) { return update; });
    default:
      break;
  }
  Update::Unknown unknown;
  for (const json::Member& member : m.object()) {
    if (member.key != "update_id") {
      unknown.kind = member.key;
      break;
    }
  }
  out.kind = std::move(unknown);
  return true;
}

}  // namespace

bool User::read_json(const json::Value& value, User& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool Chat::read_json(const json::Value& value, Chat& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool MessageOrigin::read_json(const json::Value& value, MessageOrigin& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool Message::read_json(const json::Value& value, Message& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool ReactionType::read_json(const json::Value& value, ReactionType& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool MessageReactionUpdated::read_json(const json::Value& value, MessageReactionUpdated& out,
                                       record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool ChatMember::read_json(const json::Value& value, ChatMember& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool ChatMemberUpdated::read_json(const json::Value& value, ChatMemberUpdated& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool Update::read_json(const json::Value& value, Update& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}

}  // namespace wispline::tg::api
