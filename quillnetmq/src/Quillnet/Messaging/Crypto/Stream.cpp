#include "Quillnet/Messaging/Crypto/Stream.h"

#include <algorithm>
#include <cstring>

namespace Quillnet::Messaging::Crypto {
namespace {

// libsodium picks its fastest implementations in sodium_init; once per process.
void ensureSodium() noexcept {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

}  // namespace

WipedBytes<32> hsalsa20(const std::uint8_t* key32, const std::uint8_t* in16) noexcept {
  WipedBytes<32> out;
  crypto_core_hsalsa20(out.data(), in16, key32, nullptr);
  return out;
}

XSalsa20::XSalsa20(const std::uint8_t* key32, const std::uint8_t* nonce24) noexcept
    : subkey_(hsalsa20(key32, nonce24)) {
  ensureSodium();
  std::memcpy(iv_.data(), nonce24 + 16, iv_.size());
}

void XSalsa20::xorFromBuffered(const std::uint8_t*& in, std::uint8_t*& out, std::size_t& n) noexcept {
  const std::size_t take = std::min(n, kBlock - used_);
  const std::uint8_t* ks = buffered_.data() + used_;
  for (std::size_t i = 0; i < take; ++i) out[i] = in[i] ^ ks[i];
  used_ += take;
  in += take;
  out += take;
  n -= take;
}

void XSalsa20::xorBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept {
  // The rest of the block the position is inside.
  if (used_ < kBlock) xorFromBuffered(in, out, n);
  if (n == 0) return;
  // Whole blocks straight from libsodium, at the block counter.
  const std::size_t whole = n - n % kBlock;
  if (whole > 0) {
    crypto_stream_salsa20_xor_ic(out, in, whole, iv_.data(), block_, subkey_.data());
    block_ += whole / kBlock;
    in += whole;
    out += whole;
    n -= whole;
  }
  // A partial block: keep its keystream for the next call.
  if (n > 0) {
    std::memset(buffered_.data(), 0, kBlock);
    crypto_stream_salsa20_xor_ic(buffered_.data(), buffered_.data(), kBlock, iv_.data(), block_, subkey_.data());
    ++block_;
    used_ = 0;
    xorFromBuffered(in, out, n);
  }
}

void XSalsa20::keystream(std::uint8_t* out, std::size_t n) noexcept {
  std::memset(out, 0, n);
  xorBytes(out, out, n);
}

Poly1305::Poly1305(const std::uint8_t* key32) noexcept {
  ensureSodium();
  ok_ = crypto_onetimeauth_poly1305_init(&state_, key32) == 0;
}

Poly1305::~Poly1305() { sodium_memzero(&state_, sizeof state_); }

void Poly1305::update(const std::uint8_t* data, std::size_t n) noexcept {
  crypto_onetimeauth_poly1305_update(&state_, data, n);
}

Poly1305Tag Poly1305::tag() const noexcept {
  crypto_onetimeauth_poly1305_state copy = state_;
  Poly1305Tag out{};
  crypto_onetimeauth_poly1305_final(&copy, out.data());
  sodium_memzero(&copy, sizeof copy);
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Quillnet::Messaging::Crypto
