// Telegram Bot API records, named as the Bot API's JSON names them, with what
// the bridge reads of them.
//
// Each record reads from a parsed Bot API object through the reading hook of
// kit::record (`read_json`), so described records can hold them as members.
// A member the record does not hold is skipped; a member it holds that is
// repeated, of the wrong type or out of range is refused, and so is a
// required member that is missing (an optional one may also be null). A
// `mime_type` is checked as a media type when read. The error names the
// fault and the path to it from the record read: "missing field `file_id` at
// thumbnail", "invalid value: integer `-1`, expected u32 at [2].file_size".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/json/value.h"
#include "kit/record/read.h"
#include "core/util/mime.h"

namespace wispline::tg::api {

using core::util::MimeType;

// One size of a photo or a thumbnail. Width and height are not read.
struct PhotoSize {
  std::string file_id;
  std::string file_unique_id;
  std::uint32_t file_size = 0;  // 0 when Telegram does not give it

  static bool read_json(const kit::json::Value& value, PhotoSize& out, kit::record::ReadError& error);
  friend bool operator==(const PhotoSize&, const PhotoSize&) = default;
};

// A photo: its sizes as Telegram lists them, smallest first.
bool read_photo(const kit::json::Value& value, std::vector<PhotoSize>& out, kit::record::ReadError& error);

// An audio file to be treated as music. Performer, title and thumbnail are not read.
struct Audio {
  std::string file_id;
  std::string file_unique_id;
  std::uint32_t duration = 0;  // seconds
  std::optional<std::string> file_name;
  std::optional<MimeType> mime_type;
  std::uint32_t file_size = 0;

  static bool read_json(const kit::json::Value& value, Audio& out, kit::record::ReadError& error);
  friend bool operator==(const Audio&, const Audio&) = default;
};

// A video file. Width, height, cover and start time are not read.
struct Video {
  std::string file_id;
  std::string file_unique_id;
  std::uint32_t duration = 0;
  std::optional<PhotoSize> thumbnail;
  std::optional<std::string> file_name;
  std::optional<MimeType> mime_type;
  std::uint32_t file_size = 0;

  static bool read_json(const kit::json::Value& value, Video& out, kit::record::ReadError& error);
  friend bool operator==(const Video&, const Video&) = default;
};

// A voice note.
struct Voice {
  std::string file_id;
  std::string file_unique_id;
  std::uint32_t duration = 0;
  std::optional<MimeType> mime_type;
  std::uint32_t file_size = 0;

  static bool read_json(const kit::json::Value& value, Voice& out, kit::record::ReadError& error);
  friend bool operator==(const Voice&, const Voice&) = default;
};

// An animation (GIF or H.264/MPEG-4 AVC video without sound). Width and
// height are not read.
struct Animation {
  std::string file_id;
  std::string file_unique_id;
  std::uint32_t duration = 0;
  std::optional<PhotoSize> thumbnail;
  std::optional<std::string> file_name;
  std::optional<MimeType> mime_type;
  std::uint32_t file_size = 0;

  static bool read_json(const kit::json::Value& value, Animation& out, kit::record::ReadError& error);
  friend bool operator==(const Animation&, const Animation&) = default;
};

// A general file. Its thumbnail is not read.
struct Document {
  std::string file_id;
  std::string file_unique_id;
  std::optional<std::string> file_name;
  std::optional<MimeType> mime_type;
  std::uint32_t file_size = 0;

  static bool read_json(const kit::json::Value& value, Document& out, kit::record::ReadError& error);
  friend bool operator==(const Document&, const Document&) = default;
};

// A sticker. Its type, size, set name, mask position, premium animation and
// custom emoji id are not read.
struct Sticker {
  std::string file_id;
  std::string file_unique_id;
  bool is_animated = false;  // a Lottie animation
  bool is_video = false;     // a WebM video
  std::optional<PhotoSize> thumbnail;
  std::optional<std::string> emoji;
  std::uint32_t file_size = 0;

  static bool read_json(const kit::json::Value& value, Sticker& out, kit::record::ReadError& error);
  friend bool operator==(const Sticker&, const Sticker&) = default;
};

// A round video message. Its length (diameter) is not read.
struct VideoNote {
  std::string file_id;
  std::string file_unique_id;
  std::uint32_t duration = 0;
  std::optional<PhotoSize> thumbnail;
  std::uint32_t file_size = 0;

  static bool read_json(const kit::json::Value& value, VideoNote& out, kit::record::ReadError& error);
  friend bool operator==(const VideoNote&, const VideoNote&) = default;
};

}  // namespace wispline::tg::api
