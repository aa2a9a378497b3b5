#include "tg/outbound_item.h"

#include <array>
#include <type_traits>
#include <utility>

#include "kit/json/read.h"
#include "kit/json/value.h"
#include "kit/json/write.h"
#include "kit/record/read.h"
#include "tg/api/json_reader.h"
#include "tg/base64.h"

namespace wispline::tg {

namespace json = kit::json;

OutboundItem::OutboundItem(OutboundMsgData message)
    : value_(std::make_unique<OutboundMsgData>(std::move(message))) {}
OutboundItem::OutboundItem(OutboundVirtMsgData virtual_message)
    : value_(std::make_unique<OutboundVirtMsgData>(std::move(virtual_message))) {}
OutboundItem::OutboundItem(OutboundProfileUpdates profile_picture)
    : value_(std::make_unique<OutboundProfileUpdates>(std::move(profile_picture))) {}
OutboundItem::OutboundItem(OutboundReactionUpdate reaction)
    : value_(std::make_unique<OutboundReactionUpdate>(std::move(reaction))) {}

bool operator==(const OutboundItem& a, const OutboundItem& b) {
  if (a.value_.index() != b.value_.index()) return false;
  return std::visit(
      [&](const auto& left) {
        const auto& right = std::get<std::remove_cvref_t<decltype(left)>>(b.value_);
        if (!left || !right) return !left && !right;  // moved from
        return *left == *right;
      },
      a.value_);
}

// ---- writing ----------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 4> kItemVariants = {"Message", "VirtualMessage", "ProfilePicture", "Reaction"};
constexpr std::array<std::string_view, 9> kKindVariants = {"Audio",         "Animation",   "File",
                                                           "StaticSticker", "VideoSticker", "AnimatedSticker",
                                                           "Image",         "Video",       "Voice"};
constexpr std::array<std::string_view, 2> kForwarderVariants = {"Username", "FullName"};

void write_message_id(json::Writer& w, std::int32_t id) { w.begin_object().key("message_id").value(id).end_object(); }

void write_optional_text(json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.value(*text);
  } else {
    w.value(nullptr);
  }
}

void write_bytes(json::Writer& w, const Bytes& bytes) {
  std::string text;
  base64_encode(bytes, Base64::Standard, text);
  w.value(text);
}

void write_user(json::Writer& w, const OutboundUserInfo& user) {
  w.begin_object();
  w.key("id").value(user.id);
  w.key("pretty_id");
  write_optional_text(w, user.pretty_id);
  w.key("first_name").value(user.first_name);
  w.key("last_name");
  write_optional_text(w, user.last_name);
  w.end_object();
}

void write_file_info(json::Writer& w, const OutboundFileInfo& file) {
  w.begin_object();
  w.key("download_id").value(file.download_id);
  w.key("uniq_id").value(file.uniq_id);
  w.key("name");
  write_optional_text(w, file.name);
  w.key("mime").value(file.mime.text());
  w.key("size").value(file.size);
  w.end_object();
}

void write_thumbnail(json::Writer& w, const std::optional<OutboundThumbnail>& thumbnail) {
  if (!thumbnail) {
    w.value(nullptr);
    return;
  }
  w.begin_object();
  w.key("file_info");
  write_file_info(w, thumbnail->file_info);
  w.key("buf");
  write_bytes(w, thumbnail->buf);
  w.end_object();
}

void write_kind(json::Writer& w, const OutboundAttachmentKind& kind) {
  using K = OutboundAttachmentKind;
  if (std::holds_alternative<K::File>(kind.value)) {
    w.value("File");
    return;
  }
  w.begin_object().key(kKindVariants[kind.value.index()]).begin_object();
  std::visit(
      [&](const auto& k) {
        if constexpr (requires { k.thumbnail; }) {
          w.key("thumbnail");
          write_thumbnail(w, k.thumbnail);
        }
        if constexpr (requires { k.emoji; }) {
          w.key("emoji");
          write_optional_text(w, k.emoji);
        }
        if constexpr (requires { k.duration; }) w.key("duration").value(k.duration);
      },
      kind.value);
  w.end_object().end_object();
}

void write_forwarder(json::Writer& w, const std::optional<OutboundForwarderInfo>& forwarder) {
  if (!forwarder) {
    w.value(nullptr);
    return;
  }
  w.begin_object();
  if (const auto* username = std::get_if<OutboundForwarderInfo::Username>(&forwarder->value)) {
    w.key("Username").value(username->name);
  } else {
    const auto& full = std::get<OutboundForwarderInfo::FullName>(forwarder->value);
    w.key("FullName").begin_object();
    w.key("first_name").value(full.first_name);
    w.key("last_name");
    write_optional_text(w, full.last_name);
    w.end_object();
  }
  w.end_object();
}

void write_record(json::Writer& w, const OutboundMsgData& m) {
  w.key("chat_id").value(m.chat_id);
  w.key("id");
  write_message_id(w, m.id);
  w.key("forwarder");
  write_forwarder(w, m.forwarder);
  w.key("user_info");
  write_user(w, m.user_info);
  w.key("in_reply_to");
  if (m.in_reply_to) {
    write_message_id(w, *m.in_reply_to);
  } else {
    w.value(nullptr);
  }
  w.key("text").value(m.text);
  w.key("attachment");
  if (m.attachment) {
    w.begin_object();
    w.key("file_info");
    write_file_info(w, m.attachment->file_info);
    w.key("kind");
    write_kind(w, m.attachment->kind);
    w.end_object();
  } else {
    w.value(nullptr);
  }
}

void write_record(json::Writer& w, const OutboundVirtMsgData& m) {
  w.key("chat_id").value(m.chat_id);
  w.key("msg_id");
  write_message_id(w, m.msg_id);
  w.key("user_info");
  write_user(w, m.user_info);
  w.key("text").value(m.text);
}

void write_record(json::Writer& w, const OutboundProfileUpdates& p) {
  w.key("chat_id").value(p.chat_id);
  w.key("old_user_info");
  write_user(w, p.old_user_info);
  w.key("new_user_info");
  write_user(w, p.new_user_info);
  w.key("userpic");
  write_bytes(w, p.userpic);
}

void write_texts(json::Writer& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const auto& text : texts) w.value(text);
  w.end_array();
}

void write_record(json::Writer& w, const OutboundReactionUpdate& r) {
  w.key("chat_id").value(r.chat_id);
  w.key("msg_id");
  write_message_id(w, r.msg_id);
  w.key("user_info");
  write_user(w, r.user_info);
  w.key("old_emojis");
  write_texts(w, r.old_emojis);
  w.key("new_emojis");
  write_texts(w, r.new_emojis);
}

}  // namespace

void OutboundItem::write_json(std::string& out) const {
  json::Writer w(out);
  w.begin_object().key(kItemVariants[value_.index()]).begin_object();
  std::visit([&](const auto& record) { write_record(w, *record); }, value_);
  w.end_object().end_object();
}

std::string OutboundItem::to_json() const {
  std::string out;
  write_json(out);
  return out;
}

// ---- reading ----------------------------------------------------------------

namespace {

using api::reading::Reader;

kit::Error error_of(Reader& r) { return kit::Error(std::move(r).error().message); }

// The records of an item are read by hand (their message ids, bytes and
// lists have rules of their own); the kit reads their numbers and texts.
// Each record refuses a repeated member before it reads any.
struct Fields {};
using Members = api::reading::Members<Fields>;

bool read_bytes(Reader& r, const json::Value& value, Bytes& out) {
  if (!value.is_string()) return r.fail(kit::record::invalid_type(value, "a base64 string"));
  auto bytes = deser_thumbnail_buf(value.as_string());
  if (!bytes) return r.fail(bytes.error().text());
  out = std::move(bytes).value();
  return true;
}

// A list of texts; a faulty element is reported at the list.
bool read_texts(Reader& r, const json::Value& value, std::vector<std::string>& out) {
  if (!value.is_array()) return r.fail(kit::record::invalid_type(value, "a sequence"));
  out.clear();
  out.reserve(value.as_array().size());
  for (const json::Value& element : value.as_array()) {
    if (!api::reading::read_text(r, element, out.emplace_back())) return false;
  }
  return true;
}

bool read_message_id(Reader& r, const json::Value& value, std::int32_t& out) {
  Members fields(r, value, "MessageId");
  return fields.ok() && fields.required("message_id", out);
}

bool read_user(Reader& r, const json::Value& value, OutboundUserInfo& out) {
  constexpr std::array<std::string_view, 4> keys = {"id", "pretty_id", "first_name", "last_name"};
  Members fields(r, value, "OutboundUserInfo");
  return fields.ok() && fields.refuse_repeats(keys) && fields.required(keys[0], out.id) &&
         fields.optional(keys[1], out.pretty_id) && fields.required(keys[2], out.first_name) &&
         fields.optional(keys[3], out.last_name);
}

// A variant written as an object with one member: its name and its content.
bool single_member(Reader& r, const json::Value& value, const json::Member*& out) {
  if (value.as_object().size() != 1) return r.fail(kit::record::invalid_value(value, "map with a single key"));
  out = &value.as_object().front();
  return true;
}

template <std::size_t N>
bool variant_index(Reader& r, std::string_view name, const std::array<std::string_view, N>& names, std::size_t& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) {
      out = i;
      return true;
    }
  }
  return r.fail(kit::record::unknown_variant(name, names.data(), N));
}

bool read_forwarder(Reader& r, const json::Value& value, OutboundForwarderInfo& out) {
  if (value.is_string()) {
    std::size_t index = 0;
    if (!variant_index(r, value.as_string(), kForwarderVariants, index)) return false;
    return r.fail(kit::record::invalid_type(value, "a variant that carries data"));
  }
  if (!value.is_object()) return r.fail(kit::record::invalid_type(value, "enum OutboundForwarderInfo"));
  const json::Member* member = nullptr;
  std::size_t index = 0;
  if (!single_member(r, value, member) || !variant_index(r, member->key, kForwarderVariants, index)) return false;
  Reader::Step step(r, member->key);
  if (index == 0) {
    OutboundForwarderInfo::Username username;
    if (!api::reading::read_text(r, member->value, username.name)) return false;
    out.value = std::move(username);
    return true;
  }
  constexpr std::array<std::string_view, 2> keys = {"first_name", "last_name"};
  Members fields(r, member->value, "FullName");
  OutboundForwarderInfo::FullName full;
  if (!fields.ok() || !fields.refuse_repeats(keys) || !fields.required(keys[0], full.first_name) ||
      !fields.optional(keys[1], full.last_name)) {
    return false;
  }
  out.value = std::move(full);
  return true;
}

bool read_file_info(Reader& r, const json::Value& value, std::optional<OutboundFileInfo>& out) {
  constexpr std::array<std::string_view, 5> keys = {"download_id", "uniq_id", "name", "mime", "size"};
  Members fields(r, value, "OutboundFileInfo");
  std::string download_id;
  std::string uniq_id;
  std::optional<std::string> name;
  std::optional<MimeType> mime;
  std::uint32_t size = 0;
  const bool ok =
      fields.ok() && fields.refuse_repeats(keys) && fields.required(keys[0], download_id) &&
      fields.required(keys[1], uniq_id) && fields.optional(keys[2], name) &&
      fields.required_with(keys[3], [&](const json::Value& v) { return api::reading::read_mime(r, v, mime); }) &&
      fields.required(keys[4], size);
  if (!ok) return false;
  out = OutboundFileInfo{std::move(download_id), std::move(uniq_id), std::move(name), std::move(*mime), size};
  return true;
}

// The thumbnail held by `value`: none when it is absent or null.
bool read_thumbnail(Reader& r, const json::Value* value, std::optional<OutboundThumbnail>& out) {
  out.reset();
  if (value == nullptr) return true;
  Reader::Step step(r, "thumbnail");
  constexpr std::array<std::string_view, 2> keys = {"file_info", "buf"};
  Members fields(r, *value, "OutboundThumbnail");
  std::optional<OutboundFileInfo> file_info;
  Bytes buf;
  const bool ok =
      fields.ok() && fields.refuse_repeats(keys) &&
      fields.required_with(keys[0], [&](const json::Value& v) { return read_file_info(r, v, file_info); }) &&
      fields.required_with(keys[1], [&](const json::Value& v) { return read_bytes(r, v, buf); });
  if (!ok) return false;
  out = OutboundThumbnail{std::move(*file_info), std::move(buf)};
  return true;
}

// The fields of one kind, by what the kind's record has; the member names of
// the other kinds are skipped like any unknown member.
template <class K>
bool read_kind_fields(Reader& r, const json::Value& value, std::string_view name, K& out) {
  constexpr std::array<std::string_view, 3> keys = {"thumbnail", "emoji", "duration"};
  constexpr std::array<bool, 3> has = {requires { out.thumbnail; }, requires { out.emoji; },
                                       requires { out.duration; }};
  Members fields(r, value, name);
  if (!fields.ok() || !fields.refuse_repeats(keys, has)) return false;
  if constexpr (requires { out.thumbnail; }) {
    const json::Value* thumbnail = nullptr;
    if (!fields.present(keys[0], thumbnail) || !read_thumbnail(r, thumbnail, out.thumbnail)) return false;
  }
  if constexpr (requires { out.emoji; }) {
    if (!fields.optional(keys[1], out.emoji)) return false;
  }
  if constexpr (requires { out.duration; }) {
    if (!fields.required(keys[2], out.duration)) return false;
  }
  return true;
}

template <std::size_t... I>
bool read_kind_at(Reader& r, std::size_t index, const json::Value& value, OutboundAttachmentKind& out,
                  std::index_sequence<I...>) {
  bool ok = false;
  (void)((index == I ? (ok = [&] {
            std::variant_alternative_t<I, decltype(out.value)> kind{};
            if (!read_kind_fields(r, value, kKindVariants[I], kind)) return false;
            out.value = std::move(kind);
            return true;
          }(),
                        true)
                     : false) ||
         ...);
  return ok;
}

constexpr std::size_t kFileKind = 2;

// The kind of number `index` from the value held under its name.
bool read_kind_content(Reader& r, std::size_t index, const json::Value& content, OutboundAttachmentKind& out) {
  if (index == kFileKind) {
    if (!content.is_null()) return r.fail(kit::record::invalid_type(content, "unit variant"));
    out.value = OutboundAttachmentKind::File{};
    return true;
  }
  constexpr auto kinds = std::variant_size_v<decltype(out.value)>;
  return read_kind_at(r, index, content, out, std::make_index_sequence<kinds>{});
}

bool read_kind(Reader& r, const json::Value& value, OutboundAttachmentKind& out) {
  std::size_t index = 0;
  if (value.is_string()) {
    if (!variant_index(r, value.as_string(), kKindVariants, index)) return false;
    if (index != kFileKind) return r.fail(kit::record::invalid_type(value, "a variant that carries fields"));
    out.value = OutboundAttachmentKind::File{};
    return true;
  }
  if (!value.is_object()) return r.fail(kit::record::invalid_type(value, "enum OutboundAttachmentKind"));
  const json::Member* member = nullptr;
  if (!single_member(r, value, member) || !variant_index(r, member->key, kKindVariants, index)) return false;
  Reader::Step step(r, member->key);
  return read_kind_content(r, index, member->value, out);
}

bool read_attachment(Reader& r, const json::Value& value, std::optional<OutboundAttachment>& out) {
  constexpr std::array<std::string_view, 2> keys = {"file_info", "kind"};
  Members fields(r, value, "OutboundAttachment");
  std::optional<OutboundFileInfo> file_info;
  OutboundAttachmentKind kind;
  const bool ok =
      fields.ok() && fields.refuse_repeats(keys) &&
      fields.required_with(keys[0], [&](const json::Value& v) { return read_file_info(r, v, file_info); }) &&
      fields.required_with(keys[1], [&](const json::Value& v) { return read_kind(r, v, kind); });
  if (!ok) return false;
  out = OutboundAttachment{std::move(*file_info), std::move(kind)};
  return true;
}

}  // namespace

namespace {

bool read_record(Reader& r, const json::Value& value, std::optional<OutboundMsgData>& out) {
  constexpr std::array<std::string_view, 7> keys = {"chat_id",     "id",   "forwarder", "user_info",
                                                    "in_reply_to", "text", "attachment"};
  Members fields(r, value, "OutboundMsgData");
  OutboundMsgData m;
  std::optional<OutboundAttachment> attachment;
  const json::Value* attachment_value = nullptr;
  const bool ok =
      fields.ok() && fields.refuse_repeats(keys) && fields.required(keys[0], m.chat_id) &&
      fields.required_with(keys[1], [&](const json::Value& v) { return read_message_id(r, v, m.id); }) &&
      fields.optional_with(keys[2], m.forwarder,
                           [&](const json::Value& v, OutboundForwarderInfo& fw) { return read_forwarder(r, v, fw); }) &&
      fields.required_with(keys[3], [&](const json::Value& v) { return read_user(r, v, m.user_info); }) &&
      fields.optional_with(keys[4], m.in_reply_to,
                           [&](const json::Value& v, std::int32_t& id) { return read_message_id(r, v, id); }) &&
      fields.required(keys[5], m.text) && fields.present(keys[6], attachment_value) &&
      (attachment_value == nullptr || [&] {
        auto step = fields.enter(keys[6]);
        return read_attachment(r, *attachment_value, attachment);
      }());
  if (!ok) return false;
  m.attachment = std::move(attachment);
  out = std::move(m);
  return true;
}

bool read_record(Reader& r, const json::Value& value, std::optional<OutboundVirtMsgData>& out) {
  constexpr std::array<std::string_view, 4> keys = {"chat_id", "msg_id", "user_info", "text"};
  Members fields(r, value, "OutboundVirtMsgData");
  OutboundVirtMsgData m;
  const bool ok =
      fields.ok() && fields.refuse_repeats(keys) && fields.required(keys[0], m.chat_id) &&
      fields.required_with(keys[1], [&](const json::Value& v) { return read_message_id(r, v, m.msg_id); }) &&
      fields.required_with(keys[2], [&](const json::Value& v) { return read_user(r, v, m.user_info); }) &&
      fields.required(keys[3], m.text);
  if (!ok) return false;
  out = std::move(m);
  return true;
}

bool read_record(Reader& r, const json::Value& value, std::optional<OutboundProfileUpdates>& out) {
  constexpr std::array<std::string_view, 4> keys = {"chat_id", "old_user_info", "new_user_info", "userpic"};
  Members fields(r, value, "OutboundProfileUpdates");
  OutboundProfileUpdates p;
  const bool ok =
      fields.ok() && fields.refuse_repeats(keys) && fields.required(keys[0], p.chat_id) &&
      fields.required_with(keys[1], [&](const json::Value& v) { return read_user(r, v, p.old_user_info); }) &&
      fields.required_with(keys[2], [&](const json::Value& v) { return read_user(r, v, p.new_user_info); }) &&
      fields.required_with(keys[3], [&](const json::Value& v) { return read_bytes(r, v, p.userpic); });
  if (!ok) return false;
  out = std::move(p);
  return true;
}

bool read_record(Reader& r, const json::Value& value, std::optional<OutboundReactionUpdate>& out) {
  constexpr std::array<std::string_view, 5> keys = {"chat_id", "msg_id", "user_info", "old_emojis", "new_emojis"};
  Members fields(r, value, "OutboundReactionUpdate");
  OutboundReactionUpdate u;
  const bool ok =
      fields.ok() && fields.refuse_repeats(keys) && fields.required(keys[0], u.chat_id) &&
      fields.required_with(keys[1], [&](const json::Value& v) { return read_message_id(r, v, u.msg_id); }) &&
      fields.required_with(keys[2], [&](const json::Value& v) { return read_user(r, v, u.user_info); }) &&
      fields.required_with(keys[3], [&](const json::Value& v) { return read_texts(r, v, u.old_emojis); }) &&
      fields.required_with(keys[4], [&](const json::Value& v) { return read_texts(r, v, u.new_emojis); });
  if (!ok) return false;
  out = std::move(u);
  return true;
}

// Reads the record of variant I into an item.
template <std::size_t I>
bool read_item_as(Reader& r, const json::Value& value, std::optional<OutboundItem>& out) {
  using Record = typename std::variant_alternative_t<I, OutboundItem::Variant>::element_type;
  std::optional<Record> record;
  if (!read_record(r, value, record)) return false;
  out.emplace(std::move(*record));
  return true;
}

// The item of variant number `index` from the record held under its name.
bool read_item_record(Reader& r, std::size_t index, const json::Value& value, std::optional<OutboundItem>& out) {
  switch (index) {
    case 0: return read_item_as<0>(r, value, out);
    case 1: return read_item_as<1>(r, value, out);
    case 2: return read_item_as<2>(r, value, out);
    default: return read_item_as<3>(r, value, out);
  }
}

}  // namespace

kit::Result<OutboundItem> OutboundItem::read_variant(std::string_view name, const json::Value& record) {
  Reader r;
  std::size_t index = 0;
  if (!variant_index(r, name, kItemVariants, index)) return error_of(r);
  Reader::Step step(r, name);
  std::optional<OutboundItem> item;
  if (!read_item_record(r, index, record, item)) return error_of(r);
  return std::move(*item);
}

kit::Result<OutboundAttachmentKind> OutboundAttachmentKind::read_variant(std::string_view name,
                                                                         const json::Value& fields) {
  Reader r;
  std::size_t index = 0;
  if (!variant_index(r, name, kKindVariants, index)) return error_of(r);
  Reader::Step step(r, name);
  OutboundAttachmentKind kind;
  if (!read_kind_content(r, index, fields, kind)) return error_of(r);
  return kind;
}

kit::Result<OutboundItem> OutboundItem::from_json(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return kit::Error(parsed.error().text());
  const json::Value& value = *parsed;
  Reader r;
  std::optional<OutboundItem> item;
  std::size_t index = 0;
  if (value.is_string()) {
    if (variant_index(r, value.as_string(), kItemVariants, index)) {
      r.fail(kit::record::invalid_type(value, "a variant that carries a record"));
    }
    return error_of(r);
  }
  if (!value.is_object()) {
    r.fail(kit::record::invalid_type(value, "enum OutboundItem"));
    return error_of(r);
  }
  const json::Member* member = nullptr;
  if (!single_member(r, value, member) || !variant_index(r, member->key, kItemVariants, index)) return error_of(r);
  Reader::Step step(r, member->key);
  if (!read_item_record(r, index, member->value, item)) return error_of(r);
  return std::move(*item);
}

}  // namespace wispline::tg
