// Text forms of values (`StrEncoding`: strEncode, strDecode, strP), fixed
// text codes (`TextEncoding`: textEncode, textDecode), comma lists, field
// separators, and the bridges that read both from JSON strings.
//
// Making a type a text form: specialise `StrCodec` in this namespace with
//   static std::string encode(const T&);                     // strEncode
// and at least one of
//   static Parsers::Result<T> parse(Parsers::Input& in);     // strP
//   static Parsers::Decoded<T> decode(std::string_view raw); // strDecode
// A type that gives `parse` gets the default strDecode: parseAll over it.
// A type that gives `decode` gets the default strP: a base64url token is
// read and its decoded bytes (the raw form, not the text) go to `decode`; an
// error text e fails the parse with "Failed reading: " + e. Such a type's
// `encode` writes the base64url text of its raw form (base64urlEncode).
//
// Fixed codes: specialise `TextCodec` with
//   static std::string encode(const T&);
//   static std::optional<T> decode(std::string_view text);
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Parsers.h"
#include "kit/json/value.h"

namespace Quillnet::Messaging::Encoding::String {

using Parsers::Decoded;
using Parsers::DecodeError;
using Parsers::Input;
using Parsers::Result;

// --- base64 of byte strings ---------------------------------------------------------

// Base64url (RFC 4648 section 5) with "=" padding; nothing for no bytes.
std::string base64urlEncode(std::string_view bytes);
// Standard base64 (RFC 4648 section 4) with "=" padding.
std::string base64Encode(std::string_view bytes);

// The whole text as base64url, padding optional; the empty text is no bytes.
// Texts: "Base64-encoded bytestring has invalid size" (length 1 more than a
// multiple of 4), "Base64-encoded bytestring has invalid padding" (3 more and
// ending with "="), "invalid character at offset: N", "invalid padding at
// offset: N", "non-canonical encoding detected at offset: N".
Decoded<std::string> base64urlDecode(std::string_view text);

// One base64url token: the longest non-empty run of "-", "_" and Latin-1
// letters and numbers, then any "=", decoded as base64urlDecode does.
// Fails with "not enough input", "Failed reading: takeWhile1" or
// "Failed reading: " and the decoder's text.
Result<std::string> base64urlP(Input& in);

// --- the interface ----------------------------------------------------------------------

template <class T, class = void>
struct StrCodec;

template <class T>
concept HasStrParse = requires(Input& in) {
  { StrCodec<T>::parse(in) } -> std::same_as<Result<T>>;
};
template <class T>
concept HasStrDecode = requires(std::string_view raw) {
  { StrCodec<T>::decode(raw) } -> std::same_as<Decoded<T>>;
};

template <class T>
std::string strEncode(const T& v) {
  return StrCodec<T>::encode(v);
}

template <class T>
Result<T> strP(Input& in) {
  static_assert(HasStrParse<T> || HasStrDecode<T>, "StrCodec needs parse or decode");
  if constexpr (HasStrParse<T>) {
    return StrCodec<T>::parse(in);
  } else {
    auto raw = base64urlP(in);
    if (!raw) return std::move(raw).error();
    auto v = StrCodec<T>::decode(*raw);
    if (!v) return Parsers::failReading(v.error().text);
    return std::move(v).value();
  }
}

template <class T>
Decoded<T> strDecode(std::string_view bytes) {
  if constexpr (HasStrDecode<T>) {
    return StrCodec<T>::decode(bytes);
  } else {
    return Parsers::parseAll(&strP<T>, bytes);
  }
}

// --- base instances ------------------------------------------------------------------------

// Byte strings: base64url text; strP is base64urlP, strDecode base64urlDecode.
template <>
struct StrCodec<std::string> {
  static std::string encode(const std::string& v) { return base64urlEncode(v); }
  static Result<std::string> parse(Input& in) { return base64urlP(in); }
  static Decoded<std::string> decode(std::string_view text) { return base64urlDecode(text); }
};

// "T" / "F"; other bytes fail with "Failed reading: invalid Bool".
template <>
struct StrCodec<bool> {
  static std::string encode(bool v) { return v ? "T" : "F"; }
  static Result<bool> parse(Input& in);
};

// Decimal; reads an optional "-" or "+" and digits, wrapping beyond the range.
template <>
struct StrCodec<std::int64_t> {
  static std::string encode(std::int64_t v);
  static Result<std::int64_t> parse(Input& in);
};

// Decimal digits, no sign, wrapping beyond the range.
template <>
struct StrCodec<std::uint16_t> {
  static std::string encode(std::uint16_t v);
  static Result<std::uint16_t> parse(Input& in);
};

// The seconds as an Int64; reads back with 0 nanoseconds.
template <>
struct StrCodec<SystemTime> {
  static std::string encode(const SystemTime& v) { return StrCodec<std::int64_t>::encode(v.seconds); }
  static Result<SystemTime> parse(Input& in);
};

// Absent: the empty text. Reading never fails: when T's reader fails the
// value is absent and the position stays where it was.
template <class T>
struct StrCodec<std::optional<T>> {
  static std::string encode(const std::optional<T>& v) { return v ? strEncode(*v) : std::string(); }
  static Result<std::optional<T>> parse(Input& in) {
    const Input start = in;
    auto r = strP<T>(in);
    if (!r) {
      in = start;
      return std::optional<T>{};
    }
    return std::optional<T>(std::move(r).value());
  }
};

// A character string: base64url of one byte per character (low 8 bits).
template <>
struct StrCodec<std::u32string> {
  static std::string encode(const std::u32string& v);
  static Result<std::u32string> parse(Input& in);
};

// A UTC date and time of day.
struct UTCTime {
  std::chrono::sys_days day{};
  std::uint64_t picoseconds = 0;  // since midnight; a leap second may take it past 86400 s
  friend bool operator==(const UTCTime&, const UTCTime&) = default;
};

// Reads "yyyy-mm-ddThh:mm:ss[.fraction]Z" up to a space, line feed, "," or
// ";"; otherwise "Failed reading: bad UTCTime". (No writer.)
template <>
struct StrCodec<UTCTime> {
  static Result<UTCTime> parse(Input& in);
};

// The token up to a space or line feed as UTF-8 text; bytes that are not
// valid UTF-8 become "?". Never fails.
Result<std::string> textP(Input& in);

// --- lists and fields -------------------------------------------------------------------------

// The text forms joined by ",".
template <class T>
std::string strEncodeList(const std::vector<T>& items) {
  if (items.size() == 1) return strEncode(items.front());
  std::vector<std::string> parts;
  parts.reserve(items.size());
  std::size_t total = items.empty() ? 0 : items.size() - 1;
  for (const auto& x : items) {
    parts.push_back(strEncode(x));
    total += parts.back().size();
  }
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(',');
    out += parts[i];
  }
  return out;
}

constexpr bool isListBoundary(std::uint8_t b) { return b == ',' || b == ' ' || b == '\n'; }

// One list item: the run up to ",", space or line feed, read whole with T's
// strP; an error text e fails with "Failed reading: " + e.
template <class T>
Result<T> listItem(Input& in) {
  const std::string_view item = Parsers::takeTill(in, isListBoundary);
  auto v = Parsers::parseAll(&strP<T>, item);
  if (!v) return Parsers::failReading(v.error().text);
  return std::move(v).value();
}

// Comma-joined items; after the first item a "," not followed by a good item ends the list.
template <class T>
struct StrCodec<NonEmpty<T>> {
  static std::string encode(const NonEmpty<T>& v) { return strEncodeList(v.items()); }
  static Result<NonEmpty<T>> parse(Input& in) {
    auto first = listItem<T>(in);
    if (!first) return std::move(first).error();
    std::vector<T> rest;
    while (!in.empty() && in.front() == ',') {
      Input next = in.substr(1);
      auto r = listItem<T>(next);
      if (!r) break;
      rest.push_back(std::move(r).value());
      in = next;
    }
    return NonEmpty<T>(std::move(first).value(), std::move(rest));
  }
};

// One whitespace byte (label "space"), then T.
template <class T>
Result<T> _strP(Input& in) {
  auto s = Parsers::space(in);
  if (!s) return std::move(s).error();
  return strP<T>(in);
}

// T, then one whitespace byte (label "space").
template <class T>
Result<T> strPThenSpace(Input& in) {
  auto v = strP<T>(in);
  if (!v) return v;
  auto s = Parsers::space(in);
  if (!s) return std::move(s).error();
  return v;
}

// --- fixed text codes --------------------------------------------------------------------------

template <class T, class = void>
struct TextCodec;

template <class T>
std::string textEncode(const T& v) {
  return TextCodec<T>::encode(v);
}
template <class T>
std::optional<T> textDecode(std::string_view text) {
  return TextCodec<T>::decode(text);
}

// --- JSON bridges --------------------------------------------------------------------------------

// "Object", "Array", "String", "Number", "Boolean" or "Null".
std::string_view jsonKindName(const kit::json::Value& v);
// "parsing <name> failed, expected String, but encountered <kind>".
DecodeError expectedString(std::string_view name, const kit::json::Value& v);

// A JSON string holding exactly one text form of T (its UTF-8 bytes read
// with parseAll over strP); the failure text is parseAll's, unchanged.
template <class T>
Decoded<T> strParseJSON(std::string_view name, const kit::json::Value& v) {
  if (!v.is_string()) return expectedString(name, v);
  return Parsers::parseAll(&strP<T>, v.as_string());
}

// A JSON string holding one of T's codes; another string fails with `name` alone.
template <class T>
Decoded<T> textParseJSON(std::string_view name, const kit::json::Value& v) {
  if (!v.is_string()) return expectedString(name, v);
  auto r = TextCodec<T>::decode(v.as_string());
  if (!r) return DecodeError(std::string(name));
  return std::move(*r);
}

// A byte string that travels in JSON as its base64url text.
struct Str {
  std::string bytes;
  friend bool operator==(const Str&, const Str&) = default;

  kit::json::Value toJSON() const;
  // strParseJSON of byte strings under the name "Str".
  static Decoded<Str> parseJSON(const kit::json::Value& v);
};

}  // namespace Quillnet::Messaging::Encoding::String
