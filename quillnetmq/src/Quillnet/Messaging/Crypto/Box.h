// DH secrets, the crypto box, the secret box and length-prefixed padding.
//
// Both boxes are XSalsa20-Poly1305 in the combined form (16-byte tag, then
// the ciphertext). The 32-byte key K of either box is first turned into
// HSalsa20(K, 16 zero bytes): with an X25519 secret this is what NaCl
// crypto_box does, and the secret box applies the same step to its key.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <kit/expected.h>
#include <kit/json/value.h>
#include <kit/secret.h>

#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/KeyForms.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "Quillnet/Messaging/Crypto/Stream.h"
#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Encoding/String.h"

namespace Quillnet::Messaging::Crypto {

inline constexpr std::size_t cbNonceSize = 24;
inline constexpr std::size_t sbKeySize = 32;
inline constexpr std::size_t cbTagSize = 16;
// The longest message pad accepts: 2^16 - 3.
inline constexpr std::size_t maxMsgLen = 65533;

// A 24-byte box nonce (constructor CryptoBoxNonce, field unCbNonce).
struct CbNonce {
  std::array<std::uint8_t, cbNonceSize> unCbNonce{};

  std::string_view bytes() const noexcept {
    return {reinterpret_cast<const char*>(unCbNonce.data()), unCbNonce.size()};
  }
  friend bool operator==(const CbNonce&, const CbNonce&) = default;
};

// The first 24 bytes of b, zero-filled when b is shorter.
CbNonce cbNonce(std::string_view b) noexcept;
// 24 bytes drawn from the cell.
CbNonce randomCbNonce(RandomCell& cell);

// "CryptoBoxNonce {unCbNonce = \"...\"}", in parentheses from precedence 11.
std::string showCbNonce(const CbNonce& n, int prec = 0);

// A 32-byte secret-box key (constructor SecretBoxKey), wiped when released.
class SbKey {
 public:
  static constexpr std::size_t kSize = sbKeySize;

  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::string_view unSbKey() const noexcept { return {reinterpret_cast<const char*>(bytes_.data()), kSize}; }

  // Constant time.
  friend bool operator==(const SbKey& a, const SbKey& b) noexcept;

 private:
  friend kit::Expected<SbKey, std::string> sbKey(std::string_view b);
  WipedBytes<kSize> bytes_;
};

// b must be exactly 32 bytes, else "SbKey: invalid length".
kit::Expected<SbKey, std::string> sbKey(std::string_view b);
// For bytes that are 32 long by construction; throws std::invalid_argument
// "SbKey: invalid length" otherwise.
SbKey unsafeSbKey(std::string_view b);

// "SecretBoxKey {unSbKey = <scrubbed-bytes>}", in parentheses from precedence 11.
std::string showSbKey(const SbKey& k, int prec = 0);

// A Diffie-Hellman shared secret of X25519 (32 bytes) or X448 (56 bytes),
// wiped when released.
template <Algorithm A>
concept DhAlgorithm = A == Algorithm::X25519 || A == Algorithm::X448;

template <Algorithm A>
  requires DhAlgorithm<A>
class DhSecret {
 public:
  static constexpr Algorithm algorithm = A;
  static constexpr std::size_t kSize = A == Algorithm::X25519 ? 32 : 56;

  explicit DhSecret(std::span<const std::uint8_t, kSize> bytes) noexcept {
    std::copy(bytes.begin(), bytes.end(), bytes_.data());
  }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(bytes_.data()), kSize}; }

  // Constant time.
  friend bool operator==(const DhSecret& a, const DhSecret& b) noexcept {
    return constantTimeEqual(a.view(), b.view());
  }

 private:
  WipedBytes<kSize> bytes_;
};

using DhSecretX25519 = DhSecret<Algorithm::X25519>;
using DhSecretX448 = DhSecret<Algorithm::X448>;

// A DH secret whose algorithm is known only at run time.
struct ADhSecret {
  std::variant<DhSecretX25519, DhSecretX448> secret;

  AlgorithmTag algorithm() const noexcept { return secret.index() == 0 ? SX25519 : SX448; }
  std::string_view view() const noexcept {
    return std::visit([](const auto& s) { return s.view(); }, secret);
  }
};

// The raw output of X25519 / X448 (RFC 7748) on the private scalar and the
// peer's public key. A low-order public key, which gives an all-zero result,
// is refused with CBDecryptError: no box may be keyed by it.
template <Algorithm A>
  requires DhAlgorithm<A>
kit::Expected<DhSecret<A>, CryptoError> dhSharedSecret(const PublicKey<A>& pk, const PrivateKey<A>& sk);

// A copy of the secret's raw bytes (also its database and text forms).
template <Algorithm A>
kit::Secret dhBytes(const DhSecret<A>& s) {
  return kit::Secret(s.view());
}

// 32 bytes are an X25519 secret, 56 an X448 one; otherwise
// "CryptoError_SharedSecretSizeInvalid".
kit::Expected<ADhSecret, std::string> dhSecretFromBytes(std::string_view b);
// The same, then the algorithm check ("bad algorithm"): the reader of a
// database column that holds secrets of one algorithm.
template <Algorithm A>
  requires DhAlgorithm<A>
kit::Expected<DhSecret<A>, std::string> dhSecretFromBytesOf(std::string_view b) {
  auto s = dhSecretFromBytes(b);
  if (!s) return std::move(s).error();
  if (auto* p = std::get_if<DhSecret<A>>(&s->secret)) return *p;
  return std::string(kBadAlgorithm);
}

// Database form: a BLOB of the raw secret bytes. Reading applies the size
// and algorithm checks of dhSecretFromBytesOf; the type's name in failures
// is "DhSecret 'X25519" or "DhSecret 'X448".
template <Algorithm A>
  requires DhAlgorithm<A>
std::string toField(const DhSecret<A>& s) {
  return std::string(s.view());
}
template <Algorithm A>
  requires DhAlgorithm<A>
FieldResult<DhSecret<A>> dhSecretFromField(const FieldValue& f) {
  return blobFieldDecoder("DhSecret '" + std::string(algorithmName(A)), [](std::string_view b) -> Decoded<DhSecret<A>> {
    auto s = dhSecretFromBytesOf<A>(b);
    if (!s) return DecodeError(std::move(s).error());
    return std::move(s).value();
  }, f);
}

// Padding: a 2-byte big-endian length n, the n message bytes, then "#" up to
// paddedLen. Refuses messages longer than maxMsgLen and padded lengths below
// n + 2 (negative ones included) with CryptoLargeMsgError.
kit::Expected<std::string, CryptoError> pad(std::string_view msg, std::int64_t paddedLen);
// The message inside a padded message; CryptoInvalidMsgError when the prefix
// is missing or promises more bytes than follow. The fill is not checked.
kit::Expected<std::string, CryptoError> unPad(std::string_view padded);

namespace detail {
// The boxes over a raw 32-byte key; the typed overloads below call these.
std::pair<WipedBytes<32>, std::string> xSalsa20(const std::uint8_t* key32, const CbNonce& nonce, std::string_view msg);
std::string cryptoBox(const std::uint8_t* key32, const CbNonce& nonce, std::string_view msg);
kit::Expected<std::string, CryptoError> boxPadded(const std::uint8_t* key32, const CbNonce& nonce, std::string_view msg,
                                                  std::int64_t paddedLen);
kit::Expected<std::string, CryptoError> boxOpen(const std::uint8_t* key32, const CbNonce& nonce, std::string_view packet);
kit::Expected<std::string, CryptoError> boxOpenPadded(const std::uint8_t* key32, const CbNonce& nonce,
                                                      std::string_view packet);
}  // namespace detail

// The 32-byte Poly1305 key (the first 32 keystream bytes) and the message
// XORed with the keystream from byte 32 on.
inline std::pair<WipedBytes<32>, std::string> xSalsa20(const SbKey& k, const CbNonce& n, std::string_view msg) {
  return detail::xSalsa20(k.data(), n, msg);
}
// Tag followed by ciphertext, 16 bytes longer than msg.
inline std::string cryptoBox(const SbKey& k, const CbNonce& n, std::string_view msg) {
  return detail::cryptoBox(k.data(), n, msg);
}
inline kit::Expected<std::string, CryptoError> sbEncrypt(const SbKey& k, const CbNonce& n, std::string_view msg,
                                                         std::int64_t paddedLen) {
  return detail::boxPadded(k.data(), n, msg, paddedLen);
}
// CBDecryptError when the packet is shorter than the tag or does not authenticate.
inline kit::Expected<std::string, CryptoError> sbDecryptNoPad_(const SbKey& k, const CbNonce& n,
                                                               std::string_view packet) {
  return detail::boxOpen(k.data(), n, packet);
}
inline kit::Expected<std::string, CryptoError> sbDecrypt(const SbKey& k, const CbNonce& n, std::string_view packet) {
  return detail::boxOpenPadded(k.data(), n, packet);
}

// The crypto box under an X25519 shared secret: byte-identical to NaCl crypto_box.
inline std::pair<WipedBytes<32>, std::string> xSalsa20(const DhSecretX25519& k, const CbNonce& n,
                                                       std::string_view msg) {
  return detail::xSalsa20(k.data(), n, msg);
}
inline std::string cryptoBox(const DhSecretX25519& k, const CbNonce& n, std::string_view msg) {
  return detail::cryptoBox(k.data(), n, msg);
}
inline kit::Expected<std::string, CryptoError> cbEncrypt(const DhSecretX25519& k, const CbNonce& n,
                                                         std::string_view msg, std::int64_t paddedLen) {
  return detail::boxPadded(k.data(), n, msg, paddedLen);
}
inline kit::Expected<std::string, CryptoError> sbDecryptNoPad_(const DhSecretX25519& k, const CbNonce& n,
                                                               std::string_view packet) {
  return detail::boxOpen(k.data(), n, packet);
}
inline kit::Expected<std::string, CryptoError> cbDecrypt(const DhSecretX25519& k, const CbNonce& n,
                                                         std::string_view packet) {
  return detail::boxOpenPadded(k.data(), n, packet);
}

// The box of SHA-512(msg) under the X25519 secret of pk and sk: 80 bytes.
// Fails only as dhSharedSecret does.
kit::Expected<std::string, CryptoError> cbAuthenticate(const PublicKey<Algorithm::X25519>& pk,
                                                       const PrivateKey<Algorithm::X25519>& sk, const CbNonce& n,
                                                       std::string_view msg);

// JSON forms: strings holding the text forms.
kit::json::Value cbNonceToJSON(const CbNonce& n);
Parsers::Decoded<CbNonce> cbNonceFromJSON(const kit::json::Value& v);
kit::json::Value sbKeyToJSON(const SbKey& k);
Parsers::Decoded<SbKey> sbKeyFromJSON(const kit::json::Value& v);

}  // namespace Quillnet::Messaging::Crypto

// Binary form of a nonce: its 24 bytes, no length.
template <>
struct Quillnet::Messaging::Encoding::Codec<Quillnet::Messaging::Crypto::CbNonce> {
  static void encode(const Crypto::CbNonce& v, Writer& w) { w.append(v.bytes()); }
  static Result<Crypto::CbNonce> parse(Input& in);
};

// Text forms: base64url. A nonce token of any decoded size goes through
// cbNonce; a key token must decode to 32 bytes ("SbKey: invalid length").
template <>
struct Quillnet::Messaging::Encoding::String::StrCodec<Quillnet::Messaging::Crypto::CbNonce> {
  static std::string encode(const Crypto::CbNonce& v) { return base64urlEncode(v.bytes()); }
  static Result<Crypto::CbNonce> parse(Input& in);
};
template <>
struct Quillnet::Messaging::Encoding::String::StrCodec<Quillnet::Messaging::Crypto::SbKey> {
  static std::string encode(const Crypto::SbKey& v) { return base64urlEncode(v.unSbKey()); }
  static Result<Crypto::SbKey> parse(Input& in);
};
// A DH secret's text form is base64url of its raw bytes; decoded bytes of
// the wrong size fail with "CryptoError_SharedSecretSizeInvalid".
template <>
struct Quillnet::Messaging::Encoding::String::StrCodec<Quillnet::Messaging::Crypto::ADhSecret> {
  static std::string encode(const Crypto::ADhSecret& v) { return base64urlEncode(v.view()); }
  static Decoded<Crypto::ADhSecret> decode(std::string_view raw);
};
template <Quillnet::Messaging::Crypto::Algorithm A>
struct Quillnet::Messaging::Encoding::String::StrCodec<Quillnet::Messaging::Crypto::DhSecret<A>> {
  static std::string encode(const Crypto::DhSecret<A>& v) { return base64urlEncode(v.view()); }
  static Decoded<Crypto::DhSecret<A>> decode(std::string_view raw) {
    auto s = Crypto::dhSecretFromBytesOf<A>(raw);
    if (!s) return DecodeError(std::move(s).error());
    return std::move(s).value();
  }
};
