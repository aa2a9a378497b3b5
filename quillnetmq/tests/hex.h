// Hex texts of byte strings, for typing test vectors.
#pragma once

#include <sodium.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace Quillnet::Messaging::testing {

// The bytes of a hex text; a text that is not whole hex pairs is a test bug.
inline std::string unhex(std::string_view h) {
  std::string out(h.size() / 2, '\0');
  std::size_t written = 0;
  if (h.size() % 2 != 0 ||
      sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), h.data(), h.size(), nullptr, &written,
                     nullptr) != 0 ||
      written != out.size()) {
    throw std::invalid_argument("not a hex text: " + std::string(h));
  }
  return out;
}

// Lower-case hex of bytes.
inline std::string hex(std::string_view b) {
  std::string out(b.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(b.data()), b.size());
  out.pop_back();
  return out;
}

}  // namespace Quillnet::Messaging::testing
