// Ed25519 and Ed448 signatures (RFC 8032, pure schemes, empty Ed448 context).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Quillnet/Messaging/Crypto/Keys.h"
#include "kit/expected.h"

namespace Quillnet::Messaging::Crypto {

constexpr std::size_t signatureSize(Algorithm a) noexcept { return a == Algorithm::Ed448 ? 114 : 64; }

inline constexpr std::string_view kBadSignatureSize = "bad signature size";

template <Algorithm A>
  requires InFamily<A, KeyFamily::Signature>
class Signature : public RawBytes<signatureSize(A)> {
 public:
  static constexpr Algorithm algorithm = A;
  using typename RawBytes<signatureSize(A)>::Bytes;

  explicit Signature(const Bytes& bytes) noexcept : RawBytes<signatureSize(A)>(bytes) {}

  // A signature of this algorithm from raw bytes, or "bad signature size".
  static kit::Expected<Signature, std::string> decode(std::string_view raw);

  friend bool operator==(const Signature&, const Signature&) = default;
};

// A signature with its algorithm.
class ASignature {
 public:
  using Any = std::variant<Signature<Algorithm::Ed25519>, Signature<Algorithm::Ed448>>;

  template <Algorithm A>
  ASignature(Signature<A> s) : s_(std::move(s)) {}  // NOLINT: a typed signature is a wrapped one

  // The algorithm is told by the length: 64 bytes Ed25519, 114 bytes Ed448,
  // otherwise "bad signature size". The bytes are not checked further.
  static kit::Expected<ASignature, std::string> decode(std::string_view raw);

  AlgorithmTag algorithm() const noexcept { return s_.index() == 0 ? SEd25519 : SEd448; }
  const Any& signature() const noexcept { return s_; }
  std::string_view view() const noexcept {
    return std::visit([](const auto& s) { return s.view(); }, s_);
  }

  friend bool operator==(const ASignature&, const ASignature&) = default;

 private:
  Any s_;
};

// The raw signature bytes (64 or 114).
template <Algorithm A>
std::string signatureToBytes(const Signature<A>& s) {
  return std::string(s.view());
}
inline std::string signatureToBytes(const ASignature& s) { return std::string(s.view()); }

// Text form: standard base64 with padding; the empty string when absent.
std::string serializeSignature(std::string_view raw);
template <Algorithm A>
std::string serializeSignature(const Signature<A>& s) {
  return serializeSignature(s.view());
}
inline std::string serializeSignature(const ASignature& s) { return serializeSignature(s.view()); }
template <class S>
std::string serializeSignature(const std::optional<S>& s) {
  return s ? serializeSignature(*s) : std::string();
}

// decodeSignature<S>: S is Signature<A>, ASignature or an optional of either
// (absent for empty input).
template <class S>
struct SignatureDecoder {
  static kit::Expected<S, std::string> decode(std::string_view raw) { return S::decode(raw); }
};
template <class S>
struct SignatureDecoder<std::optional<S>> {
  static kit::Expected<std::optional<S>, std::string> decode(std::string_view raw) {
    if (raw.empty()) return std::optional<S>();
    auto s = S::decode(raw);
    if (!s) return std::move(s).error();
    return std::optional<S>(std::move(s).value());
  }
};
template <class S>
kit::Expected<S, std::string> decodeSignature(std::string_view raw) {
  return SignatureDecoder<S>::decode(raw);
}

template <Algorithm A>
  requires InFamily<A, KeyFamily::Signature>
Signature<A> sign_(const PrivateKey<A>& k, std::string_view msg);
ASignature signWithKey(const APrivateSignKey& k, std::string_view msg);

// False for an invalid signature or a malformed key; never an error.
template <Algorithm A>
  requires InFamily<A, KeyFamily::Signature>
bool verify_(const PublicKey<A>& k, const Signature<A>& s, std::string_view msg);
// False when the algorithms differ.
bool verify(const APublicVerifyKey& k, const ASignature& s, std::string_view msg);

}  // namespace Quillnet::Messaging::Crypto
