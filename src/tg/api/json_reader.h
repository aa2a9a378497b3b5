#pragma once

// The reading kit of the Telegram side's hand-written JSON readers (Bot API
// records and stored bridge items): the first failure with the path of the
// faulty value ("missing field `file_id` at thumbnail", "invalid type: ...,
// expected i64 at options[1].voter_count"), members looked up by key, and
// typed reads of whole numbers, texts, booleans and lists.
//
// Records are read through a `Fields` type of the reading file: a struct whose
// static `read(Reader&, const json::Value&, Record&)` overloads read each
// record. Files keep it in an anonymous namespace, so the templates below
// are instantiated apart for each file even when two files read one record
// type by different rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/json/value.h"
#include "kit/record/read.h"
#include "core/util/mime.h"

namespace wispline::tg::api::reading {

using core::util::MimeType;

// A reading in progress: the path to the value being read, and the first
// failure with the path where it happened appended to its message.
class Reader {
 public:
  // The first failure; later ones are dropped. Always false.
  bool fail(kit::record::ReadError error) { return fail_at(std::move(error.message), {}); }
  bool fail(std::string message) { return fail_at(std::move(message), {}); }

  // A failure whose own path, relative to the current one, is `sub_path`
  // ("thumbnail", "[2].file_size" or empty).
  bool fail_at(std::string message, std::string_view sub_path);

  // The failure's message with its path ("... at options[1].text").
  kit::record::ReadError error() && { return kit::record::ReadError{std::move(message_)}; }

  // Enters a member or an element for the lifetime of the guard.
  class [[nodiscard]] Step {
   public:
    Step(Reader& reader, std::string_view key);
    Step(Reader& reader, std::size_t index);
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

template <class I>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else return "u32";
}

// A whole number in the range of `I`: another number kind is an invalid type,
// a whole number out of range an invalid value.
template <class I>
bool read_int(Reader& r, const kit::json::Value& value, I& out) {
  constexpr auto min = static_cast<std::int64_t>(std::numeric_limits<I>::min());
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<I>::max());
  if (value.is_int()) {
    const std::int64_t v = value.as_int();
    if (v < min || (v > 0 && static_cast<std::uint64_t>(v) > max)) {
      return r.fail(kit::record::invalid_value(value, int_name<I>()));
    }
    out = static_cast<I>(v);
    return true;
  }
  if (value.is_uint()) {
    if (value.as_uint() > max) return r.fail(kit::record::invalid_value(value, int_name<I>()));
    out = static_cast<I>(value.as_uint());
    return true;
  }
  return r.fail(kit::record::invalid_type(value, int_name<I>()));
}

bool read_text(Reader& r, const kit::json::Value& value, std::string& out);
bool read_bool(Reader& r, const kit::json::Value& value, bool& out);
// Any number, whole or not.
bool read_double(Reader& r, const kit::json::Value& value, double& out);
// A media type written as its text.
bool read_mime(Reader& r, const kit::json::Value& value, std::optional<MimeType>& out);

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// A value of type T: texts, booleans, whole numbers, doubles and lists here,
// records through `Fields::read`.
template <class Fields, class T>
bool read(Reader& r, const kit::json::Value& value, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    return read_text(r, value, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(r, value, out);
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
    return read_int(r, value, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_double(r, value, out);
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) return r.fail(kit::record::invalid_type(value, "a sequence"));
    out.clear();
    out.reserve(value.as_array().size());
    for (std::size_t i = 0; i < value.as_array().size(); ++i) {
      Reader::Step step(r, i);
      if (!read<Fields>(r, value.as_array()[i], out.emplace_back())) return false;
    }
    return true;
  } else {
    return Fields::read(r, value, out);
  }
}

// The members of one object, looked up by key. A repeated key is refused; an
// absent or null optional member has no value.
template <class Fields>
class Members {
 public:
  // Refuses a value that is not an object, naming the record's type.
  Members(Reader& r, const kit::json::Value& value, std::string_view type_name) : r_(r) {
    if (value.is_object()) {
      object_ = &value.as_object();
    } else {
      r_.fail(kit::record::invalid_type(value, "struct " + std::string(type_name)));
    }
  }

  bool ok() const noexcept { return object_ != nullptr; }

  template <class T>
  bool required(std::string_view key, T& out) {
    return required_with(key, [&](const kit::json::Value& value) { return read<Fields>(r_, value, out); });
  }

  template <class T>
  bool optional(std::string_view key, std::optional<T>& out) {
    return optional_with(key, out,
                         [&](const kit::json::Value& value, T& inner) { return read<Fields>(r_, value, inner); });
  }

  // An optional member read into `out` in place; `out` keeps its value when
  // the member is absent or null.
  template <class T>
  bool if_present(std::string_view key, T& out) {
    const kit::json::Value* value = nullptr;
    if (!present(key, value)) return false;
    if (value == nullptr) return true;
    Reader::Step step(r_, key);
    return read<Fields>(r_, *value, out);
  }

  // A member read by `read_value(value)`, for values the generic reading
  // does not cover.
  template <class F>
  bool required_with(std::string_view key, F&& read_value) {
    const kit::json::Value* value = nullptr;
    if (!find(key, value)) return false;
    if (value == nullptr) return r_.fail(kit::record::missing_field(key));
    Reader::Step step(r_, key);
    return read_value(*value);
  }

  // An optional member read by `read_value(value, inner)`; absent or null:
  // no value.
  template <class T, class F>
  bool optional_with(std::string_view key, std::optional<T>& out, F&& read_value) {
    out.reset();
    const kit::json::Value* value = nullptr;
    if (!present(key, value)) return false;
    if (value == nullptr) return true;
    Reader::Step step(r_, key);
    T inner{};
    if (!read_value(*value, inner)) return false;
    out = std::move(inner);
    return true;
  }

  // Refuses, before any member is read, the first repeat in document order
  // of one of `keys`. Records whose repeats must be refused whatever their
  // members hold call this first; the others refuse a repeat when they come
  // to its key.
  template <std::size_t N>
  bool refuse_repeats(const std::array<std::string_view, N>& keys) {
    std::array<bool, N> all{};
    all.fill(true);
    return refuse_repeats(keys, all);
  }
  // Only the keys marked in `listed` count (for records that share one key
  // list).
  template <std::size_t N>
  bool refuse_repeats(const std::array<std::string_view, N>& keys, const std::array<bool, N>& listed) {
    std::array<bool, N> seen{};
    for (const kit::json::Member& member : *object_) {
      for (std::size_t i = 0; i < N; ++i) {
        if (!listed[i] || keys[i] != member.key) continue;
        if (seen[i]) return r_.fail(kit::record::duplicate_field(keys[i]));
        seen[i] = true;
        break;
      }
    }
    return true;
  }

  // The member's value when it is there once and not null; null when it is
  // absent or null.
  bool present(std::string_view key, const kit::json::Value*& out) {
    if (!find(key, out)) return false;
    if (out != nullptr && out->is_null()) out = nullptr;
    return true;
  }

  // The member `key` entered for reading by hand.
  Reader::Step enter(std::string_view key) { return Reader::Step(r_, key); }
  Reader& reader() noexcept { return r_; }
  const kit::json::Object& object() const noexcept { return *object_; }

 private:
  // The member's value, null when there is none.
  bool find(std::string_view key, const kit::json::Value*& out) {
    out = nullptr;
    for (const kit::json::Member& member : *object_) {
      if (member.key != key) continue;
      if (out != nullptr) return r_.fail(kit::record::duplicate_field(key));
      out = &member.value;
    }
    return true;
  }

  Reader& r_;
  const kit::json::Object* object_ = nullptr;
};

// A record read elsewhere through its own `read_json` hook, whose error
// carries its own path after the last " at ". The value's type is checked
// here first, so a hook's error without a path is a missing or repeated
// member, whose message names a fixed key and holds no " at ".
template <class T>
bool read_hooked(Reader& r, const kit::json::Value& value, T& out, std::string_view type_name) {
  if (!value.is_object()) return r.fail(kit::record::invalid_type(value, "struct " + std::string(type_name)));
  kit::record::ReadError error;
  if (T::read_json(value, out, error)) return true;
  const std::size_t at = error.message.rfind(" at ");
  if (at == std::string::npos) return r.fail_at(std::move(error.message), {});
  std::string sub_path = error.message.substr(at + 4);
  error.message.resize(at);
  return r.fail_at(std::move(error.message), sub_path);
}

// Reads a whole value of type T into `out`, which is left as it was on a
// failure.
template <class Fields, class T>
bool read_root(const kit::json::Value& value, T& out, kit::record::ReadError& error) {
  Reader r;
  T read_value{};
  if (!read<Fields>(r, value, read_value)) {
    error = std::move(r).error();
    return false;
  }
  out = std::move(read_value);
  return true;
}

}  // namespace wispline::tg::api::reading
