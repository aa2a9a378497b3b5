#include "kit/json/debug.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kit::json {
namespace {

constexpr std::size_t kIndent = 4;

std::string_view opener(DebugWriter::Shape shape) {
  switch (shape) {
    case DebugWriter::Shape::Struct: return " {";
    case DebugWriter::Shape::Tuple: return "(";
    case DebugWriter::Shape::List: return "[";
    case DebugWriter::Shape::Map: return "{";
  }
  return "";
}

char closer(DebugWriter::Shape shape) {
  switch (shape) {
    case DebugWriter::Shape::Struct: return '}';
    case DebugWriter::Shape::Tuple: return ')';
    case DebugWriter::Shape::List: return ']';
    case DebugWriter::Shape::Map: return '}';
  }
  return ' ';
}

bool is_list_like(DebugWriter::Shape shape) {
  return shape == DebugWriter::Shape::List || shape == DebugWriter::Shape::Map;
}

// The shortest digits that read back as |x| (x finite, non-zero) and the
// decimal exponent of the first one: |x| = d.ddd * 10^exponent.
struct Shortest {
  char digits[24];
  int count = 0;
  int exponent = 0;
};

Shortest shortest(double x) {
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
  Shortest s;
  const char* p = buffer;
  for (; p != result.ptr && *p != 'e'; ++p) {
    if (*p != '.') s.digits[s.count++] = *p;
  }
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, s.exponent);
  return s;
}

// Plain decimal form of `s`; a whole number gets ".0" when `point` is set.
void plain(std::string& out, const Shortest& s, bool point) {
  const std::string_view digits(s.digits, static_cast<std::size_t>(s.count));
  if (s.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-s.exponent - 1), '0');
    out += digits;
  } else if (s.exponent + 1 >= s.count) {
    out += digits;
    out.append(static_cast<std::size_t>(s.exponent + 1 - s.count), '0');
    if (point) out += ".0";
  } else {
    const auto whole = static_cast<std::size_t>(s.exponent + 1);
    out += digits.substr(0, whole);
    out += '.';
    out += digits.substr(whole);
  }
}

// NaN, the infinities and zero, or false when `x` is none of them.
bool special(std::string& out, double x) {
  if (std::isnan(x)) {
    out = "NaN";
  } else if (std::isinf(x)) {
    out = x < 0 ? "-inf" : "inf";
  } else if (x == 0) {
    out = std::signbit(x) ? "-0.0" : "0.0";
  } else {
    return false;
  }
  return true;
}

}  // namespace

void DebugWriter::open(std::string_view name, Shape shape) {
  out_ += name;
  frames_.push_back(Frame{shape, !name.empty(), true});
}

void DebugWriter::entry() {
  Frame& frame = frames_.back();
  if (frame.empty) {
    if (frame.named && is_list_like(frame.shape)) out_ += ' ';
    out_ += opener(frame.shape);
    if (!pretty_ && frame.shape == Shape::Struct) out_ += ' ';
    frame.empty = false;
  } else {
    out_ += pretty_ ? "," : ", ";
  }
  if (pretty_) {
    out_ += '\n';
    out_.append(kIndent * frames_.size(), ' ');
  }
}

void DebugWriter::field(std::string_view name) {
  entry();
  out_ += name;
  out_ += ": ";
}

void DebugWriter::close() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.empty) {
    // Rust prints an empty struct or tuple as its bare name.
    if (!is_list_like(frame.shape)) return;
    if (frame.named) out_ += ' ';
    out_ += opener(frame.shape);
  } else if (pretty_) {
    out_ += ",\n";
    out_.append(kIndent * frames_.size(), ' ');
  } else if (frame.shape == Shape::Struct) {
    out_ += ' ';
  }
  out_ += closer(frame.shape);
}

void write_debug(DebugWriter& writer, const Value& value) {
  std::string& out = writer.out();
  switch (value.kind()) {
    case Kind::Null: out += "Null"; return;
    case Kind::Bool: out += value.as_bool() ? "Bool(true)" : "Bool(false)"; return;
    case Kind::Int: {
      char buffer[24];
      out += "Number(";
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value.as_int()).ptr);
      out += ')';
      return;
    }
    case Kind::UInt: {
      char buffer[24];
      out += "Number(";
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value.as_uint()).ptr);
      out += ')';
      return;
    }
    case Kind::Float:
      out += "Number(";
      out += float_debug(value.as_number().value);
      out += ')';
      return;
    case Kind::String:
      out += "String(";
      debug_string(out, value.as_string());
      out += ')';
      return;
    case Kind::Array:
      writer.open("Array", DebugWriter::Shape::List);
      for (const Value& element : value.as_array()) {
        writer.entry();
        write_debug(writer, element);
      }
      writer.close();
      return;
    case Kind::Object: {
      // As a map: by key, the last of repeated keys winning. The stable sort
      // keeps repeated keys in document order, so the last of a run wins.
      const Object& object = value.as_object();
      std::vector<const Member*> members;
      members.reserve(object.size());
      for (const Member& m : object) members.push_back(&m);
      std::stable_sort(members.begin(), members.end(),
                       [](const Member* a, const Member* b) { return a->key < b->key; });
      writer.open("Object", DebugWriter::Shape::Map);
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1]->key == members[i]->key) continue;
        writer.entry();
        debug_string(out, members[i]->key);
        out += ": ";
        write_debug(writer, members[i]->value);
      }
      writer.close();
      return;
    }
  }
}

std::string debug(const Value& value) {
  std::string out;
  DebugWriter writer(out, false);
  write_debug(writer, value);
  return out;
}

std::string debug_pretty(const Value& value) {
  std::string out;
  DebugWriter writer(out, true);
  write_debug(writer, value);
  return out;
}

void debug_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : s) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\u{";
      if (byte >= 0x10) out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      out += '}';
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string float_debug(double x) {
  std::string out;
  if (special(out, x)) return out;
  if (x < 0) out += '-';
  const Shortest s = shortest(x);
  const double magnitude = std::fabs(x);
  if (magnitude >= 1e-4 && magnitude < 1e16) {
    plain(out, s, true);
    return out;
  }
  out += s.digits[0];
  if (s.count > 1) {
    out += '.';
    out.append(s.digits + 1, static_cast<std::size_t>(s.count - 1));
  }
  out += 'e';
  char buffer[8];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, s.exponent).ptr);
  return out;
}

std::string float_display(double x) {
  std::string out;
  if (special(out, x)) return out;
  if (x < 0) out += '-';
  plain(out, shortest(x), true);
  return out;
}

}  // namespace kit::json
