// Asymmetric keys of the four curve algorithms: Ed25519 and Ed448 (signatures),
// X25519 and X448 (Diffie-Hellman).
//
// PublicKey<A> and PrivateKey<A> are typed by their algorithm; the wrappers
// (APublicKey, APublicAuthKey, ...) carry a key together with its algorithm
// when that is only known at run time, and accept only the algorithms of
// their family. pubKey/privKey narrow a run-time key to the kind a field
// needs, with fixed failure texts.
//
// For the DH and box code: PrivateKey<A>::evpKey() is an OpenSSL key holding
// the private (and derived public) key, and makeEvpPublicKey() builds one from
// a public key, so EVP_PKEY_derive can run on X25519/X448 keys directly; raw
// bytes are bytes()/view() on both kinds.
#pragma once

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "Quillnet/Messaging/Crypto/Random.h"
#include "kit/expected.h"

namespace Quillnet::Messaging::Crypto {

enum class Algorithm : std::uint8_t { Ed25519, Ed448, X25519, X448 };

// The run-time name of an algorithm.
using AlgorithmTag = Algorithm;
inline constexpr AlgorithmTag SEd25519 = Algorithm::Ed25519;
inline constexpr AlgorithmTag SEd448 = Algorithm::Ed448;
inline constexpr AlgorithmTag SX25519 = Algorithm::X25519;
inline constexpr AlgorithmTag SX448 = Algorithm::X448;

std::string_view algorithmName(Algorithm a) noexcept;  // "Ed25519"
std::string_view tagText(AlgorithmTag a) noexcept;     // "SEd25519"

constexpr std::size_t publicKeySize(Algorithm a) noexcept {
  switch (a) {
    case Algorithm::Ed25519: return 32;
    case Algorithm::Ed448: return 57;
    case Algorithm::X25519: return 32;
    case Algorithm::X448: return 56;
  }
  return 0;
}
constexpr std::size_t privateKeySize(Algorithm a) noexcept { return publicKeySize(a); }

// Calls f(std::integral_constant<Algorithm, a>{}): turns a run-time
// algorithm into a compile-time one.
template <class F>
decltype(auto) withAlgorithm(Algorithm a, F&& f) {
  switch (a) {
    case Algorithm::Ed25519: return f(std::integral_constant<Algorithm, Algorithm::Ed25519>{});
    case Algorithm::Ed448: return f(std::integral_constant<Algorithm, Algorithm::Ed448>{});
    case Algorithm::X25519: return f(std::integral_constant<Algorithm, Algorithm::X25519>{});
    case Algorithm::X448: break;
  }
  return f(std::integral_constant<Algorithm, Algorithm::X448>{});
}

// Which algorithms a key field accepts.
enum class KeyFamily : std::uint8_t { Any, Auth, Signature, Dh };

constexpr bool inFamily(KeyFamily f, Algorithm a) noexcept {
  switch (f) {
    case KeyFamily::Any: return true;
    case KeyFamily::Auth: return a != Algorithm::X448;
    case KeyFamily::Signature: return a == Algorithm::Ed25519 || a == Algorithm::Ed448;
    case KeyFamily::Dh: return a == Algorithm::X25519 || a == Algorithm::X448;
  }
  return false;
}

// "key does not support auth algorithms" and the like.
std::string_view familyError(KeyFamily f) noexcept;
inline constexpr std::string_view kBadAlgorithm = "bad algorithm";

struct EvpPkeyFree {
  void operator()(EVP_PKEY* k) const noexcept;
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

template <Algorithm A, KeyFamily F = KeyFamily::Any>
concept InFamily = inFamily(F, A);

// A fixed number of plain (not secret) bytes: public keys, signatures.
template <std::size_t N>
class RawBytes {
 public:
  static constexpr std::size_t kSize = N;
  using Bytes = std::array<std::uint8_t, N>;

  explicit RawBytes(const Bytes& bytes) noexcept : bytes_(bytes) {}

  const Bytes& bytes() const noexcept { return bytes_; }
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(bytes_.data()), N}; }

  friend bool operator==(const RawBytes&, const RawBytes&) = default;

 private:
  Bytes bytes_;
};

template <Algorithm A>
class PublicKey : public RawBytes<publicKeySize(A)> {
 public:
  static constexpr Algorithm algorithm = A;
  using typename RawBytes<publicKeySize(A)>::Bytes;

  explicit PublicKey(const Bytes& bytes) noexcept : RawBytes<publicKeySize(A)>(bytes) {}
  explicit PublicKey(std::span<const std::uint8_t, publicKeySize(A)> bytes) noexcept;

  // "PublicKeyEd25519 (PublicKey \"...\")", in parentheses from precedence 11.
  std::string showsPrec(int prec = 0) const;

  friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

namespace detail {
// Raw private key in a wiped buffer, with the OpenSSL key and public key
// derived from it once.
class PrivateKeyData {
 public:
  PrivateKeyData(Algorithm a, const std::uint8_t* raw, std::size_t size);
  ~PrivateKeyData();
  PrivateKeyData(const PrivateKeyData&) = delete;
  PrivateKeyData& operator=(const PrivateKeyData&) = delete;

  std::array<std::uint8_t, 57> raw{};
  std::array<std::uint8_t, 57> pub{};
  EVP_PKEY* pkey = nullptr;
};
}  // namespace detail

template <Algorithm A>
class PrivateKey {
 public:
  static constexpr Algorithm algorithm = A;
  static constexpr std::size_t kSize = privateKeySize(A);

  // Takes the raw private key (copied into a wiped buffer) as it is.
  explicit PrivateKey(std::span<const std::uint8_t, kSize> raw);

  // The raw private key: secret, keep copies in wiped buffers only.
  std::span<const std::uint8_t, kSize> bytes() const noexcept { return std::span<const std::uint8_t, kSize>(d_->raw.data(), kSize); }
  // OpenSSL key holding this private key; owned by the key, do not free.
  EVP_PKEY* evpKey() const noexcept { return d_->pkey; }

  // "PrivateKeyEd25519 (SecretKey <scrubbed-bytes>)"; never shows key bytes.
  std::string showsPrec(int prec = 0) const;

  // Constant-time comparison of the raw keys.
  friend bool operator==(const PrivateKey& a, const PrivateKey& b) noexcept { return a.equals(b); }

 private:
  template <Algorithm B>
  friend PublicKey<B> publicKey(const PrivateKey<B>& k);
  bool equals(const PrivateKey& other) const noexcept;
  std::shared_ptr<const detail::PrivateKeyData> d_;
};

using AnyPublicKey = std::variant<PublicKey<Algorithm::Ed25519>, PublicKey<Algorithm::Ed448>,
                                  PublicKey<Algorithm::X25519>, PublicKey<Algorithm::X448>>;
using AnyPrivateKey = std::variant<PrivateKey<Algorithm::Ed25519>, PrivateKey<Algorithm::Ed448>,
                                   PrivateKey<Algorithm::X25519>, PrivateKey<Algorithm::X448>>;

inline Algorithm algorithmOf(const AnyPublicKey& k) noexcept { return static_cast<Algorithm>(k.index()); }
inline Algorithm algorithmOf(const AnyPrivateKey& k) noexcept { return static_cast<Algorithm>(k.index()); }

// The value typed by the wanted algorithm, or "bad algorithm".
template <Algorithm A>
kit::Expected<PublicKey<A>, std::string> checkAlgorithm(const AnyPublicKey& k) {
  if (auto* p = std::get_if<PublicKey<A>>(&k)) return *p;
  return std::string(kBadAlgorithm);
}
template <Algorithm A>
kit::Expected<PrivateKey<A>, std::string> checkAlgorithm(const AnyPrivateKey& k) {
  if (auto* p = std::get_if<PrivateKey<A>>(&k)) return *p;
  return std::string(kBadAlgorithm);
}

// A key of one of the algorithms of family F, with its algorithm.
template <class Key, KeyFamily F>
class AKey {
 public:
  static constexpr KeyFamily family = F;

  template <class K>
    requires std::is_same_v<K, typename Key::template Of<K::algorithm>> && InFamily<K::algorithm, F>
  AKey(K k) : k_(std::move(k)) {}  // NOLINT: a typed key is a wrapped key

  // Narrows a key of any algorithm; fails with the family's text.
  static kit::Expected<AKey, std::string> from(const typename Key::Any& k) {
    if (!inFamily(F, algorithmOf(k))) return std::string(familyError(F));
    return AKey(k);
  }

  AlgorithmTag algorithm() const noexcept { return algorithmOf(k_); }
  const typename Key::Any& key() const noexcept { return k_; }
  template <Algorithm A>
  const typename Key::template Of<A>* get() const noexcept {
    return std::get_if<typename Key::template Of<A>>(&k_);
  }
  // The same key, as a wrapper of any algorithm.
  AKey<Key, KeyFamily::Any> any() const { return AKey<Key, KeyFamily::Any>::from(k_).value(); }

  // Name, tag and key: "APrivateAuthKey SEd25519 (PrivateKeyEd25519 (...))".
  std::string showsPrec(int prec = 0) const {
    std::string inner = std::visit([](const auto& k) { return k.showsPrec(11); }, k_);
    std::string s = std::string(Key::name(F)) + " " + std::string(tagText(algorithm())) + " " + inner;
    return prec >= 11 ? "(" + s + ")" : s;
  }

  friend bool operator==(const AKey& a, const AKey& b) noexcept { return a.k_ == b.k_; }

 private:
  explicit AKey(const typename Key::Any& k) : k_(k) {}
  typename Key::Any k_;
};

struct PublicKind {
  template <Algorithm A>
  using Of = PublicKey<A>;
  using Any = AnyPublicKey;
  static std::string_view name(KeyFamily f) noexcept;
};
struct PrivateKind {
  template <Algorithm A>
  using Of = PrivateKey<A>;
  using Any = AnyPrivateKey;
  static std::string_view name(KeyFamily f) noexcept;
};

using APublicKey = AKey<PublicKind, KeyFamily::Any>;
using APublicAuthKey = AKey<PublicKind, KeyFamily::Auth>;
using APublicVerifyKey = AKey<PublicKind, KeyFamily::Signature>;
using APublicDhKey = AKey<PublicKind, KeyFamily::Dh>;
using APrivateKey = AKey<PrivateKind, KeyFamily::Any>;
using APrivateAuthKey = AKey<PrivateKind, KeyFamily::Auth>;
using APrivateSignKey = AKey<PrivateKind, KeyFamily::Signature>;

// pubKey<K>(key): the key as kind K (a PublicKey<A> or a public wrapper), or
// "bad algorithm" / the family's text. privKey<K> likewise for private keys.
// A conversion keeps the key as it is.
template <class K>
struct KeyConversion;
template <Algorithm A>
struct KeyConversion<PublicKey<A>> {
  static kit::Expected<PublicKey<A>, std::string> from(const APublicKey& k) { return checkAlgorithm<A>(k.key()); }
};
template <Algorithm A>
struct KeyConversion<PrivateKey<A>> {
  static kit::Expected<PrivateKey<A>, std::string> from(const APrivateKey& k) { return checkAlgorithm<A>(k.key()); }
};
template <class Kind, KeyFamily F>
struct KeyConversion<AKey<Kind, F>> {
  static kit::Expected<AKey<Kind, F>, std::string> from(const AKey<Kind, KeyFamily::Any>& k) {
    return AKey<Kind, F>::from(k.key());
  }
};

template <class K>
kit::Expected<K, std::string> pubKey(const APublicKey& k) {
  return KeyConversion<K>::from(k);
}
template <class K>
kit::Expected<K, std::string> privKey(const APrivateKey& k) {
  return KeyConversion<K>::from(k);
}

// An algorithm tag restricted to a family; AuthAlg names the algorithm of
// new queue-authorisation keys (Ed25519 by default).
template <KeyFamily F>
class AlgorithmOf {
 public:
  constexpr AlgorithmOf() noexcept
    requires InFamily<Algorithm::Ed25519, F>
      : a_(Algorithm::Ed25519) {}
  template <Algorithm A>
    requires InFamily<A, F>
  static constexpr AlgorithmOf of() noexcept {
    return AlgorithmOf(A);
  }
  static kit::Expected<AlgorithmOf, std::string> from(AlgorithmTag a) {
    if (!inFamily(F, a)) return std::string(familyError(F));
    return AlgorithmOf(a);
  }
  constexpr AlgorithmTag tag() const noexcept { return a_; }
  friend constexpr bool operator==(AlgorithmOf, AlgorithmOf) = default;

 private:
  constexpr explicit AlgorithmOf(Algorithm a) noexcept : a_(a) {}
  Algorithm a_;
};
using AuthAlg = AlgorithmOf<KeyFamily::Auth>;
using SignatureAlg = AlgorithmOf<KeyFamily::Signature>;

// Key pairs: public half first; the public half is publicKey of the private.
template <Algorithm A>
using KeyPair = std::pair<PublicKey<A>, PrivateKey<A>>;
using AAuthKeyPair = std::pair<APublicAuthKey, APrivateAuthKey>;
using ASignatureKeyPair = std::pair<APublicVerifyKey, APrivateSignKey>;

// The public key of a private key (derived once, when the key was made).
template <Algorithm A>
PublicKey<A> publicKey(const PrivateKey<A>& k) {
  return PublicKey<A>(std::span<const std::uint8_t, PublicKey<A>::kSize>(k.d_->pub.data(), PublicKey<A>::kSize));
}
template <KeyFamily F>
AKey<PublicKind, F> publicKey(const AKey<PrivateKind, F>& k) {
  return std::visit([](const auto& p) { return AKey<PublicKind, F>::from(AnyPublicKey(publicKey(p))).value(); }, k.key());
}

// The raw public key bytes, nothing added.
template <Algorithm A>
std::string pubKeyBytes(const PublicKey<A>& k) {
  return std::string(k.view());
}

// An OpenSSL key for a public key.
template <Algorithm A>
EvpPkeyPtr makeEvpPublicKey(const PublicKey<A>& k);

ASignatureKeyPair signatureKeyPair(const APrivateSignKey& k);

// A new private key drawn from g (X25519 keys clamped) and the advanced generator.
std::pair<APrivateKey, ChaChaDRG> generatePrivateKey_(AlgorithmTag a, const ChaChaDRG& g);

template <Algorithm A>
KeyPair<A> generateKeyPair(RandomCell& cell);
AAuthKeyPair generateAuthKeyPair(AuthAlg a, RandomCell& cell);
ASignatureKeyPair generateSignatureKeyPair(SignatureAlg a, RandomCell& cell);

}  // namespace Quillnet::Messaging::Crypto
