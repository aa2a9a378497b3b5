#include "tg/base64.h"

#include <array>

#include <fmt/format.h>

namespace wispline::tg {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kNotInAlphabet = 0xff;

constexpr std::array<std::uint8_t, 256> decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kStandard.size(); ++i) {
    table[static_cast<std::uint8_t>(kStandard[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}
constexpr auto kDecode = decode_table();

kit::Error invalid_symbol(std::string_view text, std::size_t offset, bool last) {
  const auto byte = static_cast<std::uint8_t>(text[offset]);
  return kit::Error(fmt::format("Invalid {}symbol {}, offset {}", last ? "last " : "", byte, offset));
}

}  // namespace

void base64_encode(std::span<const std::uint8_t> bytes, Base64 form, std::string& out) {
  const std::string_view alphabet = form == Base64::Standard ? kStandard : kUrlSafe;
  const bool pad = form == Base64::Standard;
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += alphabet[(group >> 6) & 63];
    out += alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  std::uint32_t group = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
  out += alphabet[(group >> 18) & 63];
  out += alphabet[(group >> 12) & 63];
  if (rest == 2) out += alphabet[(group >> 6) & 63];
  if (pad) out.append(3 - rest, '=');
}

kit::Result<std::vector<std::uint8_t>> deser_thumbnail_buf(std::string_view text) {
  const std::size_t n = text.size();
  // Padding: at most two "=", only at the very end.
  std::size_t padding = 0;
  while (padding < 2 && padding < n && text[n - 1 - padding] == '=') ++padding;
  const std::size_t data_len = n - padding;
  for (std::size_t i = 0; i < data_len; ++i) {
    if (kDecode[static_cast<std::uint8_t>(text[i])] == kNotInAlphabet) {
      if (text[i] == '=') return kit::Error("Invalid padding");
      return invalid_symbol(text, i, false);
    }
  }
  // With the padding, every group has 4 characters ("xx==" carries 1 byte, "xxx=" 2).
  if (n % 4 != 0) return kit::Error(fmt::format("Invalid input length {}", n));

  std::vector<std::uint8_t> out((n + 3) / 4 * 3);
  std::size_t written = 0;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    acc = (acc << 6) | kDecode[static_cast<std::uint8_t>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = static_cast<std::uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  // The bits of the last character past the data must be zero.
  if (acc != 0) return invalid_symbol(text, data_len - 1, true);
  out.resize(written);
  return out;
}

}  // namespace wispline::tg
