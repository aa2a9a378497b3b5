// What the Telegram side hands to the bridge loop for one Telegram event that
// has to reach Quillnet, and its stored JSON form.
//
// While the Quillnet profile of the item's Telegram user is not connected,
// the item waits in the link database as one JSON text, so the writer and the
// reader below must agree exactly, also across versions of the program: a
// compact object with one member named after the variant, whose value holds
// the record's fields in declaration order (absent optional fields as null):
//
//   {"Message":{"chat_id":1001,"id":{"message_id":57},"forwarder":null,
//    "user_info":{"id":1001,"pretty_id":"alice","first_name":"Alice","last_name":null},
//    "in_reply_to":{"message_id":55},"text":"see attached","attachment":{"file_info":
//    {"download_id":"d","uniq_id":"u","name":"notes.pdf","mime":"application/pdf","size":48213},
//    "kind":"File"}}}
//
// Message ids are objects {"message_id": n}; byte buffers are standard
// base64 with "=" padding; an attachment kind is the string "File" or an
// object with one member naming the kind. The reader takes members in any
// order, skips members it does not know, refuses repeated and missing
// required ones and numbers outside a field's range, and takes a missing
// optional member as absent; it refuses any text that is not one such item
// with only white space around it. Texts are UTF-8, as Telegram gives them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/util/mime.h"
#include "fs/store.h"
#include "kit/error.h"
#include "kit/json/value.h"

namespace wispline::tg {

using core::util::MimeType;

using Bytes = std::vector<std::uint8_t>;

// A Telegram user as the bridge shows it on Quillnet.
struct OutboundUserInfo {
  std::uint64_t id = 0;                  // Telegram user id
  std::optional<std::string> pretty_id;  // the username, without the "@"
  std::string first_name;
  std::optional<std::string> last_name;
  friend bool operator==(const OutboundUserInfo&, const OutboundUserInfo&) = default;
};

// Whom a forwarded message came from.
struct OutboundForwarderInfo {
  struct Username {
    std::string name;  // a single name standing for the original sender
    friend bool operator==(const Username&, const Username&) = default;
  };
  struct FullName {
    std::string first_name;
    std::optional<std::string> last_name;
    friend bool operator==(const FullName&, const FullName&) = default;
  };
  std::variant<Username, FullName> value;
  friend bool operator==(const OutboundForwarderInfo&, const OutboundForwarderInfo&) = default;
};

// A file on Telegram, as its message reports it.
struct OutboundFileInfo {
  std::string download_id;          // the file identifier for the Bot API getFile
  std::string uniq_id;              // Telegram's unique file identifier, the same for every bot
  std::optional<std::string> name;  // the file name Telegram reports
  MimeType mime;
  std::uint32_t size = 0;           // bytes

  // The file's name in the file store, the same for every copy of the file:
  // the BLAKE3 hash of `uniq_id` in URL-safe base64 without padding (43
  // characters), then "." and the extension of `name` when it has one
  // (attachments.cpp).
  std::string uniq_name() const;

  friend bool operator==(const OutboundFileInfo&, const OutboundFileInfo&) = default;
};

struct OutboundThumbnail {
  OutboundFileInfo file_info;
  Bytes buf;  // the image; empty until downloaded
  friend bool operator==(const OutboundThumbnail&, const OutboundThumbnail&) = default;
};

// The kinds of an attachment (see OutboundAttachmentKind); durations in seconds.
namespace attachment_kind {
struct Audio {
  std::uint32_t duration = 0;
  friend bool operator==(const Audio&, const Audio&) = default;
};
struct Animation {
  std::optional<OutboundThumbnail> thumbnail;
  std::uint32_t duration = 0;
  friend bool operator==(const Animation&, const Animation&) = default;
};
struct File {
  friend bool operator==(const File&, const File&) = default;
};
struct StaticSticker {
  std::optional<OutboundThumbnail> thumbnail;
  std::optional<std::string> emoji;  // the emoji the sticker stands for
  friend bool operator==(const StaticSticker&, const StaticSticker&) = default;
};
struct VideoSticker {
  std::optional<OutboundThumbnail> thumbnail;
  std::optional<std::string> emoji;
  friend bool operator==(const VideoSticker&, const VideoSticker&) = default;
};
struct AnimatedSticker {
  std::optional<OutboundThumbnail> thumbnail;
  std::optional<std::string> emoji;
  friend bool operator==(const AnimatedSticker&, const AnimatedSticker&) = default;
};
struct Image {
  std::optional<OutboundThumbnail> thumbnail;
  friend bool operator==(const Image&, const Image&) = default;
};
struct Video {
  std::optional<OutboundThumbnail> thumbnail;
  std::uint32_t duration = 0;
  friend bool operator==(const Video&, const Video&) = default;
};
struct Voice {
  std::uint32_t duration = 0;
  friend bool operator==(const Voice&, const Voice&) = default;
};
}  // namespace attachment_kind

// What an attachment is.
struct OutboundAttachmentKind {
  using Audio = attachment_kind::Audio;
  using Animation = attachment_kind::Animation;
  using File = attachment_kind::File;
  using StaticSticker = attachment_kind::StaticSticker;
  using VideoSticker = attachment_kind::VideoSticker;
  using AnimatedSticker = attachment_kind::AnimatedSticker;
  using Image = attachment_kind::Image;
  using Video = attachment_kind::Video;
  using Voice = attachment_kind::Voice;
  // In this order: the index is the kind's number.
  std::variant<Audio, Animation, File, StaticSticker, VideoSticker, AnimatedSticker, Image, Video, Voice> value;

  // Reads the kind named `name` ("Audio" ... "Voice") from the value its
  // stored object holds under that name: the object of the kind's fields,
  // or null for "File". Errors as for OutboundItem::from_json, with the path
  // starting at the kind's name.
  static kit::Result<OutboundAttachmentKind> read_variant(std::string_view name, const kit::json::Value& fields);

  friend bool operator==(const OutboundAttachmentKind&, const OutboundAttachmentKind&) = default;
};

// A message's media: what Telegram says of the file and, once the download
// step has put it into the encrypted file store, the handle on it. The handle
// lives in memory only: the stored text never carries it, so an item read
// back from the link database has none and is downloaded again.
struct OutboundAttachment {
  OutboundFileInfo file_info;
  OutboundAttachmentKind kind;
  std::optional<fs::store::ReadyHandle> stored_file = std::nullopt;

  // Equal descriptions, and handles on the same store file (or none on both).
  friend bool operator==(const OutboundAttachment& a, const OutboundAttachment& b) {
    const bool same_file = a.stored_file.has_value() == b.stored_file.has_value() &&
                           (!a.stored_file || a.stored_file->uniq_name() == b.stored_file->uniq_name());
    return a.file_info == b.file_info && a.kind == b.kind && same_file;
  }
};

// A message a Telegram user sent to the bot in a private chat.
struct OutboundMsgData {
  std::int64_t chat_id = 0;
  std::int32_t id = 0;  // this message in the chat
  std::optional<OutboundForwarderInfo> forwarder;
  OutboundUserInfo user_info;
  std::optional<std::int32_t> in_reply_to;  // the message of the chat this one answers
  std::string text;  // text or caption; empty when there is none
  std::optional<OutboundAttachment> attachment;
  friend bool operator==(const OutboundMsgData&, const OutboundMsgData&) = default;
};

// A text made by the bridge and tied to one Telegram message.
struct OutboundVirtMsgData {
  std::int64_t chat_id = 0;
  std::int32_t msg_id = 0;
  OutboundUserInfo user_info;
  std::string text;
  friend bool operator==(const OutboundVirtMsgData&, const OutboundVirtMsgData&) = default;
};

// A change of a Telegram user's names and profile picture.
struct OutboundProfileUpdates {
  std::int64_t chat_id = 0;
  OutboundUserInfo old_user_info;
  OutboundUserInfo new_user_info;
  Bytes userpic;  // image bytes; empty when no picture could be made
  friend bool operator==(const OutboundProfileUpdates&, const OutboundProfileUpdates&) = default;
};

// A change of a Telegram user's emoji reactions on one message.
struct OutboundReactionUpdate {
  std::int64_t chat_id = 0;
  std::int32_t msg_id = 0;
  OutboundUserInfo user_info;
  std::vector<std::string> old_emojis;
  std::vector<std::string> new_emojis;
  friend bool operator==(const OutboundReactionUpdate&, const OutboundReactionUpdate&) = default;
};

// One item: its variant and the variant's record, owned. Move-only.
class OutboundItem {
 public:
  // In this order: the index is the variant's number.
  using Variant = std::variant<std::unique_ptr<OutboundMsgData>, std::unique_ptr<OutboundVirtMsgData>,
                               std::unique_ptr<OutboundProfileUpdates>, std::unique_ptr<OutboundReactionUpdate>>;

  explicit OutboundItem(OutboundMsgData message);
  explicit OutboundItem(OutboundVirtMsgData virtual_message);
  explicit OutboundItem(OutboundProfileUpdates profile_picture);
  explicit OutboundItem(OutboundReactionUpdate reaction);

  const Variant& variant() const noexcept { return value_; }
  Variant& variant() noexcept { return value_; }
  // The record when the item is of that variant, else null.
  template <class R>
  R* get_if() noexcept {
    auto* boxed = std::get_if<std::unique_ptr<R>>(&value_);
    return boxed ? boxed->get() : nullptr;
  }
  template <class R>
  const R* get_if() const noexcept {
    auto* boxed = std::get_if<std::unique_ptr<R>>(&value_);
    return boxed ? boxed->get() : nullptr;
  }

  // Appends the stored JSON text of the item to `out`. Never fails.
  void write_json(std::string& out) const;
  std::string to_json() const;
  // Reads a stored JSON text. The error names what failed and where ("missing
  // field `text` at Message"; a JSON syntax error gives its line and column).
  static kit::Result<OutboundItem> from_json(std::string_view text);
  // Reads the record of the variant named `name` ("Message" ... "Reaction")
  // from the value its stored object holds under that name; the errors are
  // those of from_json, with the path starting at the variant's name.
  static kit::Result<OutboundItem> read_variant(std::string_view name, const kit::json::Value& record);

  // Equal variants holding equal records.
  friend bool operator==(const OutboundItem& a, const OutboundItem& b);

 private:
  explicit OutboundItem(Variant value) noexcept : value_(std::move(value)) {}
  Variant value_;
};

}  // namespace wispline::tg
