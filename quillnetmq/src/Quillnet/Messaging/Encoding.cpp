#include "Quillnet/Messaging/Encoding.h"

#include <string>

namespace Quillnet::Messaging::Encoding {

void Writer::refuse(std::string text) {
  if (!error_) error_ = EncodeError{std::move(text)};
}

Encoded Writer::finish() && {
  if (error_) return std::move(*error_);
  return std::move(out_);
}

namespace {

void refuseLength(Writer& w, std::string_view what, std::size_t n, std::string_view limit) {
  std::string m(what);
  m += " of ";
  m += std::to_string(n);
  m += limit;
  w.refuse(std::move(m));
}

std::uint32_t be32(std::string_view b) {
  return (std::uint32_t{static_cast<std::uint8_t>(b[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(b[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(b[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(b[3])};
}

void putBe32(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

}  // namespace

void refuseCount(Writer& w, std::size_t n) { refuseLength(w, "list", n, " items does not fit its 1-byte count"); }

void writeBytes(Writer& w, std::string_view bytes) {
  if (bytes.size() > 255) return refuseLength(w, "byte string", bytes.size(), " bytes does not fit its 1-byte length");
  w.byte(static_cast<std::uint8_t>(bytes.size()));
  w.append(bytes);
}

void writeLarge(Writer& w, std::string_view bytes) {
  if (bytes.size() > 65535) return refuseLength(w, "Large", bytes.size(), " bytes does not fit its 2-byte length");
  Codec<std::uint16_t>::encode(static_cast<std::uint16_t>(bytes.size()), w);
  w.append(bytes);
}

Result<std::string_view> bytesP(Input& in) {
  auto n = Parsers::anyWord8(in);
  if (!n) return std::move(n).error();
  return Parsers::take(in, *n);
}

Result<std::string_view> largeP(Input& in) {
  auto n = Codec<std::uint16_t>::parse(in);
  if (!n) return std::move(n).error();
  return Parsers::take(in, *n);
}

Result<bool> Codec<bool>::parse(Input& in) {
  auto b = Parsers::anyWord8(in);
  if (!b) return std::move(b).error();
  if (*b == 'T') return true;
  if (*b == 'F') return false;
  return Parsers::failReading("invalid Bool");
}

void Codec<std::uint16_t>::encode(std::uint16_t v, Writer& w) {
  const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
  w.append(std::string_view(b, 2));
}

Result<std::uint16_t> Codec<std::uint16_t>::parse(Input& in) {
  auto b = Parsers::take(in, 2);
  if (!b) return std::move(b).error();
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>((*b)[0]) << 8) | static_cast<std::uint8_t>((*b)[1]));
}

void Codec<std::uint32_t>::encode(std::uint32_t v, Writer& w) {
  char b[4];
  putBe32(b, v);
  w.append(std::string_view(b, 4));
}

Result<std::uint32_t> Codec<std::uint32_t>::parse(Input& in) {
  auto b = Parsers::take(in, 4);
  if (!b) return std::move(b).error();
  return be32(*b);
}

void Codec<std::int64_t>::encode(std::int64_t v, Writer& w) {
  const auto u = static_cast<std::uint64_t>(v);
  char b[8];
  putBe32(b, static_cast<std::uint32_t>(u >> 32));
  putBe32(b + 4, static_cast<std::uint32_t>(u));
  w.append(std::string_view(b, 8));
}

Result<std::int64_t> Codec<std::int64_t>::parse(Input& in) {
  auto b = Parsers::take(in, 8);
  if (!b) return std::move(b).error();
  const std::uint64_t u = (std::uint64_t{be32(*b)} << 32) | be32(b->substr(4));
  return static_cast<std::int64_t>(u);
}

Result<SystemTime> Codec<SystemTime>::parse(Input& in) {
  auto s = Codec<std::int64_t>::parse(in);
  if (!s) return std::move(s).error();
  return SystemTime{*s, 0};
}

Result<std::string> Codec<std::string>::parse(Input& in) {
  auto b = bytesP(in);
  if (!b) return std::move(b).error();
  return std::string(*b);
}

void Codec<std::u32string>::encode(const std::u32string& v, Writer& w) {
  if (v.size() > 255) return refuseLength(w, "character string", v.size(), " characters does not fit its 1-byte length");
  w.byte(static_cast<std::uint8_t>(v.size()));
  for (char32_t c : v) w.byte(static_cast<std::uint8_t>(c & 0xFF));
}

Result<std::u32string> Codec<std::u32string>::parse(Input& in) {
  auto b = bytesP(in);
  if (!b) return std::move(b).error();
  return Parsers::latin1Chars(*b);
}

Result<Large> Codec<Large>::parse(Input& in) {
  auto b = largeP(in);
  if (!b) return std::move(b).error();
  return Large{std::string(*b)};
}

}  // namespace Quillnet::Messaging::Encoding
