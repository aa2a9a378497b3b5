#include "tg/api/types.h"

#include <string_view>
#include <utility>

#include "kit/record/read.h"
#include "tg/api/json_reader.h"

namespace wispline::tg::api {
namespace {

namespace json = kit::json;
using kit::record::ReadError;
using reading::Reader;

// The records read here, for the reading kit.
struct Fields {
  static bool read(Reader& r, const json::Value& value, PhotoSize& out);
  static bool read(Reader& r, const json::Value& value, std::optional<MimeType>& out) {
    return reading::read_mime(r, value, out);
  }
  // A thumbnail is read in place, so a failed reading leaves what was read.
  static bool read(Reader& r, const json::Value& value, std::optional<PhotoSize>& out) {
    return read(r, value, out.emplace());
  }
};

using Members = reading::Members<Fields>;

bool Fields::read(Reader& r, const json::Value& value, PhotoSize& out) {
  Members m(r, value, "PhotoSize");
  return m.ok() && m.required("file_id", out.file_id) && m.required("file_unique_id", out.file_unique_id) &&
         m.if_present("file_size", out.file_size);
}

// Reads a record into `out`, reset first, with `fill`, which reads its
// members. A failed reading leaves what was read so far.
template <class T, class Fill>
bool read_record(const json::Value& value, std::string_view type_name, T& out, ReadError& error, Fill&& fill) {
  Reader r;
  out = T{};
  Members m(r, value, type_name);
  if (m.ok() && fill(m, out)) return true;
  error = std::move(r).error();
  return false;
}

}  // namespace

bool PhotoSize::read_json(const json::Value& value, PhotoSize& out, ReadError& error) {
  Reader r;
  out = PhotoSize{};
  if (Fields::read(r, value, out)) return true;
  error = std::move(r).error();
  return false;
}

bool read_photo(const json::Value& value, std::vector<PhotoSize>& out, ReadError& error) {
  Reader r;
  out.clear();
  if (reading::read<Fields>(r, value, out)) return true;
  error = std::move(r).error();
  return false;
}

bool Audio::read_json(const json::Value& value, Audio& out, ReadError& error) {
  return read_record(value, "Audio", out, error, [](Members& m, Audio& a) {
    return m.required("file_id", a.file_id) && m.required("file_unique_id", a.file_unique_id) &&
           m.required("duration", a.duration) && m.optional("file_name", a.file_name) &&
           m.if_present("mime_type", a.mime_type) && m.if_present("file_size", a.file_size);
  });
}

bool Video::read_json(const json::Value& value, Video& out, ReadError& error) {
  return read_record(value, "Video", out, error, [](Members& m, Video& v) {
    return m.required("file_id", v.file_id) && m.required("file_unique_id", v.file_unique_id) &&
           m.required("duration", v.duration) && m.if_present("thumbnail", v.thumbnail) &&
           m.optional("file_name", v.file_name) && m.if_present("mime_type", v.mime_type) &&
           m.if_present("file_size", v.file_size);
  });
}

bool Voice::read_json(const json::Value& value, Voice& out, ReadError& error) {
  return read_record(value, "Voice", out, error, [](Members& m, Voice& v) {
    return m.required("file_id", v.file_id) && m.required("file_unique_id", v.file_unique_id) &&
           m.required("duration", v.duration) && m.if_present("mime_type", v.mime_type) &&
           m.if_present("file_size", v.file_size);
  });
}

bool Animation::read_json(const json::Value& value, Animation& out, ReadError& error) {
  return read_record(value, "Animation", out, error, [](Members& m, Animation& a) {
    return m.required("file_id", a.file_id) && m.required("file_unique_id", a.file_unique_id) &&
           m.required("duration", a.duration) && m.if_present("thumbnail", a.thumbnail) &&
           m.optional("file_name", a.file_name) && m.if_present("mime_type", a.mime_type) &&
           m.if_present("file_size", a.file_size);
  });
}

bool Document::read_json(const json::Value& value, Document& out, ReadError& error) {
  return read_record(value, "Document", out, error, [](Members& m, Document& d) {
    return m.required("file_id", d.file_id) && m.required("file_unique_id", d.file_unique_id) &&
           m.optional("file_name", d.file_name) && m.if_present("mime_type", d.mime_type) &&
           m.if_present("file_size", d.file_size);
  });
}

bool Sticker::read_json(const json::Value& value, Sticker& out, ReadError& error) {
  return read_record(value, "Sticker", out, error, [](Members& m, Sticker& s) {
    return m.required("file_id", s.file_id) && m.required("file_unique_id", s.file_unique_id) &&
           m.required("is_animated", s.is_animated) && m.required("is_video", s.is_video) &&
           m.if_present("thumbnail", s.thumbnail) && m.optional("emoji", s.emoji) &&
           m.if_present("file_size", s.file_size);
  });
}

bool VideoNote::read_json(const json::Value& value, VideoNote& out, ReadError& error) {
  return read_record(value, "VideoNote", out, error, [](Members& m, VideoNote& v) {
    return m.required("file_id", v.file_id) && m.required("file_unique_id", v.file_unique_id) &&
           m.required("duration", v.duration) && m.if_present("thumbnail", v.thumbnail) &&
           m.if_present("file_size", v.file_size);
  });
}

}  // namespace wispline::tg::api
