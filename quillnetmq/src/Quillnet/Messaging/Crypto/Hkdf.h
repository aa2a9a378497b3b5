// HKDF-SHA-512 and the secret-box key chains built on it.
//
// A chain turns one shared secret into one (SbKey, CbNonce) pair per
// message: sbcInit makes the two chain keys of a connection, and every
// sbcHkdf step yields the key and nonce of one message and the chain key
// that replaces the one it was given.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include <kit/secret.h>

#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Stream.h"

namespace Quillnet::Messaging::Crypto {

// The longest output HKDF-SHA-512 can give: 255 blocks of 64 bytes.
inline constexpr std::size_t hkdfMaxLength = 255 * 64;

// HKDF (RFC 5869) with SHA-512: extract with salt as the HMAC key (an empty
// salt stays empty), expand with info to `length` bytes. Throws
// std::length_error when length exceeds hkdfMaxLength.
kit::Secret hkdf(std::string_view salt, std::string_view ikm, std::string_view info, std::size_t length);

// A 32-byte chain key, wiped when released; only ever the input of the next step.
class SbChainKey {
 public:
  static constexpr std::size_t kSize = 32;

  explicit SbChainKey(std::string_view bytes32);
  std::string_view bytes() const noexcept { return {reinterpret_cast<const char*>(bytes_.data()), kSize}; }

 private:
  WipedBytes<kSize> bytes_;
};

// The two chain keys of a connection: the halves of one 64-byte HKDF output
// with the info "QuillnetSbChainInit", first half first.
std::pair<SbChainKey, SbChainKey> sbcInit(std::string_view salt, std::string_view secret);
template <Algorithm A>
std::pair<SbChainKey, SbChainKey> sbcInit(std::string_view salt, const DhSecret<A>& secret) {
  return sbcInit(salt, secret.view());
}

// One chain step: HKDF with an empty salt and the info "QuillnetSbChain" to 88
// bytes; bytes 32-63 are the key, 64-87 the nonce, 0-31 the next chain key.
std::pair<std::pair<SbKey, CbNonce>, SbChainKey> sbcHkdf(const SbChainKey& ck);

}  // namespace Quillnet::Messaging::Crypto
