// Digests, server key hashes, signed X.509 objects and certificate chains.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Quillnet/Messaging/Crypto/Der.h"
#include "Quillnet/Messaging/Crypto/KeyForms.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "kit/expected.h"

namespace Quillnet::Messaging::Crypto {

std::string sha256Hash(std::string_view bytes);  // 32 bytes
std::string sha512Hash(std::string_view bytes);  // 64 bytes
std::string sha3_256(std::string_view bytes);    // 32 bytes
std::string sha3_384(std::string_view bytes);    // 48 bytes

// The SHA-256 fingerprint of a server's identity certificate (the length is
// not checked by any of its forms).
struct KeyHash {
  std::string unKeyHash;

  // "KeyHash {unKeyHash = \"...\"}", in parentheses from precedence 11.
  std::string showsPrec(int prec = 0) const;
  friend bool operator==(const KeyHash&, const KeyHash&) = default;
};

// An X.509 certificate as OpenSSL reads it, with its exact DER bytes.
class Certificate {
 public:
  static constexpr std::string_view kTypeName = "Certificate";
  // A certificate filling `der`, or OpenSSL's message.
  static kit::Expected<Certificate, std::string> decode(std::string_view der);

  const std::string& der() const noexcept { return der_; }
  X509* x509() const noexcept { return x509_.get(); }

  friend bool operator==(const Certificate& a, const Certificate& b) noexcept { return a.der_ == b.der_; }

 private:
  struct Free {
    void operator()(X509* x) const noexcept;
  };
  std::string der_;
  std::shared_ptr<X509> x509_;
};

// A public key signed with a certificate's key: SEQUENCE {
// SubjectPublicKeyInfo, AlgorithmIdentifier, BIT STRING }, kept as its exact
// DER bytes.
class SignedPubKey {
 public:
  static constexpr std::string_view kTypeName = "PubKey";
  static kit::Expected<SignedPubKey, std::string> decode(std::string_view der);

  const std::string& der() const noexcept { return der_; }
  // The SubjectPublicKeyInfo that was signed, its signature algorithm
  // identifier and its signature bits (views into der()).
  std::string_view signedData() const noexcept { return part(signed_); }
  std::string_view signatureAlgorithm() const noexcept { return part(algorithm_); }
  std::string_view signature() const noexcept { return part(signature_); }
  // The key itself, when it is one of the four algorithms.
  kit::Expected<APublicKey, std::string> publicKey() const { return decodeAPublicKey(signedData()); }

  friend bool operator==(const SignedPubKey& a, const SignedPubKey& b) noexcept { return a.der_ == b.der_; }

 private:
  struct Span {
    std::size_t offset = 0, size = 0;
  };
  std::string_view part(Span s) const noexcept { return std::string_view(der_).substr(s.offset, s.size); }
  std::string der_;
  Span signed_, algorithm_, signature_;
};

// A signed X.509 object of content type T (Certificate or SignedPubKey),
// kept with its exact DER bytes so that it re-encodes unchanged.
template <class T>
struct SignedObject {
  T object;

  static kit::Expected<SignedObject, std::string> decode(std::string_view der) {
    auto v = T::decode(der);
    if (!v) return std::move(v).error();
    return SignedObject{std::move(v).value()};
  }
  const std::string& der() const noexcept { return object.der(); }
  friend bool operator==(const SignedObject&, const SignedObject&) = default;
};

// Certificates in the order received or built: the presented one first,
// then each one's issuer. Never empty when written.
struct CertificateChain {
  std::vector<Certificate> certificates;
  friend bool operator==(const CertificateChain&, const CertificateChain&) = default;
};

// Binary form of a chain: a count byte, then each DER with a 2-byte length.
// An empty chain, or one with too many or too large certificates, is refused.
Encoding::Encoded encodeCertChain(const CertificateChain& c);
// A failing certificate at index i with message e fails with
// "Failed reading: (i,\"e\")".
Parsers::Result<CertificateChain> certChainP(Parsers::Input& in);

// KeyHash: JSON is a string of its text form; the database holds the text
// form (not the raw hash) as a BLOB.
kit::json::Value toJSON(const KeyHash& h);
Decoded<KeyHash> parseKeyHashJSON(const kit::json::Value& v);
std::string toField(const KeyHash& h);
FieldResult<KeyHash> keyHashFromField(const FieldValue& f);

// SignedObject<T>: the database holds its DER as a BLOB.
template <class T>
std::string toField(const SignedObject<T>& s) {
  return s.der();
}
template <class T>
FieldResult<SignedObject<T>> signedObjectFromField(const FieldValue& f) {
  return blobFieldDecoder("SignedObject " + std::string(T::kTypeName), [](std::string_view der) -> Decoded<SignedObject<T>> {
    auto v = SignedObject<T>::decode(der);
    if (!v) return DecodeError(std::move(v).error());
    return std::move(v).value();
  }, f);
}

}  // namespace Quillnet::Messaging::Crypto

namespace Quillnet::Messaging::Encoding {

// One length byte, then the hash.
template <>
struct Codec<Crypto::KeyHash> {
  static void encode(const Crypto::KeyHash& h, Writer& w) { writeBytes(w, h.unKeyHash); }
  static Result<Crypto::KeyHash> parse(Input& in) {
    QN_TRY(bytes, bytesP(in));
    return Crypto::KeyHash{std::string(bytes)};
  }
};

// Two length bytes (big-endian), then the exact DER.
template <class T>
struct Codec<Crypto::SignedObject<T>> {
  static void encode(const Crypto::SignedObject<T>& s, Writer& w) { writeLarge(w, s.der()); }
  static Result<Crypto::SignedObject<T>> parse(Input& in) {
    QN_TRY(der, largeP(in));
    auto v = Crypto::SignedObject<T>::decode(der);
    if (!v) return Parsers::failReading(v.error());
    return std::move(v).value();
  }
};

}  // namespace Quillnet::Messaging::Encoding

namespace Quillnet::Messaging::Encoding::String {

// Base64url of the hash; strDecode is parseAll over strP.
template <>
struct StrCodec<Crypto::KeyHash> {
  static std::string encode(const Crypto::KeyHash& h) { return base64urlEncode(h.unKeyHash); }
  static Result<Crypto::KeyHash> parse(Input& in) {
    QN_TRY(bytes, base64urlP(in));
    return Crypto::KeyHash{std::move(bytes)};
  }
};

}  // namespace Quillnet::Messaging::Encoding::String
