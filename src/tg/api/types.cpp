#include "tg/api/types.h"

#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "kit/record/read.h"

namespace wispline::tg::api {
namespace {

namespace json = kit::json;
using kit::record::ReadError;

// The first failure of a reading and the member path where it happened.
struct Failure {
  std::string message;
  std::string path;

  ReadError error() && {
    if (path.empty()) return ReadError{std::move(message)};
    return ReadError{fmt::format("{} at {}", message, path)};
  }
};

// Reads the members of one object into a record, keeping the first failure.
class ObjectReader {
 public:
  ObjectReader(const json::Value& value, std::string_view type_name, Failure& failure) : failure_(failure) {
    if (!value.is_object()) {
      fail(kit::record::invalid_type(value, fmt::format("struct {}", type_name)).message, {});
    } else {
      object_ = &value.as_object();
    }
  }

  bool ok() const noexcept { return ok_; }

  void text(std::string_view key, std::string& out) {
    if (const json::Value* v = required(key)) read_text(key, *v, out);
  }
  void optional_text(std::string_view key, std::optional<std::string>& out) {
    if (const json::Value* v = optional(key)) read_text(key, *v, out.emplace());
  }
  void u32(std::string_view key, std::uint32_t& out) {
    if (const json::Value* v = required(key)) read_u32(key, *v, out);
  }
  // An optional size: 0 when absent.
  void optional_u32(std::string_view key, std::uint32_t& out) {
    if (const json::Value* v = optional(key)) read_u32(key, *v, out);
  }
  void boolean(std::string_view key, bool& out) {
    const json::Value* v = required(key);
    if (v == nullptr) return;
    if (!v->is_bool()) {
      fail(kit::record::invalid_type(*v, "a boolean").message, key);
      return;
    }
    out = v->as_bool();
  }
  void mime(std::string_view key, std::optional<MimeType>& out) {
    const json::Value* v = optional(key);
    if (v == nullptr) return;
    if (!v->is_string()) {
      fail(kit::record::invalid_type(*v, "a media type string").message, key);
      return;
    }
    auto parsed = MimeType::parse(v->as_string());
    if (!parsed) {
      fail(parsed.error().text(), key);
      return;
    }
    out = std::move(parsed).value();
  }
  template <class Record, class ReadFn>
  void nested(std::string_view key, std::optional<Record>& out, ReadFn&& read) {
    const json::Value* v = optional(key);
    if (v == nullptr) return;
    Failure inner;
    if (!read(*v, out.emplace(), inner)) {
      fail(std::move(inner.message), inner.path.empty() ? std::string(key) : fmt::format("{}.{}", key, inner.path));
    }
  }

 private:
  // The member `key` when it is there once; null (and a failure) when it is
  // missing or repeated.
  const json::Value* required(std::string_view key) {
    const json::Value* v = find(key);
    if (v == nullptr && ok_) fail(kit::record::missing_field(key).message, {});
    return v;
  }
  // The member `key` when it is there once and not null.
  const json::Value* optional(std::string_view key) {
    const json::Value* v = find(key);
    return v != nullptr && !v->is_null() ? v : nullptr;
  }
  const json::Value* find(std::string_view key) {
    if (!ok_) return nullptr;
    const json::Value* found = nullptr;
    for (const json::Member& member : *object_) {
      if (member.key != key) continue;
      if (found != nullptr) {
        fail(kit::record::duplicate_field(key).message, {});
        return nullptr;
      }
      found = &member.value;
    }
    return found;
  }

  void read_text(std::string_view key, const json::Value& v, std::string& out) {
    if (!v.is_string()) {
      fail(kit::record::invalid_type(v, "a string").message, key);
      return;
    }
    out = v.as_string();
  }
  void read_u32(std::string_view key, const json::Value& v, std::uint32_t& out) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (v.is_int() && v.as_int() >= 0 && static_cast<std::uint64_t>(v.as_int()) <= kMax) {
      out = static_cast<std::uint32_t>(v.as_int());
    } else if (v.is_int() || v.is_uint()) {
      fail(kit::record::invalid_value(v, "u32").message, key);
    } else {
      fail(kit::record::invalid_type(v, "u32").message, key);
    }
  }

  void fail(std::string message, std::string_view path) {
    if (!ok_) return;
    ok_ = false;
    failure_ = Failure{std::move(message), std::string(path)};
  }

  Failure& failure_;
  const json::Object* object_ = nullptr;
  bool ok_ = true;
};

bool read_photo_size(const json::Value& value, PhotoSize& out, Failure& failure) {
  ObjectReader r(value, "PhotoSize", failure);
  r.text("file_id", out.file_id);
  r.text("file_unique_id", out.file_unique_id);
  r.optional_u32("file_size", out.file_size);
  return r.ok();
}

// Reads a record with `fill`, which asks the reader for each member.
template <class T, class Fill>
bool read_record(const json::Value& value, std::string_view type_name, T& out, ReadError& error, Fill&& fill) {
  Failure failure;
  out = T{};
  ObjectReader r(value, type_name, failure);
  fill(r, out);
  if (r.ok()) return true;
  error = std::move(failure).error();
  return false;
}

}  // namespace

bool PhotoSize::read_json(const json::Value& value, PhotoSize& out, ReadError& error) {
  Failure failure;
  out = PhotoSize{};
  if (read_photo_size(value, out, failure)) return true;
  error = std::move(failure).error();
  return false;
}

bool read_photo(const json::Value& value, std::vector<PhotoSize>& out, ReadError& error) {
  out.clear();
  if (!value.is_array()) {
    error = kit::record::invalid_type(value, "a sequence");
    return false;
  }
  out.reserve(value.as_array().size());
  for (std::size_t i = 0; i < value.as_array().size(); ++i) {
    Failure failure;
    if (!read_photo_size(value.as_array()[i], out.emplace_back(), failure)) {
      failure.path = failure.path.empty() ? fmt::format("[{}]", i) : fmt::format("[{}].{}", i, failure.path);
      error = std::move(failure).error();
      return false;
    }
  }
  return true;
}

bool Audio::read_json(const json::Value& value, Audio& out, ReadError& error) {
  return read_record(value, "Audio", out, error, [](ObjectReader& r, Audio& a) {
    r.text("file_id", a.file_id);
    r.text("file_unique_id", a.file_unique_id);
    r.u32("duration", a.duration);
    r.optional_text("file_name", a.file_name);
    r.mime("mime_type", a.mime_type);
    r.optional_u32("file_size", a.file_size);
  });
}

bool Video::read_json(const json::Value& value, Video& out, ReadError& error) {
  return read_record(value, "Video", out, error, [](ObjectReader& r, Video& v) {
    r.text("file_id", v.file_id);
    r.text("file_unique_id", v.file_unique_id);
    r.u32("duration", v.duration);
    r.nested("thumbnail", v.thumbnail, read_photo_size);
    r.optional_text("file_name", v.file_name);
    r.mime("mime_type", v.mime_type);
    r.optional_u32("file_size", v.file_size);
  });
}

bool Voice::read_json(const json::Value& value, Voice& out, ReadError& error) {
  return read_record(value, "Voice", out, error, [](ObjectReader& r, Voice& v) {
    r.text("file_id", v.file_id);
    r.text("file_unique_id", v.file_unique_id);
    r.u32("duration", v.duration);
    r.mime("mime_type", v.mime_type);
    r.optional_u32("file_size", v.file_size);
  });
}

bool Animation::read_json(const json::Value& value, Animation& out, ReadError& error) {
  return read_record(value, "Animation", out, error, [](ObjectReader& r, Animation& a) {
    r.text("file_id", a.file_id);
    r.text("file_unique_id", a.file_unique_id);
    r.u32("duration", a.duration);
    r.nested("thumbnail", a.thumbnail, read_photo_size);
    r.optional_text("file_name", a.file_name);
    r.mime("mime_type", a.mime_type);
    r.optional_u32("file_size", a.file_size);
  });
}

bool Document::read_json(const json::Value& value, Document& out, ReadError& error) {
  return read_record(value, "Document", out, error, [](ObjectReader& r, Document& d) {
    r.text("file_id", d.file_id);
    r.text("file_unique_id", d.file_unique_id);
    r.optional_text("file_name", d.file_name);
    r.mime("mime_type", d.mime_type);
    r.optional_u32("file_size", d.file_size);
  });
}

bool Sticker::read_json(const json::Value& value, Sticker& out, ReadError& error) {
  return read_record(value, "Sticker", out, error, [](ObjectReader& r, Sticker& s) {
    r.text("file_id", s.file_id);
    r.text("file_unique_id", s.file_unique_id);
    r.boolean("is_animated", s.is_animated);
    r.boolean("is_video", s.is_video);
    r.nested("thumbnail", s.thumbnail, read_photo_size);
    r.optional_text("emoji", s.emoji);
    r.optional_u32("file_size", s.file_size);
  });
}

bool VideoNote::read_json(const json::Value& value, VideoNote& out, ReadError& error) {
  return read_record(value, "VideoNote", out, error, [](ObjectReader& r, VideoNote& v) {
    r.text("file_id", v.file_id);
    r.text("file_unique_id", v.file_unique_id);
    r.u32("duration", v.duration);
    r.nested("thumbnail", v.thumbnail, read_photo_size);
    r.optional_u32("file_size", v.file_size);
  });
}

}  // namespace wispline::tg::api
