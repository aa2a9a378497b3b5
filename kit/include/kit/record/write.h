// Writing described values as JSON, for the records that travel to the chat
// core inside commands.
//
// A record is one object: its keys in declaration order (an optional field
// that is none is left out, never written as null), then the members of its
// `undocumented` as further members of the same object. An `undocumented`
// that is null or an object adds nothing else; any other value fails the
// write with "can only flatten structs and maps (got ...)". Enumerations are
// written as their tag, union kinds as an object with "type" first, and the
// `Undocumented` kind as the value it holds. The text written before a
// failure stays in the caller's buffer.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "kit/json/write.h"
#include "kit/record/describe.h"

namespace kit::record {

struct WriteError {
  std::string message;
};

// The failure for an `undocumented` that is neither null nor an object.
WriteError flatten_error(const json::Value& value);

// A float as JSON: the shortest text that reads back as the same value, plain
// from 1e-5 up to 1e16 (with ".0" when whole), in exponent form outside that
// range ("1e16", "1e-7").
std::string float_json(double value);

template <class T>
bool write(json::Writer& w, const T& value, WriteError& error);

namespace detail {

template <class F>
bool write_field(json::Writer& w, const F& f, const typename F::Record& record, WriteError& error) {
  using T = typename F::Type;
  const T& value = record.*(f.member);
  if constexpr (is_optional<T>::value) {
    if (!value) return true;
  }
  w.key(f.key);
  return write(w, value, error);
}

// The members of a record, without the braces.
template <Record R>
bool write_members(json::Writer& w, const R& record, WriteError& error) {
  bool ok = true;
  std::apply([&](const auto&... f) { ((ok = ok && write_field(w, f, record, error)), ...); }, R::fields());
  if (!ok) return false;
  const json::Value& rest = record.undocumented;
  if (rest.is_null()) return true;
  if (!rest.is_object()) {
    error = flatten_error(rest);
    return false;
  }
  for (const json::Member& member : rest.as_object()) {
    w.key(member.key);
    w.value(member.value);
  }
  return true;
}

}  // namespace detail

template <class T>
bool write(json::Writer& w, const T& value, WriteError& error) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.value(std::string_view(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    w.value(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.value(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    w.value(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_same_v<T, double>) {
    w.value(json::Number{float_json(value), value});
  } else if constexpr (std::is_same_v<T, json::Value>) {
    w.value(value);
  } else if constexpr (is_optional<T>::value) {
    if (!value) {
      w.value(json::Value());
      return true;
    }
    return write(w, *value, error);
  } else if constexpr (is_vector<T>::value) {
    w.begin_array();
    for (const auto& element : value) {
      if (!write(w, element, error)) return false;
    }
    w.end_array();
  } else if constexpr (is_shared_record<T>::value) {
    return write(w, *value, error);
  } else if constexpr (Enum<T>) {
    for (const auto& c : EnumInfo<T>::kCases) {
      if (c.value == value) w.value(c.tag);
    }
  } else if constexpr (Union<T>) {
    bool ok = true;
    std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          if constexpr (std::is_same_v<A, Undocumented>) {
            w.value(alt.value);
          } else {
            w.begin_object();
            w.key("type");
            w.value(T::kCases[value.value.index()].tag);
            if constexpr (is_shared_record<A>::value) {
              ok = detail::write_members(w, *alt, error);
            } else if constexpr (!std::is_same_v<A, Unit>) {
              ok = detail::write_members(w, alt, error);
            }
            if (ok) w.end_object();
          }
        },
        value.value);
    return ok;
  } else if constexpr (Record<T>) {
    w.begin_object();
    if (!detail::write_members(w, value, error)) return false;
    w.end_object();
  } else {
    static_assert(sizeof(T) == 0, "no writer for this type");
  }
  return true;
}

// Appends `value` as compact JSON to `out`.
template <class T>
std::optional<WriteError> write_json(std::string& out, const T& value) {
  json::Writer w(out);
  WriteError error;
  if (!write(w, value, error)) return error;
  return std::nullopt;
}

}  // namespace kit::record
