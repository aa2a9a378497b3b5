#include "Quillnet/Messaging/Encoding/String.h"

#include <array>
#include <string>

#include "kit/utf8.h"

namespace Quillnet::Messaging::Encoding::String {

// --- base64 ----------------------------------------------------------------------------

namespace {

constexpr std::string_view kStandardChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encodeBase64(std::string_view bytes, std::string_view chars) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t i = 0, o = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    out[o] = chars[v >> 18];
    out[o + 1] = chars[(v >> 12) & 63];
    out[o + 2] = chars[(v >> 6) & 63];
    out[o + 3] = chars[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (rest == 2 ? std::uint32_t{p[i + 1]} << 8 : 0);
    out[o] = chars[v >> 18];
    out[o + 1] = chars[(v >> 12) & 63];
    if (rest == 2) out[o + 2] = chars[(v >> 6) & 63];
  }
  return out;
}

bool isUrlTokenByte(std::uint8_t b) { return b == '-' || b == '_' || Parsers::isLatin1AlphaNum(b); }

}  // namespace

std::string base64urlEncode(std::string_view bytes) { return encodeBase64(bytes, kUrlChars); }
std::string base64Encode(std::string_view bytes) { return encodeBase64(bytes, kStandardChars); }

Decoded<std::string> base64urlDecode(std::string_view text) {
  using Parsers::detail::Alphabet;
  switch (text.size() % 4) {
    case 0: return Parsers::detail::decodeGroups(text, Alphabet::UrlSafe);
    case 1: return DecodeError("Base64-encoded bytestring has invalid size");
    case 3:
      if (text.back() == '=') return DecodeError("Base64-encoded bytestring has invalid padding");
      break;
    default: break;
  }
  // Unpadded: decode it completed with its pad characters.
  std::string padded(text);
  padded.append(4 - text.size() % 4, '=');
  return Parsers::detail::decodeGroups(padded, Alphabet::UrlSafe);
}

Result<std::string> base64urlP(Input& in) {
  const Input start = in;
  auto body = Parsers::takeWhile1(in, isUrlTokenByte);
  if (!body) return std::move(body).error();
  Parsers::takeWhile(in, [](std::uint8_t b) { return b == '='; });
  auto v = base64urlDecode(start.substr(0, start.size() - in.size()));
  if (!v) return Parsers::failReading(v.error().text);
  return std::move(v).value();
}

// --- scalars ---------------------------------------------------------------------------------

Result<bool> StrCodec<bool>::parse(Input& in) {
  auto b = Parsers::anyWord8(in);
  if (!b) return std::move(b).error();
  if (*b == 'T') return true;
  if (*b == 'F') return false;
  return Parsers::failReading("invalid Bool");
}

namespace {

// Digits accumulated in the width of U, wrapping.
template <class U>
Result<U> digitsP(Input& in) {
  auto run = Parsers::takeWhile1(in, Parsers::isDigitByte);
  if (!run) return std::move(run).error();
  U v = 0;
  for (char c : *run) v = static_cast<U>(v * 10u + static_cast<U>(c - '0'));
  return v;
}

std::string decimal(std::uint64_t magnitude, bool negative) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *--p = '-';
  return std::string(p, buf + sizeof buf);
}

}  // namespace

std::string StrCodec<std::int64_t>::encode(std::int64_t v) {
  const bool neg = v < 0;
  const std::uint64_t m = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return decimal(m, neg);
}

Result<std::int64_t> StrCodec<std::int64_t>::parse(Input& in) {
  // "-" digits, "+" digits, digits: each try from the same place, the last failure kept.
  const Input start = in;
  if (!in.empty() && (in.front() == '-' || in.front() == '+')) {
    const bool neg = in.front() == '-';
    in.remove_prefix(1);
    auto d = digitsP<std::uint64_t>(in);
    if (d) return static_cast<std::int64_t>(neg ? 0 - *d : *d);
    in = start;
  }
  auto d = digitsP<std::uint64_t>(in);
  if (!d) return std::move(d).error();
  return static_cast<std::int64_t>(*d);
}

std::string StrCodec<std::uint16_t>::encode(std::uint16_t v) { return decimal(v, false); }

Result<std::uint16_t> StrCodec<std::uint16_t>::parse(Input& in) { return digitsP<std::uint16_t>(in); }

Result<SystemTime> StrCodec<SystemTime>::parse(Input& in) {
  auto s = StrCodec<std::int64_t>::parse(in);
  if (!s) return std::move(s).error();
  return SystemTime{*s, 0};
}

std::string StrCodec<std::u32string>::encode(const std::u32string& v) {
  return base64urlEncode(Parsers::latin1Bytes(v));
}

Result<std::u32string> StrCodec<std::u32string>::parse(Input& in) {
  auto b = base64urlP(in);
  if (!b) return std::move(b).error();
  return Parsers::latin1Chars(*b);
}

// --- UTC time ---------------------------------------------------------------------------------

namespace {

bool isTimeBoundary(std::uint8_t b) { return b == ' ' || b == '\n' || b == ',' || b == ';'; }

// Exactly n digits at p.
bool fixedDigits(std::string_view t, std::size_t& p, std::size_t n, unsigned& out) {
  if (t.size() - p < n) return false;
  unsigned v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = t[p + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  p += n;
  out = v;
  return true;
}

bool literal(std::string_view t, std::size_t& p, char c) {
  if (p >= t.size() || t[p] != c) return false;
  ++p;
  return true;
}

// "yyyy-mm-ddThh:mm:ss[.fraction]Z", the year with four or more digits.
std::optional<UTCTime> readIso8601(std::string_view t) {
  std::size_t p = 0;
  std::size_t yearDigits = 0;
  while (yearDigits < t.size() && t[yearDigits] >= '0' && t[yearDigits] <= '9') ++yearDigits;
  if (yearDigits < 4 || yearDigits > 9) return std::nullopt;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!fixedDigits(t, p, yearDigits, year) || !literal(t, p, '-') || !fixedDigits(t, p, 2, month) ||
      !literal(t, p, '-') || !fixedDigits(t, p, 2, day) || !literal(t, p, 'T') || !fixedDigits(t, p, 2, hour) ||
      !literal(t, p, ':') || !fixedDigits(t, p, 2, minute) || !literal(t, p, ':') || !fixedDigits(t, p, 2, second))
    return std::nullopt;
  std::uint64_t pico = 0;
  if (literal(t, p, '.')) {
    std::size_t n = 0;
    std::uint64_t scale = 100'000'000'000ULL;  // first fraction digit, in picoseconds
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
      pico += static_cast<std::uint64_t>(t[p] - '0') * scale;
      scale /= 10;
      ++p;
      ++n;
    }
    if (n == 0) return std::nullopt;
  }
  if (!literal(t, p, 'Z') || p != t.size()) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                                        std::chrono::day(day)};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const std::uint64_t secs = hour * 3600ULL + minute * 60ULL + second;
  return UTCTime{std::chrono::sys_days(ymd), secs * 1'000'000'000'000ULL + pico};
}

}  // namespace

Result<UTCTime> StrCodec<UTCTime>::parse(Input& in) {
  const std::string_view token = Parsers::takeTill(in, isTimeBoundary);
  auto t = readIso8601(token);
  if (!t) return Parsers::failReading("bad UTCTime");
  return *t;
}

// --- Unicode text -------------------------------------------------------------------------------

Result<std::string> textP(Input& in) {
  const std::string_view token = Parsers::takeTill(in, [](std::uint8_t b) { return b == ' ' || b == '\n'; });
  std::string out;
  out.reserve(token.size());
  for (std::size_t pos = 0; pos < token.size();) {
    const auto d = kit::utf8::decode(token, pos);
    if (d.code_point == kit::utf8::kInvalid) out.push_back('?');
    else out.append(token.substr(pos, d.length));
    pos += d.length;
  }
  return out;
}

// --- JSON -------------------------------------------------------------------------------------------

std::string_view jsonKindName(const kit::json::Value& v) {
  using kit::json::Kind;
  switch (v.kind()) {
    case Kind::Null: return "Null";
    case Kind::Bool: return "Boolean";
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float: return "Number";
    case Kind::String: return "String";
    case Kind::Array: return "Array";
    case Kind::Object: return "Object";
  }
  return "Null";
}

DecodeError expectedString(std::string_view name, const kit::json::Value& v) {
  std::string m = "parsing ";
  m += name;
  m += " failed, expected String, but encountered ";
  m += jsonKindName(v);
  return DecodeError(std::move(m));
}

kit::json::Value Str::toJSON() const { return kit::json::Value(base64urlEncode(bytes)); }

Decoded<Str> Str::parseJSON(const kit::json::Value& v) {
  auto b = strParseJSON<std::string>("Str", v);
  if (!b) return std::move(b).error();
  return Str{std::move(b).value()};
}

}  // namespace Quillnet::Messaging::Encoding::String
