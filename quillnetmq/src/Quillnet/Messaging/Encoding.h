// Binary forms of wire values: the `Encoding` interface (qmpEncode,
// qmpDecode, qmpP) with the forms of booleans, integers, times, byte and
// character strings, `Large`, `Tail`, optional values, lists, non-empty
// lists, pairs and tuples. Forms concatenate without separators: each one
// has a fixed size or carries its length, except `Tail`, which stands last.
//
// Making a type encodable: specialise `Codec` in this namespace.
//
//   template <>
//   struct Quillnet::Messaging::Encoding::Codec<MyType> {
//     // Appends the form of v to w (w.out()); calls qmpWrite for fields.
//     static void encode(const MyType& v, Writer& w) { qmpWrite(w, v.tag, v.key, v.body); }
//     // Reads one form from the front of `in`, leaving `in` after it.
//     static Parsers::Result<MyType> parse(Parsers::Input& in) {
//       QN_TRY(tag, qmpP<bool>(in));
//       QN_TRY(key, qmpP<std::string>(in));
//       QN_TRY(body, qmpP<Tail>(in));
//       return MyType{tag, std::move(key), std::move(body)};
//     }
//   };
//
// Then qmpEncode(x), qmpDecode<MyType>(bytes), qmpP<MyType>(in) and
// _qmpP<MyType>(in) work, and so do optional, non-empty list, pair and tuple
// forms of it. `qmpDecode` is always `parseAll` over `qmpP`.
//
// Values that do not fit their length bytes: a byte or character string of
// more than 255, a `Large` of more than 65535 bytes, a list of more than 255
// items. A writer never truncates: it refuses the value through the Writer
// (`w.refuse(...)`, the first refusal is kept), and `qmpEncode` then returns
// an EncodeError in place of the bytes. Instances whose forms can overflow
// need do nothing special: the refusal of a nested field carries through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Quillnet/Messaging/Parsers.h"
#include "kit/expected.h"

namespace Quillnet::Messaging::Encoding {

using Parsers::Decoded;
using Parsers::Input;
using Parsers::Result;

// A value a writer refused, e.g. "byte string of 300 bytes does not fit its 1-byte length".
struct EncodeError {
  std::string text;
  friend bool operator==(const EncodeError&, const EncodeError&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EncodeError& e) { return out << e.text; }
};

// A binary form, or the refusal of a value that does not fit.
using Encoded = kit::Expected<std::string, EncodeError>;

// The output of the writers: bytes appended so far, and the first refusal.
class Writer {
 public:
  Writer() = default;
  explicit Writer(std::size_t reserve) { out_.reserve(reserve); }

  std::string& out() noexcept { return out_; }
  void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void append(std::string_view bytes) { out_.append(bytes); }

  // Records a refusal; only the first one is kept.
  void refuse(std::string text);
  bool ok() const noexcept { return !error_; }

  // The bytes, or the first refusal.
  Encoded finish() &&;

 private:
  std::string out_;
  std::optional<EncodeError> error_;
};

// --- the types of this module ---------------------------------------------------

// A byte string written with a 2-byte length (at most 65535 bytes).
struct Large {
  std::string bytes;
  friend bool operator==(const Large&, const Large&) = default;
};

// A byte string written with no length: it takes all remaining input.
struct Tail {
  std::string bytes;
  friend bool operator==(const Tail&, const Tail&) = default;
};

// Whole seconds since 1970-01-01 00:00:00 UTC and nanoseconds.
struct SystemTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// A list with at least one item.
template <class T>
class NonEmpty {
 public:
  explicit NonEmpty(T first, std::vector<T> rest = {}) {
    items_.reserve(rest.size() + 1);
    items_.push_back(std::move(first));
    for (auto&& x : rest) items_.push_back(std::move(x));
  }
  // Nothing for an empty vector.
  static std::optional<NonEmpty> fromVector(std::vector<T> items) {
    if (items.empty()) return std::nullopt;
    return NonEmpty(std::move(items), 0);
  }

  const T& head() const { return items_.front(); }
  const std::vector<T>& items() const noexcept { return items_; }
  std::size_t size() const noexcept { return items_.size(); }
  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

  friend bool operator==(const NonEmpty&, const NonEmpty&) = default;

 private:
  NonEmpty(std::vector<T> items, int) : items_(std::move(items)) {}
  std::vector<T> items_;
};

// --- the interface ------------------------------------------------------------------

// Specialised per type, see the top of this file.
template <class T, class = void>
struct Codec;

// Appends the forms of the values, in order.
template <class... Ts>
void qmpWrite(Writer& w, const Ts&... vs) {
  (Codec<Ts>::encode(vs, w), ...);
}

// The concatenated forms of the values, or the first refusal.
template <class... Ts>
Encoded qmpEncode(const Ts&... vs) {
  Writer w;
  qmpWrite(w, vs...);
  return std::move(w).finish();
}

// Reads one form of T.
template <class T>
Result<T> qmpP(Input& in) {
  return Codec<T>::parse(in);
}

// One whitespace byte (0x20, 0x09..0x0D) under the label "space", then a form of T.
template <class T>
Result<T> _qmpP(Input& in) {
  auto s = Parsers::space(in);
  if (!s) return std::move(s).error();
  return Codec<T>::parse(in);
}

// Exactly one form of T filling `bytes`.
template <class T>
Decoded<T> qmpDecode(std::string_view bytes) {
  return Parsers::parseAll(&qmpP<T>, bytes);
}

// --- raw helpers, for instances that read or write byte fields without copying ----

// One length byte, then the bytes; refuses more than 255 bytes.
void writeBytes(Writer& w, std::string_view bytes);
// A 2-byte length, then the bytes; refuses more than 65535 bytes.
void writeLarge(Writer& w, std::string_view bytes);
// A byte-string form, as a view into the input.
Result<std::string_view> bytesP(Input& in);
// A `Large` form, as a view into the input.
Result<std::string_view> largeP(Input& in);

// --- lists (no Codec of their own: a record writes its list fields with these) ----

// One count byte, then the items' forms; refuses more than 255 items.
template <class T>
void qmpWriteList(Writer& w, const std::vector<T>& items);

template <class T>
Encoded qmpEncodeList(const std::vector<T>& items) {
  Writer w;
  qmpWriteList(w, items);
  return std::move(w).finish();
}

// One count byte n, then exactly n forms of T.
template <class T>
Result<std::vector<T>> qmpListP(Input& in);

// --- scalar instances -----------------------------------------------------------------------

template <>
struct Codec<bool> {
  static void encode(bool v, Writer& w) { w.byte(v ? 'T' : 'F'); }
  static Result<bool> parse(Input& in);
};

template <>
struct Codec<std::uint16_t> {
  static void encode(std::uint16_t v, Writer& w);
  static Result<std::uint16_t> parse(Input& in);
};

template <>
struct Codec<std::uint32_t> {
  static void encode(std::uint32_t v, Writer& w);
  static Result<std::uint32_t> parse(Input& in);
};

template <>
struct Codec<std::int64_t> {
  static void encode(std::int64_t v, Writer& w);
  static Result<std::int64_t> parse(Input& in);
};

// Seconds only, as a 64-bit value; reads back with 0 nanoseconds.
template <>
struct Codec<SystemTime> {
  static void encode(const SystemTime& v, Writer& w) { Codec<std::int64_t>::encode(v.seconds, w); }
  static Result<SystemTime> parse(Input& in);
};

// A byte string: one length byte, then the bytes.
template <>
struct Codec<std::string> {
  static void encode(const std::string& v, Writer& w) { writeBytes(w, v); }
  static Result<std::string> parse(Input& in);
};

// A character string: one byte per character (its low 8 bits) in the byte-string form.
template <>
struct Codec<std::u32string> {
  static void encode(const std::u32string& v, Writer& w);
  static Result<std::u32string> parse(Input& in);
};

template <>
struct Codec<Large> {
  static void encode(const Large& v, Writer& w) { writeLarge(w, v.bytes); }
  static Result<Large> parse(Input& in);
};

template <>
struct Codec<Tail> {
  static void encode(const Tail& v, Writer& w) { w.append(v.bytes); }
  static Result<Tail> parse(Input& in) { return Tail{std::string(Parsers::takeRest(in))}; }
};

// --- composite instances ----------------------------------------------------------------------

// Absent: "0"; present: "1" and the value's form.
template <class T>
struct Codec<std::optional<T>> {
  static void encode(const std::optional<T>& v, Writer& w) {
    if (!v) {
      w.byte('0');
      return;
    }
    w.byte('1');
    Codec<T>::encode(*v, w);
  }
  static Result<std::optional<T>> parse(Input& in) {
    auto tag = Parsers::anyWord8(in);
    if (!tag) return std::move(tag).error();
    if (*tag == '0') return std::optional<T>{};
    if (*tag != '1') return Parsers::failReading("invalid Maybe tag");
    auto v = Codec<T>::parse(in);
    if (!v) return std::move(v).error();
    return std::optional<T>(std::move(v).value());
  }
};

// The list form of the items; a count of 0 fails with "Failed reading: empty list".
template <class T>
struct Codec<NonEmpty<T>> {
  static void encode(const NonEmpty<T>& v, Writer& w) { qmpWriteList(w, v.items()); }
  static Result<NonEmpty<T>> parse(Input& in) {
    auto n = Parsers::peekWord8(in);
    if (!n) return std::move(n).error();
    if (*n == 0) {
      in.remove_prefix(1);
      return Parsers::failReading("empty list");
    }
    auto items = qmpListP<T>(in);
    if (!items) return std::move(items).error();
    return *NonEmpty<T>::fromVector(std::move(items).value());
  }
};

// The forms of the elements in order.
template <class... Ts>
struct Codec<std::tuple<Ts...>> {
  static void encode(const std::tuple<Ts...>& v, Writer& w) {
    std::apply([&w](const Ts&... xs) { qmpWrite(w, xs...); }, v);
  }
  static Result<std::tuple<Ts...>> parse(Input& in) {
    std::tuple<std::optional<Ts>...> parts;
    std::optional<Parsers::Failure> failed;
    auto step = [&](auto& slot) {
      if (failed) return;
      using E = typename std::remove_reference_t<decltype(slot)>::value_type;
      auto r = Codec<E>::parse(in);
      if (!r) failed = std::move(r).error();
      else slot.emplace(std::move(r).value());
    };
    std::apply([&](auto&... slots) { (step(slots), ...); }, parts);
    if (failed) return std::move(*failed);
    return std::apply([](auto&... slots) { return std::tuple<Ts...>(std::move(*slots)...); }, parts);
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static void encode(const std::pair<A, B>& v, Writer& w) { qmpWrite(w, v.first, v.second); }
  static Result<std::pair<A, B>> parse(Input& in) {
    auto a = Codec<A>::parse(in);
    if (!a) return std::move(a).error();
    auto b = Codec<B>::parse(in);
    if (!b) return std::move(b).error();
    return std::pair<A, B>(std::move(a).value(), std::move(b).value());
  }
};

// --- list definitions ---------------------------------------------------------------------------

void refuseCount(Writer& w, std::size_t n);

template <class T>
void qmpWriteList(Writer& w, const std::vector<T>& items) {
  if (items.size() > 255) {
    refuseCount(w, items.size());
    return;
  }
  w.byte(static_cast<std::uint8_t>(items.size()));
  for (const auto& x : items) Codec<T>::encode(x, w);
}

template <class T>
Result<std::vector<T>> qmpListP(Input& in) {
  auto n = Parsers::anyWord8(in);
  if (!n) return std::move(n).error();
  std::vector<T> out;
  out.reserve(*n);
  for (unsigned i = 0; i < *n; ++i) {
    auto r = Codec<T>::parse(in);
    if (!r) return std::move(r).error();
    out.push_back(std::move(r).value());
  }
  return out;
}

}  // namespace Quillnet::Messaging::Encoding
