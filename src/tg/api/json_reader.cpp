#include "tg/api/json_reader.h"

namespace wispline::tg::api::reading {

namespace json = kit::json;
namespace record = kit::record;

bool Reader::fail_at(std::string message, std::string_view sub_path) {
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

Reader::Step::Step(Reader& reader, std::string_view key) : reader_(reader), size_(reader.path_.size()) {
  if (!reader_.path_.empty()) reader_.path_ += '.';
  reader_.path_ += key;
}

Reader::Step::Step(Reader& reader, std::size_t index) : reader_(reader), size_(reader.path_.size()) {
  reader_.path_ += '[' + std::to_string(index) + ']';
}

bool read_text(Reader& r, const json::Value& value, std::string& out) {
  if (!value.is_string()) return r.fail(record::invalid_type(value, "a string"));
  out = value.as_string();
  return true;
}

bool read_bool(Reader& r, const json::Value& value, bool& out) {
  if (!value.is_bool()) return r.fail(record::invalid_type(value, "a boolean"));
  out = value.as_bool();
  return true;
}

bool read_double(Reader& r, const json::Value& value, double& out) {
  if (value.is_int()) {
    out = static_cast<double>(value.as_int());
  } else if (value.is_uint()) {
    out = static_cast<double>(value.as_uint());
  } else if (value.is_float()) {
    out = value.as_number().value;
  } else {
    return r.fail(record::invalid_type(value, "f64"));
  }
  return true;
}

bool read_mime(Reader& r, const json::Value& value, std::optional<MimeType>& out) {
  if (!value.is_string()) return r.fail(record::invalid_type(value, "a media type string"));
  auto parsed = MimeType::parse(value.as_string());
  if (!parsed) return r.fail(parsed.error().text());
  out = std::move(parsed).value();
  return true;
}

}  // namespace wispline::tg::api::reading
