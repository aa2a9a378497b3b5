// Debug text of values, in Rust's `{:?}` (single-line) and `{:#?}`
// (multi-line, "pretty") forms, shared by JSON values and typed records:
//
//   Null   Bool(true)   Number(5)   Number(1.5)   String("te\"xt")
//   Array [Number(1), Null]   Array []   Object {"a": Null}   Object {}
//
//   Object {
//       "a": Array [
//           Number(1),
//       ],
//   }
//
// Objects are shown as a map: members ordered by key (byte-wise) and, for a
// repeated key, its last value only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/json/value.h"

namespace kit::json {

// Lays out nested structures in either form; leaves are written by the
// caller straight into out(). Usage, for `Name { a: 1, b: [2] }`:
//
//   w.open("Name", DebugWriter::Shape::Struct);
//   w.field("a"); w.out() += "1";
//   w.field("b"); w.open("", DebugWriter::Shape::List); w.entry(); w.out() += "2"; w.close();
//   w.close();
//
// Between open() and the first entry()/field()/close() of a structure nothing
// else may be written (its bracket is written late, so that an empty Struct
// or Tuple can print as its bare name). Leaf texts must be single-line.
class DebugWriter {
 public:
  // Single-line and multi-line forms of each shape (multi-line: each entry
  // on its own line, 4 blanks deeper, followed by ","):
  //   Struct  Name { a: 1, b: 2 }   empty: Name
  //   Tuple   Name(1, 2)            empty: Name
  //   List    Name [1, 2]           empty: Name []    ("[1, 2]" and "[]" without a name)
  //   Map     Name {k: 1}           empty: Name {}    ("{k: 1}" and "{}" without a name)
  enum class Shape : std::uint8_t { Struct, Tuple, List, Map };

  DebugWriter(std::string& out, bool pretty) noexcept : out_(out), pretty_(pretty) {}

  std::string& out() noexcept { return out_; }
  bool pretty() const noexcept { return pretty_; }

  // Writes `name` and starts a structure; entries follow, then close().
  void open(std::string_view name, Shape shape);
  // Starts the next element of a List or Tuple, or the next entry of a Map
  // (whose key and ": " the caller writes).
  void entry();
  // Starts the next field of a Struct: entry() then "name: ".
  void field(std::string_view name);
  // Ends the innermost structure.
  void close();

 private:
  struct Frame {
    Shape shape;
    bool named;
    bool empty;
  };
  std::string& out_;
  bool pretty_;
  std::vector<Frame> frames_;
};

// Appends the value's debug text at the writer's position.
void write_debug(DebugWriter& writer, const Value& value);
// The single-line and the multi-line debug text of a value.
std::string debug(const Value& value);
std::string debug_pretty(const Value& value);

// Appends `s` quoted, with \" \\ \n \r \t \0 escaped and every other control
// character (below 0x20, and 0x7f) as \u{X} (lower-case hex, no leading
// zeros); all other bytes as they are.
void debug_string(std::string& out, std::string_view s);

// Shortest text that reads back as the same double, Rust style.
// float_debug: plain decimal with at least one fractional digit when
// 1e-4 <= |x| < 1e16 or x is zero ("1.5", "4.0", "-0.0"), otherwise scientific
// with the shortest mantissa and no '+' or leading zeros ("1e16", "1.5e-7").
// float_display: always plain decimal, ".0" appended to a whole number
// ("100000000000000000000.0", "0.00000015").
// Both give "NaN", "inf" and "-inf" for those values.
std::string float_debug(double x);
std::string float_display(double x);

}  // namespace kit::json
