#include "tg/api/content_types.h"

#include <string>
#include <type_traits>
#include <utility>

namespace wispline::tg::api {

namespace {

namespace json = kit::json;
namespace record = kit::record;

// A reading in progress: the first failure and the path to the value that
// failed ("options[2].voter_count"), appended to its message.
class Reader {
 public:
  bool fail(record::ReadError error) {
    if (!failed_) {
      failed_ = true;
      message_ = std::move(error.message);
      if (!path_.empty()) message_ += " at " + path_;
    }
    return false;
  }

  record::ReadError error() && { return record::ReadError{std::move(message_)}; }

  // Enters a member or an element for the lifetime of the guard. The path
  // is kept as it stood at the first failure.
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
    if (!find(key, value)) return false;
    if (value == nullptr || value->is_null()) return true;
    Reader::Step step(r_, key);
    T inner{};
    if (!read(r_, *value, inner)) return false;
    out = std::move(inner);
    return true;
  }

 private:
  // The member's value, null when there is none; a repeated key is refused.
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
  else return "u64";
}

template <class I>
bool read_int(Reader& r, const json::Value& value, I& out) {
  if (value.is_int()) {
    if (std::is_unsigned_v<I> && value.as_int() < 0) return r.fail(record::invalid_value(value, int_name<I>()));
    out = static_cast<I>(value.as_int());
    return true;
  }
  if (value.is_uint()) {
    if (std::is_signed_v<I>) return r.fail(record::invalid_value(value, int_name<I>()));
    out = static_cast<I>(value.as_uint());
    return true;
  }
  return r.fail(record::invalid_type(value, int_name<I>()));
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

bool read_fields(Reader& r, const json::Value& value, Location& out) {
  Members m(r, value, "Location");
  return m.ok() && m.required("latitude", out.latitude) && m.required("longitude", out.longitude) &&
         m.optional("horizontal_accuracy", out.horizontal_accuracy);
}

bool read_fields(Reader& r, const json::Value& value, Contact& out) {
  Members m(r, value, "Contact");
  return m.ok() && m.required("phone_number", out.phone_number) && m.required("first_name", out.first_name) &&
         m.optional("last_name", out.last_name) && m.optional("user_id", out.user_id) &&
         m.optional("vcard", out.vcard);
}

bool read_fields(Reader& r, const json::Value& value, Game& out) {
  Members m(r, value, "Game");
  return m.ok() && m.required("title", out.title) && m.required("description", out.description) &&
         m.optional("text", out.text);
}

bool read_fields(Reader& r, const json::Value& value, Venue& out) {
  Members m(r, value, "Venue");
  return m.ok() && m.required("location", out.location) && m.required("title", out.title) &&
         m.required("address", out.address) && m.optional("foursquare_type", out.foursquare_type) &&
         m.optional("google_place_type", out.google_place_type);
}

bool read_fields(Reader& r, const json::Value& value, PollOption& out) {
  Members m(r, value, "PollOption");
  return m.ok() && m.required("text", out.text) && m.required("voter_count", out.voter_count);
}

bool read_fields(Reader& r, const json::Value& value, Poll& out) {
  Members m(r, value, "Poll");
  return m.ok() && m.required("question", out.question) && m.required("options", out.options) &&
         m.required("total_voter_count", out.total_voter_count) && m.required("is_closed", out.is_closed) &&
         m.required("type", out.type) && m.optional("correct_option_id", out.correct_option_id) &&
         m.optional("explanation", out.explanation);
}

bool read_fields(Reader& r, const json::Value& value, ChecklistTask& out) {
  Members m(r, value, "ChecklistTask");
  return m.ok() && m.required("text", out.text) && m.optional("completed_by_user", out.completed_by_user);
}

bool read_fields(Reader& r, const json::Value& value, Checklist& out) {
  Members m(r, value, "Checklist");
  return m.ok() && m.required("title", out.title) && m.required("tasks", out.tasks);
}

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <class T>
bool read(Reader& r, const json::Value& value, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return r.fail(record::invalid_type(value, "a string"));
    out = value.as_string();
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_bool()) return r.fail(record::invalid_type(value, "a boolean"));
    out = value.as_bool();
    return true;
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
    return read_int(r, value, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_double(r, value, out);
  } else if constexpr (std::is_same_v<T, json::Value>) {
    // Records not typed here yet: kept whole, but they must be records.
    if (!value.is_object()) return r.fail(record::invalid_type(value, "struct User"));
    out = value;
    return true;
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) return r.fail(record::invalid_type(value, "a sequence"));
    out.clear();
    out.reserve(value.as_array().size());
    for (std::size_t i = 0; i < value.as_array().size(); ++i) {
      Reader::Step step(r, i);
      if (!read(r, value.as_array()[i], out.emplace_back())) return false;
    }
    return true;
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

bool Location::read_json(const json::Value& value, Location& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool Contact::read_json(const json::Value& value, Contact& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool Game::read_json(const json::Value& value, Game& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool Venue::read_json(const json::Value& value, Venue& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool PollOption::read_json(const json::Value& value, PollOption& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool Poll::read_json(const json::Value& value, Poll& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool ChecklistTask::read_json(const json::Value& value, ChecklistTask& out, record::ReadError& error) {
  return read_root(value, out, error);
}
bool Checklist::read_json(const json::Value& value, Checklist& out, record::ReadError& error) {
  return read_root(value, out, error);
}

}  // namespace wispline::tg::api
