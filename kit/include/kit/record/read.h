// Reading described records, enumerations and unions from parsed JSON.
//
// A reading gives the value or one error whose message says what failed:
//   invalid type: integer `5`, expected a string
//   invalid value: integer `2147483648`, expected i32
//   duplicate field `user` / missing field `user`
//   unknown variant `Bot`, expected `human` or `bot`
// The first failure ends the reading. Values are read as their keys are met,
// in input order; required fields are checked afterwards in declaration order.
// Members a record does not declare go into its `undocumented` object, ordered
// by key, a repeated key keeping its last value. A union with an
// `Undocumented` alternative never fails for parsed JSON: a failed tagged
// reading falls back to the whole value (its reason is kept in
// `last_fallback_reason()` for debug logs).
#pragma once

#include <bitset>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace kit::record {

struct ReadError {
  std::string message;
};

// ---- message building (record.cpp) ------------------------------------------

// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string found_text(const json::Value& value);
ReadError invalid_type(const json::Value& found, std::string_view expected);
ReadError invalid_value(const json::Value& found, std::string_view expected);
ReadError duplicate_field(std::string_view key);
ReadError missing_field(std::string_view key);
// "unknown variant `x`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`".
ReadError unknown_variant(std::string_view tag, const std::string_view* tags, std::size_t count);
ReadError untagged_mismatch(std::string_view type_name);
// "invalid length 2, expected tag alone": a unit kind given further elements.
ReadError invalid_length_error();

// Decimal text of a number-or-text integer: optional sign, digits only.
// Messages: "cannot parse integer from empty string", "invalid digit found in
// string", "number too large to fit in target type", "number too small to fit
// in target type".
bool parse_decimal(std::string_view text, std::int64_t min, std::uint64_t max, std::int64_t& out_signed,
                   std::uint64_t& out_unsigned, ReadError& error);

// A JSON value as records keep it: every object ordered by key, a repeated
// key keeping its last value, at every depth.
json::Value canonical(const json::Value& value);
// The catch-all object from the set-aside members, in input order.
json::Value undocumented_from(const std::vector<const json::Member*>& members);

// Records that a union of `type_name` fell back to `Undocumented`: logged at
// debug level, and kept as the thread's last fallback reason.
void note_fallback(std::string_view type_name, std::string reason);
const std::string& last_fallback_reason() noexcept;
// A reason with every quoted text it shows replaced by a mask, for logs: the
// text that failed a read may be a link or other key material.
std::string scrub_quoted_texts(std::string_view reason);

// ---- the readers --------------------------------------------------------------

template <class T>
bool read(const json::Value& value, T& out, ReadError& error);

namespace detail {

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class I>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else static_assert(kAlwaysFalse<I>, "unsupported integer type");
}

template <class I>
bool read_int(const json::Value& value, I& out, ReadError& error) {
  constexpr auto min = static_cast<std::int64_t>(std::numeric_limits<I>::min());
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<I>::max());
  if (value.is_int()) {
    const std::int64_t v = value.as_int();
    if (v >= min && (v < 0 || static_cast<std::uint64_t>(v) <= max)) {
      out = static_cast<I>(v);
      return true;
    }
    error = invalid_value(value, int_name<I>());
    return false;
  }
  if (value.is_uint()) {
    if (value.as_uint() <= max) {
      out = static_cast<I>(value.as_uint());
      return true;
    }
    error = invalid_value(value, int_name<I>());
    return false;
  }
  error = invalid_type(value, int_name<I>());
  return false;
}

// A whole number within I's range, or a decimal text of one.
template <class I>
bool read_num_or_text(const json::Value& value, I& out, ReadError& error, bool optional_form) {
  constexpr auto min = static_cast<std::int64_t>(std::numeric_limits<I>::min());
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<I>::max());
  if (value.is_string()) {
    std::int64_t s = 0;
    std::uint64_t u = 0;
    if (!parse_decimal(value.as_string(), min, max, s, u, error)) return false;
    out = min < 0 ? static_cast<I>(s) : static_cast<I>(u);
    return true;
  }
  ReadError ignored;
  if ((value.is_int() || value.is_uint()) && read_int(value, out, ignored)) return true;
  error = untagged_mismatch(optional_form ? "NumericOrNull" : "StringOrInt");
  return false;
}

template <class E>
bool read_enum(const json::Value& value, E& out, ReadError& error) {
  constexpr auto& cases = EnumInfo<E>::kCases;
  const std::string* tag = nullptr;
  const json::Value* content = nullptr;
  if (value.is_string()) {
    tag = &value.as_string();
  } else if (value.is_object()) {
    if (value.as_object().size() != 1) {
      error = invalid_value(value, "map with a single key");
      return false;
    }
    tag = &value.as_object().front().key;
    content = &value.as_object().front().value;
  } else {
    error = invalid_type(value, "string or map");
    return false;
  }
  for (const auto& c : cases) {
    if (c.tag == *tag) {
      if (content != nullptr && !content->is_null() &&
          !(content->is_object() && content->as_object().empty())) {
        error = invalid_type(*content, "unit");
        return false;
      }
      out = c.value;
      return true;
    }
  }
  std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(cases)>>> tags{};
  for (std::size_t i = 0; i < tags.size(); ++i) tags[i] = cases[i].tag;
  error = unknown_variant(*tag, tags.data(), tags.size());
  return false;
}

// Reads one field's value by the field's rule.
template <class F>
bool read_field(const F& f, const json::Value& value, typename F::Record& out, ReadError& error) {
  using T = typename F::Type;
  T& target = out.*(f.member);
  if constexpr (is_optional<T>::value) {
    using Inner = typename T::value_type;
    if (value.is_null()) {
      target.reset();
      return true;
    }
    if constexpr (std::is_integral_v<Inner> && !std::is_same_v<Inner, bool>) {
      if (f.flags & kNumOrText) {
        if (value.is_string() && value.as_string().empty()) {
          target.reset();
          return true;
        }
        Inner v{};
        if (!read_num_or_text(value, v, error, true)) return false;
        target = v;
        return true;
      }
    }
    Inner v{};
    if (!read(value, v, error)) return false;
    target = std::move(v);
    return true;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (f.flags & kNumOrText) return read_num_or_text(value, target, error, false);
    return read_int(value, target, error);
  } else {
    return read(value, target, error);
  }
}

template <class F>
void settle_absent(const F& f, typename F::Record& out) {
  using T = typename F::Type;
  out.*(f.member) = T{};
}

// Reads the members of `object` into record `out`; with `skip_type`, members
// named "type" are left out (the tag of an enclosing union).
template <Record R>
bool read_members(const json::Object& object, bool skip_type, R& out, ReadError& error) {
  constexpr auto fields = R::fields();
  constexpr std::size_t n = std::tuple_size_v<decltype(fields)>;
  std::bitset<n == 0 ? 1 : n> met;
  std::vector<const json::Member*> rest;
  for (const json::Member& member : object) {
    if (skip_type && member.key == "type") continue;
    bool listed = false;
    bool ok = true;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          ((!listed && f.key == member.key
                ? (listed = true,
                   met.test(index) ? (error = duplicate_field(f.key), ok = false)
                                   : (met.set(index), ok = read_field(f, member.value, out, error)),
                   0)
                : (++index, 0)),
           ...);
        },
        fields);
    if (!ok) return false;
    if (!listed) rest.push_back(&member);
  }
  bool ok = true;
  std::size_t index = 0;
  std::apply(
      [&](const auto&... f) {
        (([&] {
           if (ok && !met.test(index)) {
             using T = typename std::remove_cvref_t<decltype(f)>::Type;
             if constexpr (is_optional<T>::value) {
               settle_absent(f, out);
             } else {
               if (f.flags & kDefault) {
                 settle_absent(f, out);
               } else {
                 error = missing_field(f.key);
                 ok = false;
               }
             }
           }
           ++index;
         }()),
         ...);
      },
      fields);
  if (!ok) return false;
  out.undocumented = undocumented_from(rest);
  return true;
}

template <Record R>
bool read_record(const json::Value& value, R& out, ReadError& error) {
  if (!value.is_object()) {
    error = invalid_type(value, std::string("struct ") + std::string(R::kName));
    return false;
  }
  return read_members(value.as_object(), false, out, error);
}

// The tag of a union value: the "type" member of an object (anywhere in it,
// exactly once) or the first element of an array.
inline bool find_tag(const json::Value& value, const json::Value*& tag, ReadError& error) {
  tag = nullptr;
  if (value.is_object()) {
    for (const json::Member& member : value.as_object()) {
      if (member.key != "type") continue;
      if (tag != nullptr) {
        error = duplicate_field("type");
        return false;
      }
      tag = &member.value;
    }
  } else if (value.is_array() && !value.as_array().empty()) {
    tag = &value.as_array().front();
  } else if (!value.is_array()) {
    return false;
  }
  if (tag == nullptr) {
    error = missing_field("type");
    return false;
  }
  return true;
}

template <class U, std::size_t I, class Alt>
bool read_alternative(const json::Value& value, Alt& out, ReadError& error) {
  if constexpr (std::is_same_v<Alt, Unit>) {
    if (value.is_array() && value.as_array().size() > 1) {
      error = ::kit::record::invalid_length_error();
      return false;
    }
    return true;
  } else if constexpr (is_shared_record<Alt>::value) {
    using R = std::remove_const_t<typename Alt::element_type>;
    if (!value.is_object()) {
      error = invalid_type(value, std::string("struct ") + std::string(R::kName));
      return false;
    }
    auto record = std::make_shared<R>();
    if (!read_members(value.as_object(), true, *record, error)) return false;
    out = std::move(record);
    return true;
  } else {
    if (!value.is_object()) {
      error = invalid_type(value, std::string("struct variant ") + std::string(U::kName) + "::" +
                                      std::string(U::kCases[I].name));
      return false;
    }
    return read_members(value.as_object(), true, out, error);
  }
}

template <Union U>
bool read_tagged(const json::Value& value, U& out, ReadError& error) {
  using V = decltype(U::value);
  constexpr std::size_t kinds = U::kCases.size();
  if (!value.is_object() && !value.is_array()) {
    error = invalid_type(value, std::string("internally tagged enum ") + std::string(U::kName));
    return false;
  }
  const json::Value* tag = nullptr;
  if (!find_tag(value, tag, error)) return false;
  std::size_t index = kinds;
  if (tag->is_string()) {
    for (std::size_t i = 0; i < kinds; ++i) {
      if (U::kCases[i].tag == tag->as_string()) index = i;
    }
    if (index == kinds) {
      std::array<std::string_view, kinds> tags{};
      for (std::size_t i = 0; i < kinds; ++i) tags[i] = U::kCases[i].tag;
      error = unknown_variant(tag->as_string(), tags.data(), tags.size());
      return false;
    }
  } else if ((tag->is_int() && tag->as_int() >= 0) || tag->is_uint()) {
    if (tag->is_uint() || static_cast<std::uint64_t>(tag->as_int()) >= kinds) {
      error = invalid_value(*tag, "variant index 0 <= i < " + std::to_string(kinds));
      return false;
    }
    index = static_cast<std::size_t>(tag->as_int());
  } else {
    error = invalid_type(*tag, "variant identifier");
    return false;
  }
  bool ok = false;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((index == I ? ([&] {
       std::variant_alternative_t<I, V> alt{};
       ok = read_alternative<U, I>(value, alt, error);
       if (ok) out.value.template emplace<I>(std::move(alt));
     }(),
                    0)
                 : 0),
     ...);
  }(std::make_index_sequence<kinds>{});
  return ok;
}

}  // namespace detail

// A type with its own reading rule provides
//   static bool read_json(const json::Value&, T&, ReadError&);
template <class T>
concept CustomRead = requires(const json::Value& v, T& t, ReadError& e) {
  { T::read_json(v, t, e) } -> std::same_as<bool>;
};

template <class T>
bool read(const json::Value& value, T& out, ReadError& error) {
  if constexpr (CustomRead<T>) {
    return T::read_json(value, out, error);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) {
      error = invalid_type(value, "a string");
      return false;
    }
    out = value.as_string();
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_bool()) {
      error = invalid_type(value, "a boolean");
      return false;
    }
    out = value.as_bool();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return detail::read_int(value, out, error);
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.is_int()) out = static_cast<double>(value.as_int());
    else if (value.is_uint()) out = static_cast<double>(value.as_uint());
    else if (value.is_float()) out = value.as_number().value;
    else {
      error = invalid_type(value, "f64");
      return false;
    }
    return true;
  } else if constexpr (std::is_same_v<T, json::Value>) {
    out = canonical(value);
    return true;
  } else if constexpr (is_optional<T>::value) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    typename T::value_type inner{};
    if (!read(value, inner, error)) return false;
    out = std::move(inner);
    return true;
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) {
      error = invalid_type(value, "a sequence");
      return false;
    }
    out.clear();
    out.reserve(value.as_array().size());
    for (const json::Value& element : value.as_array()) {
      typename T::value_type item{};
      if (!read(element, item, error)) return false;
      out.push_back(std::move(item));
    }
    return true;
  } else if constexpr (is_shared_record<T>::value) {
    auto record = std::make_shared<std::remove_const_t<typename T::element_type>>();
    if (!read(value, *record, error)) return false;
    out = std::move(record);
    return true;
  } else if constexpr (Enum<T>) {
    return detail::read_enum(value, out, error);
  } else if constexpr (Union<T>) {
    if constexpr (kHasFallback<T>) {
      ReadError dropped;
      if (detail::read_tagged(value, out, dropped)) return true;
      note_fallback(T::kName, std::move(dropped.message));
      out.value.template emplace<Undocumented>(Undocumented{canonical(value)});
      return true;
    } else {
      return detail::read_tagged(value, out, error);
    }
  } else if constexpr (Record<T>) {
    return detail::read_record(value, out, error);
  } else {
    static_assert(detail::kAlwaysFalse<T>, "no reader for this type");
  }
}

// Reads a whole value; the error message on failure.
template <class T>
std::variant<T, ReadError> read_value(const json::Value& value) {
  T out{};
  ReadError error;
  if (!read(value, out, error)) return error;
  return out;
}

}  // namespace kit::record
