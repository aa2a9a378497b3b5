#include "tg/api/message.h"

#include <array>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace wispline::tg::api {

namespace {

namespace json = kit::json;
namespace record = kit::record;

// A reading in progress: the first failure and the path to the value that
// failed ("message.photo[2].file_size"), appended to its message.
class Reader {
 public:
  bool fail(record::ReadError error) { return fail_at(std::move(error.message), {}); }

  // A failure whose own path, relative to the current one, is `sub_path`
  // ("thumbnail", "[2].file_size" or empty).
  bool fail_at(std::string message, std::string_view sub_path) {
    if (failed_) return false;
    failed_ = true;
    std::string path = path_;
    if (!sub_path.empty()) {
      if (!path.empty() && sub_path.front() != '[') path += '.';
      path += sub_path;
    }
    message_ = std::move(message);
    if (!path.empty()) message_ += " at " + path;
    return false;
  }

  record::ReadError error() && { return record::ReadError{std::move(message_)}; }

  // Enters a member or an element for the lifetime of the guard.
  class [[nodiscard]] Step {
   public:
    Step(Reader& reader, std::string_view key) : reader_(reader), size_(reader.path_.size()) {
      if (!reader_.path_.empty()) reader_.path_ += '.';
      reader_.path_ += key;
    }
    Step(Reader& reader, std::size_t index) : reader_(reader), size_(reader.path_.size()) {
      reader_.path_ += '[' + std::to_string(index) + ']';
    }
    ~Step() { reader_.path_.resize(size_); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    Reader& reader_;
    std::size_t size_;
  };

 private:
  std::string path_;
  bool failed_ = false;
  std::string message_;
};

template <class T>
bool read(Reader& r, const json::Value& value, T& out);

// The members of one object, looked up by key.
class Members {
 public:
  Members(Reader& r, const json::Value& value, std::string_view type_name) : r_(r) {
    if (value.is_object()) {
      object_ = &value.as_object();
    } else {
      r_.fail(record::invalid_type(value, "struct " + std::string(type_name)));
    }
  }

  bool ok() const noexcept { return object_ != nullptr; }

  template <class T>
  bool required(std::string_view key, T& out) {
    const json::Value* value = nullptr;
    if (!find(key, value)) return false;
    if (value == nullptr) return r_.fail(record::missing_field(key));
    Reader::Step step(r_, key);
    return read(r_, *value, out);
  }

  // Absent or null: no value.
  template <class T>
  bool optional(std::string_view key, std::optional<T>& out) {
    out.reset();
    const json::Value* value = nullptr;
    if (!present(key, value)) return false;
    if (value == nullptr) return true;
    Reader::Step step(r_, key);
    T inner{};
    if (!read(r_, *value, inner)) return false;
    out = std::move(inner);
    return true;
  }

  // The member's value when it is there once and not null; null when it is
  // absent or null. A repeated key is refused.
  bool present(std::string_view key, const json::Value*& out) {
    if (!find(key, out)) return false;
    if (out != nullptr && out->is_null()) out = nullptr;
    return true;
  }

  // The member `key` entered for reading by hand.
  Reader::Step enter(std::string_view key) { return Reader::Step(r_, key); }
  Reader& reader() noexcept { return r_; }
  const json::Object& object() const noexcept { return *object_; }

 private:
  bool find(std::string_view key, const json::Value*& out) {
    out = nullptr;
    for (const json::Member& member : *object_) {
      if (member.key != key) continue;
      if (out != nullptr) return r_.fail(record::duplicate_field(key));
      out = &member.value;
    }
    return true;
  }

  Reader& r_;
  const json::Object* object_ = nullptr;
};

template <class I>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else return "u64";
}

template <class I>
bool read_int(Reader& r, const json::Value& value, I& out) {
  constexpr auto min = static_cast<std::int64_t>(std::numeric_limits<I>::min());
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<I>::max());
  if (value.is_int()) {
    const std::int64_t v = value.as_int();
    if (v < min || (v >= 0 && static_cast<std::uint64_t>(v) > max)) {
      return r.fail(record::invalid_value(value, int_name<I>()));
    }
    out = static_cast<I>(v);
    return true;
  }
  if (value.is_uint()) {
    if (value.as_uint() > max) return r.fail(record::invalid_value(value, int_name<I>()));
    out = static_cast<I>(value.as_uint());
    return true;
  }
  return r.fail(record::invalid_type(value, int_name<I>()));
}

// Records read elsewhere through their own hook, whose errors carry their own
// path after the last " at ". The value's type is checked here first, so a
// hook's error without a path is a missing or repeated member, whose message
// names a fixed key and holds no " at ".
template <class T>
bool read_hooked(Reader& r, const json::Value& value, T& out, std::string_view type_name) {
  if (!value.is_object()) return r.fail(record::invalid_type(value, "struct " + std::string(type_name)));
  record::ReadError error;
  if (T::read_json(value, out, error)) return true;
  const std::size_t at = error.message.rfind(" at ");
  if (at == std::string::npos) return r.fail_at(std::move(error.message), {});
  std::string sub_path = error.message.substr(at + 4);
  error.message.resize(at);
  return r.fail_at(std::move(error.message), sub_path);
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

bool read_fields(Reader& r, const json::Value& value, User& out) {
  Members m(r, value, "User");
  return m.ok() && m.required("id", out.id) && m.required("first_name", out.first_name) &&
         m.optional("last_name", out.last_name) && m.optional("username", out.username);
}

bool read_fields(Reader& r, const json::Value& value, Chat& out) {
  Members m(r, value, "Chat");
  return m.ok() && m.required("id", out.id) && m.required("type", out.type) && m.optional("title", out.title) &&
         m.optional("username", out.username) && m.optional("first_name", out.first_name) &&
         m.optional("last_name", out.last_name);
}

bool read_fields(Reader& r, const json::Value& value, MessageOrigin& out) {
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

bool read_fields(Reader& r, const json::Value& value, ReactionType& out) {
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

bool read_fields(Reader& r, const json::Value& value, Message& out) {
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

bool read_fields(Reader& r, const json::Value& value, MessageReactionUpdated& out) {
  Members m(r, value, "MessageReactionUpdated");
  return m.ok() && m.required("chat", out.chat) && m.required("message_id", out.message_id) &&
         m.optional("user", out.user) && m.optional("actor_chat", out.actor_chat) &&
         m.required("old_reaction", out.old_reaction) && m.required("new_reaction", out.new_reaction);
}

bool read_fields(Reader& r, const json::Value& value, ChatMember& out) {
  Members m(r, value, "ChatMember");
  if (!m.ok() || !m.required("status", out.status)) return false;
  out.details = value;
  return true;
}

bool read_fields(Reader& r, const json::Value& value, ChatMemberUpdated& out) {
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

bool read_fields(Reader& r, const json::Value& value, Update& out) {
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

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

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

template <class T>
bool read(Reader& r, const json::Value& value, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return r.fail(record::invalid_type(value, "a string"));
    out = value.as_string();
    return true;
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t> ||
                       std::is_same_v<T, std::uint64_t>) {
    return read_int(r, value, out);
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) return r.fail(record::invalid_type(value, "a sequence"));
    out.clear();
    out.reserve(value.as_array().size());
    for (std::size_t i = 0; i < value.as_array().size(); ++i) {
      Reader::Step step(r, i);
      if (!read(r, value.as_array()[i], out.emplace_back())) return false;
    }
    return true;
  } else if constexpr (!hooked_name<T>().empty()) {
    return read_hooked(r, value, out, hooked_name<T>());
  } else {
    return read_fields(r, value, out);
  }
}

template <class T>
bool read_root(const json::Value& value, T& out, record::ReadError& error) {
  Reader r;
  T read_value{};
  if (!read(r, value, read_value)) {
    error = std::move(r).error();
    return false;
  }
  out = std::move(read_value);
  return true;
}

}  // namespace

bool User::read_json(const json::Value& value, User& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool Chat::read_json(const json::Value& value, Chat& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool MessageOrigin::read_json(const json::Value& value, MessageOrigin& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool Message::read_json(const json::Value& value, Message& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool ReactionType::read_json(const json::Value& value, ReactionType& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool MessageReactionUpdated::read_json(const json::Value& value, MessageReactionUpdated& out,
                                       record::ReadError& error) {
  return read_root(value, out, error);
}
bool ChatMember::read_json(const json::Value& value, ChatMember& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool ChatMemberUpdated::read_json(const json::Value& value, ChatMemberUpdated& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool Update::read_json(const json::Value& value, Update& out, record::ReadError& error) {
  return read_root(value, out, error);
}

}  // namespace wispline::tg::api
