// Base64 of RFC 4648: the writer of both alphabets and the strict reader of
// the standard, padded form that stored Telegram items use for image bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/error.h"

namespace wispline::tg {

enum class Base64 : std::uint8_t {
  Standard,       // A-Z a-z 0-9 + /, "=" padding to a multiple of four characters
  UrlSafeNoPad,   // A-Z a-z 0-9 - _, no padding
};

// Appends the encoding of `bytes` to `out`.
void base64_encode(std::span<const std::uint8_t> bytes, Base64 form, std::string& out);

// Decodes the standard, padded form and nothing else: only the standard
// alphabet, a length that is a multiple of four, "=" only as the padding of
// the last group, no bits set in the last character beyond the data, no
// white space. The empty text is the empty buffer.
kit::Result<std::vector<std::uint8_t>> deser_thumbnail_buf(std::string_view text);

}  // namespace wispline::tg
