#include "Quillnet/Messaging/Parsers.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace Quillnet::Messaging::Parsers {

std::string Failure::text() const {
  if (labels.empty()) return message;
  std::size_t size = message.size() + 2;
  for (const auto& l : labels) size += l.size() + 3;
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) out += " > ";
    out += labels[i];
  }
  out += ": ";
  out += message;
  return out;
}

Failure notEnoughInput() { return Failure{{}, std::string(kNotEnoughInput)}; }

Failure failReading(std::string_view reason) {
  std::string m;
  m.reserve(16 + reason.size());
  m += "Failed reading: ";
  m += reason;
  return Failure{{}, std::move(m)};
}

Result<std::uint8_t> anyWord8(Input& in) {
  if (in.empty()) return notEnoughInput();
  const auto b = static_cast<std::uint8_t>(in.front());
  in.remove_prefix(1);
  return b;
}

Result<std::uint8_t> peekWord8(Input& in) {
  if (in.empty()) return notEnoughInput();
  return static_cast<std::uint8_t>(in.front());
}

Result<std::uint8_t> word8(Input& in, std::uint8_t b) {
  return satisfy(in, [b](std::uint8_t x) { return x == b; });
}

Result<std::string_view> take(Input& in, std::size_t n) {
  if (in.size() < n) return notEnoughInput();
  auto run = in.substr(0, n);
  in.remove_prefix(n);
  return run;
}

std::string_view takeRest(Input& in) {
  auto run = in;
  in.remove_prefix(in.size());
  return run;
}

Result<std::string_view> string(Input& in, std::string_view lit) {
  if (in.substr(0, lit.size()) == lit) {
    in.remove_prefix(lit.size());
    return lit;
  }
  if (in.size() < lit.size() && lit.substr(0, in.size()) == in) return notEnoughInput();
  return failReading("string");
}

Result<std::monostate> endOfInput(Input& in) {
  if (!in.empty()) return Failure{{}, std::string(kEndOfInput)};
  return std::monostate{};
}

namespace {

constexpr std::array<bool, 256> makeAlphaNumTable() {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  // Latin-1 letters and numbers: ª ²³ µ ¹º ¼½¾ À-Ö Ø-ö ø-ÿ.
  for (int c : {0xAA, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE}) t[c] = true;
  for (int c = 0xC0; c <= 0xFF; ++c) t[c] = c != 0xD7 && c != 0xF7;
  return t;
}
constexpr auto kAlphaNum = makeAlphaNumTable();

}  // namespace

bool isLatin1AlphaNum(std::uint8_t b) { return kAlphaNum[b]; }

std::string latin1Bytes(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) out.push_back(static_cast<char>(static_cast<std::uint8_t>(c & 0xFF)));
  return out;
}

std::u32string latin1Chars(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (char b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

Result<std::uint8_t> space(Input& in) {
  auto r = satisfy(in, isSpaceByte);
  if (!r) r.error().labels.insert(r.error().labels.begin(), "space");
  return r;
}

void fatalParse(const std::string& text) {
  std::fprintf(stderr, "parseString: %s\n", text.c_str());
  std::abort();
}

// --- parseRead ----------------------------------------------------------------------------

std::string_view trimReadSpace(std::string_view word) {
  // White space of the text reader: the ASCII controls 0x09..0x0D, space
  // and the Latin-1 no-break space.
  auto isWs = [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return isSpaceByte(b) || b == 0xA0;
  };
  while (!word.empty() && isWs(word.front())) word.remove_prefix(1);
  while (!word.empty() && isWs(word.back())) word.remove_suffix(1);
  return word;
}

// --- base64 ------------------------------------------------------------------------------------

namespace detail {
namespace {

constexpr std::uint8_t kBad = 0xFF;
constexpr std::uint8_t kPad = 0xFE;

constexpr std::array<std::uint8_t, 256> makeDecodeTable(Alphabet a) {
  std::array<std::uint8_t, 256> t{};
  for (auto& x : t) x = kBad;
  for (int i = 0; i < 26; ++i) t['A' + i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 26; ++i) t['a' + i] = static_cast<std::uint8_t>(26 + i);
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::uint8_t>(52 + i);
  t[a == Alphabet::Standard ? '+' : '-'] = 62;
  t[a == Alphabet::Standard ? '/' : '_'] = 63;
  t['='] = kPad;
  return t;
}
constexpr auto kStandard = makeDecodeTable(Alphabet::Standard);
constexpr auto kUrlSafe = makeDecodeTable(Alphabet::UrlSafe);

DecodeError atOffset(std::string_view what, std::size_t offset) {
  std::string m(what);
  m += std::to_string(offset);
  return DecodeError(std::move(m));
}

}  // namespace

Decoded<std::string> decodeGroups(std::string_view text, Alphabet alphabet) {
  const auto& table = alphabet == Alphabet::Standard ? kStandard : kUrlSafe;
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n / 4 * 3);
  // Value of the character at i, or the fault it is. A pad is only allowed
  // where the caller says so.
  for (std::size_t g = 0; g < n; g += 4) {
    const bool last = g + 4 == n;
    std::uint8_t v[4];
    std::size_t pads = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint8_t c = table[static_cast<std::uint8_t>(text[g + k])];
      if (c == kBad) return atOffset("invalid character at offset: ", g + k);
      if (c == kPad) {
        // "=" only in the last two places of the last group, and only before another "=".
        if (!last || k < 2) return atOffset("invalid padding at offset: ", g + k);
        ++pads;
        v[k] = 0;
        continue;
      }
      if (pads) return atOffset("invalid padding at offset: ", g + k - pads);
      v[k] = c;
    }
    out.push_back(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
    if (pads == 2) {
      if (v[1] & 0x0F) return atOffset("non-canonical encoding detected at offset: ", g + 1);
      break;
    }
    out.push_back(static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
    if (pads == 1) {
      if (v[2] & 0x03) return atOffset("non-canonical encoding detected at offset: ", g + 2);
      break;
    }
    out.push_back(static_cast<char>(((v[2] & 0x03) << 6) | v[3]));
  }
  return out;
}

}  // namespace detail

Decoded<std::string> base64Decode(std::string_view text) {
  switch (text.size() % 4) {
    case 1: return DecodeError("Base64-encoded bytestring has invalid size");
    case 2:
    case 3: return DecodeError("Base64-encoded bytestring is unpadded or has invalid padding");
    default: return detail::decodeGroups(text, detail::Alphabet::Standard);
  }
}

Result<std::string> base64P(Input& in) {
  const Input start = in;
  auto body = takeWhile1(in, [](std::uint8_t b) { return b == '+' || b == '/' || kAlphaNum[b]; });
  if (!body) return std::move(body).error();
  takeWhile(in, [](std::uint8_t b) { return b == '='; });
  auto v = base64Decode(start.substr(0, start.size() - in.size()));
  if (!v) return failReading(v.error().text);
  return std::move(v).value();
}

}  // namespace Quillnet::Messaging::Parsers
