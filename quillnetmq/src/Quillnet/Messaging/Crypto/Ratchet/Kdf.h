// The key derivations of the double ratchet, all over HKDF-SHA-512:
// - hkdf3: 96 bytes of HKDF output cut into three 32-byte values;
// - rootKdf: mixes a DH output (and, with post-quantum encryption, a KEM
//   shared key appended to it) into the root key: new root key, chain key
//   and next header key;
// - chainStepKdf: advances a chain key by one message: next chain key,
//   message key, message IV and header IV.
// Keys are held in wiped buffers; none of these functions fails except the
// DH inside rootKdf, which refuses a low-order peer key.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include <kit/expected.h>
#include <kit/secret.h>

#include "Quillnet/Messaging/Crypto/AesGcm.h"
#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/Keys.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

// A root or chain key: 32 bytes as derived. Its stored form reads under the
// type name "Key", like the header keys, so it shares their type.
using RatchetKey = Key;

inline constexpr std::string_view kRootInfo = "QuillnetRootRatchet";
inline constexpr std::string_view kChainInfo = "QuillnetChainRatchet";
inline constexpr std::string_view kX3dhInfo = "QuillnetX3DH";

// HKDF-SHA-512 of (salt, ikm, info) to 96 bytes, as bytes 0-31, 32-63, 64-95.
std::array<kit::Secret, 3> hkdf3(std::string_view salt, std::string_view ikm, std::string_view info);

struct ChainStep {
  RatchetKey nextChainKey;
  Key messageKey;
  IV messageIV;
  IV headerIV;
};

// hkdf3 with an empty salt, the chain key as input and "QuillnetChainRatchet";
// the third value's first 16 bytes are the message IV, its last 16 the header IV.
ChainStep chainStepKdf(const RatchetKey& ck);

struct RootStep {
  RatchetKey rootKey;
  RatchetKey chainKey;
  Key nextHeaderKey;
};

// hkdf3 with the root key as salt, the DH output (followed by the KEM
// secret bytes when given) as input and "QuillnetRootRatchet".
RootStep rootKdfBytes(const RatchetKey& rk, std::string_view dh, std::optional<std::string_view> kemSecret);

// The DH of the peer's public key and the own private key, then rootKdfBytes.
// Fails only when the peer's key is of low order (CBDecryptError).
template <Algorithm A>
  requires DhAlgorithm<A>
kit::Expected<RootStep, CryptoError> rootKdf(const RatchetKey& rk, const PublicKey<A>& peer, const PrivateKey<A>& own,
                                             std::optional<std::string_view> kemSecret) {
  auto dh = dhSharedSecret(peer, own);
  if (!dh) return dh.error();
  return rootKdfBytes(rk, dh->view(), kemSecret);
}

}  // namespace Quillnet::Messaging::Crypto::Ratchet
