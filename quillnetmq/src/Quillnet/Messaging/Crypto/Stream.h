// Stream cipher building blocks of the boxes, over libsodium: HSalsa20, an
// XSalsa20 keystream that continues across calls of any size, incremental
// Poly1305 and constant-time tag comparison. Key material held here is wiped
// when its holder is destroyed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <sodium.h>

namespace Quillnet::Messaging::Crypto {

using Poly1305Tag = std::array<std::uint8_t, crypto_onetimeauth_poly1305_BYTES>;

// Bytes of a fixed size that are wiped when released.
template <std::size_t N>
class WipedBytes {
 public:
  WipedBytes() noexcept : bytes_{} {}
  WipedBytes(const WipedBytes&) = default;
  WipedBytes& operator=(const WipedBytes&) = default;
  ~WipedBytes() { sodium_memzero(bytes_.data(), N); }

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  static constexpr std::size_t size() noexcept { return N; }

 private:
  std::array<std::uint8_t, N> bytes_;
};

// HSalsa20 of a 32-byte key and a 16-byte input: a 32-byte derived key.
WipedBytes<32> hsalsa20(const std::uint8_t* key32, const std::uint8_t* in16) noexcept;

// The XSalsa20 (20 rounds) keystream of a key and a 24-byte nonce. The
// position may stop inside a 64-byte block: the rest of that block is kept,
// so consecutive calls continue the keystream exactly, whatever their sizes.
class XSalsa20 {
 public:
  static constexpr std::size_t kBlock = 64;

  XSalsa20(const std::uint8_t* key32, const std::uint8_t* nonce24) noexcept;

  // out = in XOR the next n keystream bytes; `out` may equal `in`.
  void xorBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept;
  // The next n keystream bytes.
  void keystream(std::uint8_t* out, std::size_t n) noexcept;

 private:
  void xorFromBuffered(const std::uint8_t*& in, std::uint8_t*& out, std::size_t& n) noexcept;

  WipedBytes<32> subkey_;             // HSalsa20(key, nonce[0..16])
  std::array<std::uint8_t, 8> iv_{};  // nonce[16..24]
  std::uint64_t block_ = 0;           // next block to generate
  WipedBytes<kBlock> buffered_;       // keystream block the position is inside
  std::size_t used_ = kBlock;         // bytes of buffered_ already consumed
};

// Incremental Poly1305; partial 16-byte blocks are buffered by libsodium.
class Poly1305 {
 public:
  // Fails (false from ok()) only when libsodium refuses the key.
  explicit Poly1305(const std::uint8_t* key32) noexcept;
  Poly1305(const Poly1305&) = default;
  Poly1305& operator=(const Poly1305&) = default;
  ~Poly1305();

  bool ok() const noexcept { return ok_; }
  void update(const std::uint8_t* data, std::size_t n) noexcept;
  // The tag of everything fed so far; the state itself is left as it is.
  Poly1305Tag tag() const noexcept;

 private:
  crypto_onetimeauth_poly1305_state state_;
  bool ok_ = false;
};

// Constant-time equality; inputs of different lengths are unequal.
bool constantTimeEqual(std::string_view a, std::string_view b) noexcept;

// A tag as a byte string view.
inline std::string_view asBytes(const Poly1305Tag& tag) noexcept {
  return {reinterpret_cast<const char*>(tag.data()), tag.size()};
}

}  // namespace Quillnet::Messaging::Crypto
