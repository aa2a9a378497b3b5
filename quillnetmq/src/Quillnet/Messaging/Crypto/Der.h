// DER: a small strict reader and writer, and the DER forms of keys
// (SubjectPublicKeyInfo and PKCS #8 with the algorithm identifiers of the
// four curve algorithms, parameters absent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Quillnet/Messaging/Crypto/Keys.h"
#include "kit/expected.h"

namespace Quillnet::Messaging::Crypto {

namespace Der {

// Universal tags used here.
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kSequence = 0x30;

// One value: its identifier octets, its content and all of its bytes.
struct Tlv {
  std::uint8_t cls = 0;  // 0 universal, 1 application, 2 context, 3 private
  bool constructed = false;
  std::uint32_t tag = 0;
  std::string_view content;
  std::string_view whole;

  // The first identifier octet for low tag numbers (0x30 for SEQUENCE).
  bool is(std::uint8_t identifier) const noexcept {
    return tag < 31 && ((cls << 6) | (constructed ? 0x20 : 0) | tag) == identifier;
  }
};

// Reads one value from the front of `in` and advances it. Definite lengths
// in their shortest form only.
kit::Expected<Tlv, std::string> read(std::string_view& in);

// Checks that `in` is a complete stream of DER values, looking into
// constructed ones.
kit::Expected<void, std::string> validate(std::string_view in);

// Identifier octet and length of a value with `length` content bytes.
void appendHeader(std::string& out, std::uint8_t identifier, std::size_t length);
constexpr std::size_t headerSize(std::size_t length) noexcept {
  std::size_t n = 2;
  if (length >= 0x80)
    for (std::size_t l = length; l > 0; l >>= 8) ++n;
  return n;
}

}  // namespace Der

// An X.509 public key as read: one of the four algorithms and its raw key,
// or another algorithm (RSA, EC, ...) that the system does not use. Views
// refer to the decoded input.
struct X509PubKey {
  std::optional<Algorithm> algorithm;
  std::string_view raw;
};
struct X509PrivKey {
  std::optional<Algorithm> algorithm;
  std::string_view raw;  // secret; part of the caller's input
};

// A key value and the DER values that follow it.
template <class Key>
struct DecodedKey {
  Key key;
  std::string_view rest;
};

// The X.509 value of a public key.
X509PubKey publicToX509(const APublicKey& k);

// Public DER form (44, 69, 44 or 68 bytes).
std::string encodePubKeyDer(const APublicKey& k);
template <Algorithm A>
std::string encodePubKeyDer(const PublicKey<A>& k) {
  return encodePubKeyDer(APublicKey(k));
}
// Private DER form (48, 73, 48 or 72 bytes).
std::string encodePrivKey(const APrivateKey& k);
template <Algorithm A>
std::string encodePrivKey(const PrivateKey<A>& k) {
  return encodePrivKey(APrivateKey(k));
}
// The same forms appended to `out` (binary forms write a length byte first).
void appendPubKeyDer(std::string& out, const APublicKey& k);
void appendPrivKeyDer(std::string& out, const APrivateKey& k);
std::size_t pubKeyDerSize(Algorithm a) noexcept;
std::size_t privKeyDerSize(Algorithm a) noexcept;

// Decodes a SubjectPublicKeyInfo / PKCS #8 key at the front of a DER stream.
kit::Expected<DecodedKey<X509PubKey>, std::string> decodePubKeyX509(std::string_view der);
kit::Expected<DecodedKey<X509PrivKey>, std::string> decodePrivKeyX509(std::string_view der);

// "more than one key" when values follow the key, "unknown key algorithm"
// for algorithms other than the four.
kit::Expected<APublicKey, std::string> x509ToPublic(const DecodedKey<X509PubKey>& k);
kit::Expected<APrivateKey, std::string> x509ToPrivate(const DecodedKey<X509PrivKey>& k);

kit::Expected<APublicKey, std::string> decodeAPublicKey(std::string_view der);
kit::Expected<APrivateKey, std::string> decodeAPrivateKey(std::string_view der);

// A key of kind K (PublicKey<A> or a public wrapper) from its DER form.
template <class K>
kit::Expected<K, std::string> decodePubKey(std::string_view der) {
  auto k = decodeAPublicKey(der);
  if (!k) return std::move(k).error();
  return pubKey<K>(*k);
}
template <class K>
kit::Expected<K, std::string> decodePrivKey(std::string_view der) {
  auto k = decodeAPrivateKey(der);
  if (!k) return std::move(k).error();
  return privKey<K>(*k);
}

}  // namespace Quillnet::Messaging::Crypto
