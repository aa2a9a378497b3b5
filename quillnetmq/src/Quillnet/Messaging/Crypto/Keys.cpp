#include "Quillnet/Messaging/Crypto/Keys.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cstring>
#include <new>

#include "Quillnet/Messaging/Crypto/Error.h"

namespace Quillnet::Messaging::Crypto {

namespace {

int evpType(Algorithm a) {
  switch (a) {
    case Algorithm::Ed25519: return EVP_PKEY_ED25519;
    case Algorithm::Ed448: return EVP_PKEY_ED448;
    case Algorithm::X25519: return EVP_PKEY_X25519;
    case Algorithm::X448: return EVP_PKEY_X448;
  }
  return EVP_PKEY_NONE;
}

// Wraps a typed text as an argument: in parentheses from precedence 11.
std::string atPrec(int prec, std::string s) { return prec >= 11 ? "(" + s + ")" : s; }

}  // namespace

std::string_view algorithmName(Algorithm a) noexcept {
  constexpr std::string_view names[] = {"Ed25519", "Ed448", "X25519", "X448"};
  return names[static_cast<std::size_t>(a)];
}

std::string_view tagText(AlgorithmTag a) noexcept {
  constexpr std::string_view names[] = {"SEd25519", "SEd448", "SX25519", "SX448"};
  return names[static_cast<std::size_t>(a)];
}

std::string_view familyError(KeyFamily f) noexcept {
  switch (f) {
    case KeyFamily::Any: return "";
    case KeyFamily::Auth: return "key does not support auth algorithms";
    case KeyFamily::Signature: return "key does not support signature algorithms";
    case KeyFamily::Dh: return "key does not support DH algorithms";
  }
  return "";
}

std::string_view PublicKind::name(KeyFamily f) noexcept {
  constexpr std::string_view names[] = {"APublicKey", "APublicAuthKey", "APublicVerifyKey", "APublicDhKey"};
  return names[static_cast<std::size_t>(f)];
}

std::string_view PrivateKind::name(KeyFamily f) noexcept {
  constexpr std::string_view names[] = {"APrivateKey", "APrivateAuthKey", "APrivateSignKey", "APrivateDhKey"};
  return names[static_cast<std::size_t>(f)];
}

void EvpPkeyFree::operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }

detail::PrivateKeyData::PrivateKeyData(Algorithm a, const std::uint8_t* bytes, std::size_t size) {
  std::memcpy(raw.data(), bytes, size);
  // OpenSSL derives the public key here (and clamps X25519/X448 scalars when
  // it uses them); a raw key of the right size is always accepted.
  pkey = EVP_PKEY_new_raw_private_key(evpType(a), nullptr, raw.data(), size);
  std::size_t pubLen = publicKeySize(a);
  if (pkey == nullptr || EVP_PKEY_get_raw_public_key(pkey, pub.data(), &pubLen) != 1) {
    sodium_memzero(raw.data(), raw.size());
    EVP_PKEY_free(pkey);
    throw std::bad_alloc();
  }
}

detail::PrivateKeyData::~PrivateKeyData() {
  sodium_memzero(raw.data(), raw.size());
  EVP_PKEY_free(pkey);
}

namespace {
template <std::size_t N>
std::array<std::uint8_t, N> toArray(std::span<const std::uint8_t, N> bytes) noexcept {
  std::array<std::uint8_t, N> a;
  std::memcpy(a.data(), bytes.data(), N);
  return a;
}
}  // namespace

template <Algorithm A>
PublicKey<A>::PublicKey(std::span<const std::uint8_t, publicKeySize(A)> bytes) noexcept
    : RawBytes<publicKeySize(A)>(toArray(bytes)) {}

template <Algorithm A>
std::string PublicKey<A>::showsPrec(int prec) const {
  return atPrec(prec, "PublicKey" + std::string(algorithmName(A)) + " (PublicKey " + quotedByteStringLiteral(this->view()) + ")");
}

template <Algorithm A>
PrivateKey<A>::PrivateKey(std::span<const std::uint8_t, kSize> raw)
    : d_(std::make_shared<const detail::PrivateKeyData>(A, raw.data(), kSize)) {}

template <Algorithm A>
std::string PrivateKey<A>::showsPrec(int prec) const {
  return atPrec(prec, "PrivateKey" + std::string(algorithmName(A)) + " (SecretKey <scrubbed-bytes>)");
}

template <Algorithm A>
bool PrivateKey<A>::equals(const PrivateKey& other) const noexcept {
  return d_ == other.d_ || sodium_memcmp(d_->raw.data(), other.d_->raw.data(), kSize) == 0;
}

template <Algorithm A>
EvpPkeyPtr makeEvpPublicKey(const PublicKey<A>& k) {
  EvpPkeyPtr p(EVP_PKEY_new_raw_public_key(evpType(A), nullptr, k.bytes().data(), PublicKey<A>::kSize));
  if (!p) throw std::bad_alloc();
  return p;
}

#define QN_KEY_INSTANCES(A)                                        \
  template class PublicKey<A>;                                     \
  template class PrivateKey<A>;                                    \
  template EvpPkeyPtr makeEvpPublicKey<A>(const PublicKey<A>&);
QN_KEY_INSTANCES(Algorithm::Ed25519)
QN_KEY_INSTANCES(Algorithm::Ed448)
QN_KEY_INSTANCES(Algorithm::X25519)
QN_KEY_INSTANCES(Algorithm::X448)
#undef QN_KEY_INSTANCES

ASignatureKeyPair signatureKeyPair(const APrivateSignKey& k) { return {publicKey(k), k}; }

namespace {

// The drawn bytes as a private key; X25519 scalars are clamped. Wipes `raw`.
template <Algorithm A>
PrivateKey<A> fromDrawn(std::array<std::uint8_t, privateKeySize(A)>& raw) {
  if constexpr (A == Algorithm::X25519) {
    raw[0] &= 0xF8;
    raw[31] &= 0x7F;
    raw[31] |= 0x40;
  }
  PrivateKey<A> key{std::span<const std::uint8_t, privateKeySize(A)>(raw)};
  sodium_memzero(raw.data(), raw.size());
  return key;
}

// Only the draw holds the cell's lock; OpenSSL derives the public key when
// the key is made, outside it.
template <Algorithm A>
PrivateKey<A> drawPrivate(RandomCell& cell) {
  std::array<std::uint8_t, privateKeySize(A)> raw;
  cell.draw(raw);
  return fromDrawn<A>(raw);
}

APrivateKey drawAny(AlgorithmTag a, RandomCell& cell) {
  return withAlgorithm(a, [&](auto alg) { return APrivateKey(drawPrivate<alg.value>(cell)); });
}

}  // namespace

std::pair<APrivateKey, ChaChaDRG> generatePrivateKey_(AlgorithmTag a, const ChaChaDRG& g) {
  return withAlgorithm(a, [&](auto alg) {
    std::array<std::uint8_t, privateKeySize(alg.value)> raw;
    ChaChaDRG next = g.generate(raw);
    return std::pair<APrivateKey, ChaChaDRG>(APrivateKey(fromDrawn<alg.value>(raw)), next);
  });
}

template <Algorithm A>
KeyPair<A> generateKeyPair(RandomCell& cell) {
  PrivateKey<A> k = drawPrivate<A>(cell);
  return {publicKey(k), k};
}
template KeyPair<Algorithm::Ed25519> generateKeyPair<Algorithm::Ed25519>(RandomCell&);
template KeyPair<Algorithm::Ed448> generateKeyPair<Algorithm::Ed448>(RandomCell&);
template KeyPair<Algorithm::X25519> generateKeyPair<Algorithm::X25519>(RandomCell&);
template KeyPair<Algorithm::X448> generateKeyPair<Algorithm::X448>(RandomCell&);

AAuthKeyPair generateAuthKeyPair(AuthAlg a, RandomCell& cell) {
  APrivateAuthKey k = APrivateAuthKey::from(drawAny(a.tag(), cell).key()).value();
  return {publicKey(k), k};
}

ASignatureKeyPair generateSignatureKeyPair(SignatureAlg a, RandomCell& cell) {
  APrivateSignKey k = APrivateSignKey::from(drawAny(a.tag(), cell).key()).value();
  return {publicKey(k), k};
}

}  // namespace Quillnet::Messaging::Crypto
