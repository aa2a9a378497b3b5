#include "kit/json/write.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace kit::json {
namespace {

// For each byte: 0 written as is, 'u' as \u00xx, else the letter of its short escape.
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['"'] = '"';
  table['\\'] = '\\';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  return table;
}();

void write_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    const char escape = kEscape[byte];
    if (escape == 0) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (escape == 'u') {
      const char u[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(u, sizeof u);
    } else {
      out += '\\';
      out += escape;
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

template <class T>
void write_integer(std::string& out, T n) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}

}  // namespace

void Writer::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (!first_) out_ += ',';
  first_ = false;
  if (style_ == Style::Pretty) {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }
}

void Writer::close(char bracket) {
  --depth_;
  if (!first_ && style_ == Style::Pretty) {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }
  out_ += bracket;
  first_ = false;  // the container just closed is an element of its parent
}

Writer& Writer::begin_object() {
  separate();
  out_ += '{';
  ++depth_;
  first_ = true;
  return *this;
}

Writer& Writer::end_object() {
  close('}');
  return *this;
}

Writer& Writer::begin_array() {
  separate();
  out_ += '[';
  ++depth_;
  first_ = true;
  return *this;
}

Writer& Writer::end_array() {
  close(']');
  return *this;
}

Writer& Writer::key(std::string_view key) {
  separate();
  write_string(out_, key);
  out_ += style_ == Style::Pretty ? std::string_view(": ") : std::string_view(":");
  after_key_ = true;
  return *this;
}

Writer& Writer::value(std::nullptr_t) {
  separate();
  out_ += "null";
  return *this;
}

Writer& Writer::value(bool b) {
  separate();
  out_ += b ? std::string_view("true") : std::string_view("false");
  return *this;
}

Writer& Writer::value(std::int64_t i) {
  separate();
  write_integer(out_, i);
  return *this;
}

Writer& Writer::value(std::uint64_t u) {
  separate();
  write_integer(out_, u);
  return *this;
}

Writer& Writer::value(const Number& n) {
  separate();
  out_ += n.text;
  return *this;
}

Writer& Writer::value(std::string_view s) {
  separate();
  write_string(out_, s);
  return *this;
}

Writer& Writer::value(const Value& v, Order order) {
  switch (v.kind()) {
    case Kind::Null: return value(nullptr);
    case Kind::Bool: return value(v.as_bool());
    case Kind::Int: return value(v.as_int());
    case Kind::UInt: return value(v.as_uint());
    case Kind::Float: return value(v.as_number());
    case Kind::String: return value(std::string_view(v.as_string()));
    case Kind::Array:
      begin_array();
      for (const Value& element : v.as_array()) value(element, order);
      return end_array();
    case Kind::Object: {
      begin_object();
      const Object& object = v.as_object();
      if (order == Order::Document) {
        for (const Member& m : object) key(m.key).value(m.value, order);
      } else {
        std::vector<const Member*> members;
        members.reserve(object.size());
        for (const Member& m : object) members.push_back(&m);
        std::stable_sort(members.begin(), members.end(),
                         [](const Member* a, const Member* b) { return a->key < b->key; });
        for (const Member* m : members) key(m->key).value(m->value, order);
      }
      return end_object();
    }
  }
  return *this;
}

std::string to_string(const Value& value, Style style, Order order) {
  std::string out;
  Writer(out, style).value(value, order);
  return out;
}

}  // namespace kit::json
