// A parsed JSON value that loses nothing of the document:
// - objects keep their members in document order, repeated keys included
//   (readers decide what a repeated key means);
// - whole numbers are held exactly in the signed and unsigned 64-bit ranges,
//   never through a double; every other number keeps its text as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kit::json {

// Declared before the Array and Object aliases, whose names its cases reuse.
enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

class Value;
struct Member;

using Array = std::vector<Value>;
using Object = std::vector<Member>;  // document order; repeated keys kept

// A number that is not a whole number in the 64-bit ranges: a fraction, an
// exponent form, or a whole number beyond them. `text` is as written.
struct Number {
  std::string text;
  double value = 0;
  friend bool operator==(const Number& a, const Number& b) { return a.text == b.text; }
};

class Value {
 public:
  // Defined below Member: clang compiles a constructor of the variant at once
  // and needs every alternative complete for it.
  Value() noexcept;  // null
  Value(std::nullptr_t) noexcept;  // NOLINT: implicit by design
  Value(bool b) noexcept;  // NOLINT
  Value(std::int64_t i) noexcept;  // NOLINT
  Value(int i) noexcept;  // NOLINT
  // Unsigned values that fit the signed range are held as Int, so equal
  // numbers compare equal whatever their C++ type.
  Value(std::uint64_t u) noexcept;  // NOLINT
  Value(Number n);  // NOLINT
  Value(std::string s);  // NOLINT
  Value(std::string_view s);  // NOLINT
  Value(const char* s);  // NOLINT
  Value(Array a);  // NOLINT
  Value(Object o);  // NOLINT

  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_int() const noexcept { return kind() == Kind::Int; }      // whole, signed 64-bit range
  bool is_uint() const noexcept { return kind() == Kind::UInt; }    // whole, above the signed range
  bool is_float() const noexcept { return kind() == Kind::Float; }  // any other number
  bool is_number() const noexcept { return is_int() || is_uint() || is_float(); }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_object() const noexcept { return kind() == Kind::Object; }

  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(v_); }
  const Number& as_number() const { return std::get<Number>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, Number, std::string, Array, Object> v_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member& a, const Member& b) = default;
};

inline Value::Value() noexcept = default;
inline Value::Value(std::nullptr_t) noexcept {}
inline Value::Value(bool b) noexcept : v_(b) {}
inline Value::Value(std::int64_t i) noexcept : v_(i) {}
inline Value::Value(int i) noexcept : v_(std::int64_t{i}) {}
inline Value::Value(std::uint64_t u) noexcept {
  if (u <= static_cast<std::uint64_t>(INT64_MAX)) v_ = static_cast<std::int64_t>(u); else v_ = u;
}
inline Value::Value(Number n) : v_(std::move(n)) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}

inline bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

// The last member named `key`, or null when there is none.
const Value* find(const Object& object, std::string_view key) noexcept;

}  // namespace kit::json
