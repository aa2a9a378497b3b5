// Describing a record, an enumeration or a tagged union once, so that its
// reader, its writer and its debug text are derived from the description
// instead of being written by hand for each type.
//
// A record is a struct with a name, its fields in declaration order and a
// catch-all `undocumented` (a JSON object of every member the record does not
// declare):
//
//   struct Profile {
//     std::string display_name;
//     std::optional<ChatPeerType> peer_type;
//     kit::json::Value undocumented;
//
//     static constexpr std::string_view kName = "Profile";
//     static constexpr auto fields() {
//       using kit::record::field;
//       return std::tuple{field("display_name", "displayName", &Profile::display_name),
//                         field("peer_type", "peerType", &Profile::peer_type)};
//     }
//   };
//
// A field's rule follows from its C++ type (text, boolean, integers, float,
// list, optional, JSON value, nested description) and its flags:
//   kDefault    an absent key gives the type's default (false, 0, empty);
//   kNumOrText  an integer that may also come as a decimal text;
//   kSecret     the value is masked in debug texts.
//
// An enumeration without data specialises EnumInfo with its cases (value,
// debug name, JSON tag) in declaration order.
//
// A tagged union is a struct holding `std::variant<Alternatives...> value`
// with `kName` and `kCases` (debug name and JSON tag per alternative, in
// declaration order). An alternative is a record (a kind with members, read
// from the members beside "type"), a `Unit` kind, or a `std::shared_ptr<const
// R>` of a record (a kind that holds its record behind a shared pointer). When
// the last alternative is `Undocumented`, every failure of the tagged reading
// falls back to it, holding the whole value; it has no entry in `kCases`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "kit/json/value.h"

namespace kit::record {

inline constexpr unsigned kDefault = 1u << 0;
inline constexpr unsigned kNumOrText = 1u << 1;
inline constexpr unsigned kSecret = 1u << 2;

template <class R, class T>
struct Field {
  using Record = R;
  using Type = T;
  std::string_view name;  // the member's name in debug texts
  std::string_view key;   // its JSON key
  T R::*member;
  unsigned flags = 0;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view name, std::string_view key, T R::*member, unsigned flags = 0) {
  return Field<R, T>{name, key, member, flags};
}

template <class T>
concept Record = requires(T& t) {
  { T::kName } -> std::convertible_to<std::string_view>;
  T::fields();
  { t.undocumented } -> std::same_as<json::Value&>;
};

template <class E>
struct EnumCase {
  E value;
  std::string_view name;  // debug name
  std::string_view tag;   // JSON text
};

// Specialise with `static constexpr std::string_view kName` and
// `static constexpr std::array<EnumCase<E>, N> kCases`.
template <class E>
struct EnumInfo;

template <class E>
concept Enum = std::is_enum_v<E> && requires {
  EnumInfo<E>::kName;
  EnumInfo<E>::kCases;
};

// A union kind without members.
struct Unit {
  friend bool operator==(const Unit&, const Unit&) = default;
};

// The fallback kind of a union: the whole value as it was received.
struct Undocumented {
  json::Value value;
  friend bool operator==(const Undocumented&, const Undocumented&) = default;
};

struct CaseName {
  std::string_view name;  // debug name of the alternative
  std::string_view tag;   // JSON tag
};

template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};

template <class U>
concept Union = requires(U& u) {
  { U::kName } -> std::convertible_to<std::string_view>;
  U::kCases;
  u.value;
} && is_variant<decltype(U::value)>::value;

template <class V>
struct last_alternative;
template <class... A>
struct last_alternative<std::variant<A...>> {
  using type = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
};

template <class U>
inline constexpr bool kHasFallback =
    std::is_same_v<typename last_alternative<decltype(U::value)>::type, Undocumented>;

template <class T>
struct is_shared_record : std::false_type {};
template <class R>
struct is_shared_record<std::shared_ptr<const R>> : std::bool_constant<Record<R>> {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

}  // namespace kit::record
