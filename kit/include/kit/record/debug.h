// Debug texts of described values, for logs: compact on one line, or pretty
// over several lines with four blanks of indentation per level.
//
//   Profile { display_name: "a", short_descr: None, peer_type: Some(Bot), undocumented: Object {} }
//
// Records print their name and fields in declaration order (`undocumented`
// last), enumerations their case name, union kinds their kind name, optional
// values None or Some(...), lists [...], texts quoted and escaped, JSON values
// as Null, Bool(..), Number(..), String(..), Array [..], Object {..}. Fields
// flagged secret print a mask instead of their value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "kit/json/debug.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace kit::record {

enum class Layout : std::uint8_t { Compact, Pretty };

inline constexpr std::string_view kMask = "<scrubbed-bytes>";

// Records print through the same layout as JSON values.
using Printer = json::DebugWriter;
using Shape = json::DebugWriter::Shape;

template <class T>
void print(Printer& p, const T& value);

namespace detail {

template <class F>
void print_field(Printer& p, const F& f, const typename F::Record& record) {
  p.field(f.name);
  using T = typename F::Type;
  const T& value = record.*(f.member);
  if (f.flags & kSecret) {
    if constexpr (is_optional<T>::value) {
      if (!value) {
        p.out() += "None";
        return;
      }
      p.open("Some", Shape::Tuple);
      p.entry();
      p.out() += kMask;
      p.close();
    } else {
      p.out() += kMask;
    }
    return;
  }
  print(p, value);
}

template <Record R>
void print_record(Printer& p, std::string_view name, const R& record) {
  p.open(name, Shape::Struct);
  std::apply([&](const auto&... f) { (print_field(p, f, record), ...); }, R::fields());
  p.field("undocumented");
  json::write_debug(p, record.undocumented);
  p.close();
}

}  // namespace detail

// A type with its own debug text provides `void print_debug(Printer&) const`.
template <class T>
concept CustomPrint = requires(const T& t, Printer& p) { t.print_debug(p); };

template <class T>
void print(Printer& p, const T& value) {
  if constexpr (CustomPrint<T>) {
    value.print_debug(p);
  } else if constexpr (std::is_same_v<T, std::string>) {
    json::debug_string(p.out(), value);
  } else if constexpr (std::is_same_v<T, bool>) {
    p.out() += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    p.out() += std::to_string(value);
  } else if constexpr (std::is_same_v<T, double>) {
    p.out() += json::float_debug(value);
  } else if constexpr (std::is_same_v<T, json::Value>) {
    json::write_debug(p, value);
  } else if constexpr (is_optional<T>::value) {
    if (!value) {
      p.out() += "None";
      return;
    }
    p.open("Some", Shape::Tuple);
    p.entry();
    print(p, *value);
    p.close();
  } else if constexpr (is_vector<T>::value) {
    p.open("", Shape::List);
    for (const auto& element : value) {
      p.entry();
      print(p, element);
    }
    p.close();
  } else if constexpr (is_shared_record<T>::value) {
    print(p, *value);
  } else if constexpr (std::is_same_v<T, Undocumented>) {
    p.open("Undocumented", Shape::Tuple);
    p.entry();
    json::write_debug(p, value.value);
    p.close();
  } else if constexpr (Enum<T>) {
    for (const auto& c : EnumInfo<T>::kCases) {
      if (c.value == value) p.out() += c.name;
    }
  } else if constexpr (Union<T>) {
    std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          const std::size_t index = value.value.index();
          if constexpr (std::is_same_v<A, Undocumented>) {
            print(p, alt);
          } else if constexpr (std::is_same_v<A, Unit>) {
            p.out() += T::kCases[index].name;
          } else if constexpr (is_shared_record<A>::value) {
            p.open(T::kCases[index].name, Shape::Tuple);
            p.entry();
            print(p, *alt);
            p.close();
          } else {
            detail::print_record(p, T::kCases[index].name, alt);
          }
        },
        value.value);
  } else if constexpr (Record<T>) {
    detail::print_record(p, T::kName, value);
  } else {
    static_assert(sizeof(T) == 0, "no debug text for this type");
  }
}

template <class T>
std::string debug(const T& value, Layout layout = Layout::Compact) {
  std::string out;
  Printer p(out, layout == Layout::Pretty);
  print(p, value);
  return out;
}

}  // namespace kit::record
