#include "Quillnet/Messaging/Crypto/Box.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <sodium.h>

namespace Quillnet::Messaging::Crypto {

static_assert(crypto_secretbox_KEYBYTES == sbKeySize && crypto_secretbox_NONCEBYTES == cbNonceSize &&
              crypto_secretbox_MACBYTES == cbTagSize);
static_assert(crypto_core_hsalsa20_OUTPUTBYTES == 32 && crypto_core_hsalsa20_INPUTBYTES == 16);

namespace {

constexpr std::uint8_t kFill = '#';
constexpr const char* kSbKeyLength = "SbKey: invalid length";

// The box key of both boxes: HSalsa20(K, 16 zero bytes).
WipedBytes<32> boxKey(const std::uint8_t* key32) noexcept {
  static constexpr std::uint8_t zero16[16] = {};
  WipedBytes<32> k1;
  crypto_core_hsalsa20(k1.data(), zero16, key32, nullptr);
  return k1;
}

unsigned char* u8(std::string& s) noexcept { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* u8(std::string_view s) noexcept { return reinterpret_cast<const unsigned char*>(s.data()); }

// Writes the padded form of msg into out[0, paddedLen); the caller checked the sizes.
void writePadded(char* out, std::string_view msg, std::size_t paddedLen) noexcept {
  out[0] = static_cast<char>(msg.size() >> 8);
  out[1] = static_cast<char>(msg.size() & 0xFF);
  if (!msg.empty()) std::memcpy(out + 2, msg.data(), msg.size());
  std::memset(out + 2 + msg.size(), kFill, paddedLen - msg.size() - 2);
}

// A negative padded length (a caller's arithmetic gone below zero) is too
// small like any other, never a huge unsigned size.
bool padFits(std::string_view msg, std::int64_t paddedLen) noexcept {
  return msg.size() <= maxMsgLen && paddedLen >= static_cast<std::int64_t>(msg.size() + 2);
}

// The message length a padded message declares, if its bytes are all there.
std::optional<std::size_t> paddedMsgLen(std::string_view padded) noexcept {
  if (padded.size() < 2) return std::nullopt;
  const std::size_t n = (std::size_t{u8(padded)[0]} << 8) | u8(padded)[1];
  if (padded.size() - 2 < n) return std::nullopt;
  return n;
}

}  // namespace

CbNonce cbNonce(std::string_view b) noexcept {
  CbNonce n;
  if (!b.empty()) std::memcpy(n.unCbNonce.data(), b.data(), std::min(b.size(), cbNonceSize));
  return n;
}

CbNonce randomCbNonce(RandomCell& cell) {
  CbNonce n;
  cell.draw(n.unCbNonce);
  return n;
}

std::string showCbNonce(const CbNonce& n, int prec) {
  std::string s = "CryptoBoxNonce {unCbNonce = " + quotedByteStringLiteral(n.bytes()) + "}";
  return prec >= 11 ? "(" + s + ")" : s;
}

bool operator==(const SbKey& a, const SbKey& b) noexcept {
  return sodium_memcmp(a.data(), b.data(), SbKey::kSize) == 0;
}

kit::Expected<SbKey, std::string> sbKey(std::string_view b) {
  if (b.size() != SbKey::kSize) return std::string(kSbKeyLength);
  SbKey k;
  std::memcpy(k.bytes_.data(), b.data(), SbKey::kSize);
  return k;
}

SbKey unsafeSbKey(std::string_view b) {
  auto k = sbKey(b);
  if (!k) throw std::invalid_argument(kSbKeyLength);
  return std::move(*k);
}

std::string showSbKey(const SbKey&, int prec) {
  std::string s = "SecretBoxKey {unSbKey = <scrubbed-bytes>}";
  return prec >= 11 ? "(" + s + ")" : s;
}

template <Algorithm A>
  requires DhAlgorithm<A>
kit::Expected<DhSecret<A>, CryptoError> dhSharedSecret(const PublicKey<A>& pk, const PrivateKey<A>& sk) {
  constexpr std::size_t n = DhSecret<A>::kSize;
  const EvpPkeyPtr peer = makeEvpPublicKey(pk);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, sk.evpKey(), nullptr);
  WipedBytes<n> out;
  std::size_t len = n;
  // OpenSSL refuses the all-zero output of a low-order point; the zero check
  // keeps that guarantee whatever the provider does.
  const bool ok = peer && ctx != nullptr && EVP_PKEY_derive_init(ctx) == 1 &&
                  EVP_PKEY_derive_set_peer(ctx, peer.get()) == 1 && EVP_PKEY_derive(ctx, out.data(), &len) == 1 &&
                  len == n && sodium_is_zero(out.data(), n) == 0;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    ERR_clear_error();
    return CryptoError::CBDecryptError();
  }
  return DhSecret<A>(std::span<const std::uint8_t, n>(out.data(), n));
}

template kit::Expected<DhSecretX25519, CryptoError> dhSharedSecret(const PublicKey<Algorithm::X25519>&,
                                                                   const PrivateKey<Algorithm::X25519>&);
template kit::Expected<DhSecretX448, CryptoError> dhSharedSecret(const PublicKey<Algorithm::X448>&,
                                                                 const PrivateKey<Algorithm::X448>&);

kit::Expected<ADhSecret, std::string> dhSecretFromBytes(std::string_view b) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(b.data());
  if (b.size() == DhSecretX25519::kSize)
    return ADhSecret{DhSecretX25519(std::span<const std::uint8_t, DhSecretX25519::kSize>(p, b.size()))};
  if (b.size() == DhSecretX448::kSize)
    return ADhSecret{DhSecretX448(std::span<const std::uint8_t, DhSecretX448::kSize>(p, b.size()))};
  return std::string(primitiveErrorName(PrimitiveError::SharedSecretSizeInvalid));
}

kit::Expected<std::string, CryptoError> cbAuthenticate(const PublicKey<Algorithm::X25519>& pk,
                                                       const PrivateKey<Algorithm::X25519>& sk, const CbNonce& n,
                                                       std::string_view msg) {
  auto s = dhSharedSecret(pk, sk);
  if (!s) return s.error();
  std::array<std::uint8_t, crypto_hash_sha512_BYTES> digest{};
  crypto_hash_sha512(digest.data(), u8(msg), msg.size());
  return cryptoBox(*s, n, std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

kit::json::Value cbNonceToJSON(const CbNonce& n) { return kit::json::Value(Encoding::String::strEncode(n)); }
Parsers::Decoded<CbNonce> cbNonceFromJSON(const kit::json::Value& v) {
  return Encoding::String::strParseJSON<CbNonce>("CbNonce", v);
}
kit::json::Value sbKeyToJSON(const SbKey& k) { return kit::json::Value(Encoding::String::strEncode(k)); }
Parsers::Decoded<SbKey> sbKeyFromJSON(const kit::json::Value& v) {
  return Encoding::String::strParseJSON<SbKey>("SbKey", v);
}

kit::Expected<std::string, CryptoError> pad(std::string_view msg, std::int64_t paddedLen) {
  if (!padFits(msg, paddedLen)) return CryptoError::CryptoLargeMsgError();
  const auto len = static_cast<std::size_t>(paddedLen);
  std::string out(len, '\0');
  writePadded(out.data(), msg, len);
  return out;
}

kit::Expected<std::string, CryptoError> unPad(std::string_view padded) {
  const auto n = paddedMsgLen(padded);
  if (!n) return CryptoError::CryptoInvalidMsgError();
  return std::string(padded.substr(2, *n));
}

namespace detail {

std::pair<WipedBytes<32>, std::string> xSalsa20(const std::uint8_t* key32, const CbNonce& nonce,
                                                std::string_view msg) {
  const WipedBytes<32> k1 = boxKey(key32);
  // 32 zero bytes in front yield the Poly1305 key; the message follows them in the keystream.
  std::string buf(32 + msg.size(), '\0');
  if (!msg.empty()) std::memcpy(buf.data() + 32, msg.data(), msg.size());
  crypto_stream_xsalsa20_xor(u8(buf), u8(buf), buf.size(), nonce.unCbNonce.data(), k1.data());
  WipedBytes<32> polyKey;
  std::memcpy(polyKey.data(), buf.data(), 32);
  sodium_memzero(buf.data(), 32);
  return {polyKey, buf.substr(32)};
}

std::string cryptoBox(const std::uint8_t* key32, const CbNonce& nonce, std::string_view msg) {
  const WipedBytes<32> k1 = boxKey(key32);
  std::string out(cbTagSize + msg.size(), '\0');
  crypto_secretbox_easy(u8(out), u8(msg), msg.size(), nonce.unCbNonce.data(), k1.data());
  return out;
}

kit::Expected<std::string, CryptoError> boxPadded(const std::uint8_t* key32, const CbNonce& nonce,
                                                  std::string_view msg, std::int64_t paddedLen) {
  if (!padFits(msg, paddedLen)) return CryptoError::CryptoLargeMsgError();
  const auto len = static_cast<std::size_t>(paddedLen);
  const WipedBytes<32> k1 = boxKey(key32);
  // Pad straight into the ciphertext position and encrypt in place.
  std::string out(cbTagSize + len, '\0');
  writePadded(out.data() + cbTagSize, msg, len);
  crypto_secretbox_easy(u8(out), u8(out) + cbTagSize, len, nonce.unCbNonce.data(), k1.data());
  return out;
}

kit::Expected<std::string, CryptoError> boxOpen(const std::uint8_t* key32, const CbNonce& nonce,
                                                std::string_view packet) {
  if (packet.size() < cbTagSize) return CryptoError::CBDecryptError();
  const WipedBytes<32> k1 = boxKey(key32);
  std::string out(packet.size() - cbTagSize, '\0');
  // Verifies the tag in constant time before anything is decrypted.
  if (crypto_secretbox_open_easy(u8(out), u8(packet), packet.size(), nonce.unCbNonce.data(), k1.data()) != 0)
    return CryptoError::CBDecryptError();
  return out;
}

kit::Expected<std::string, CryptoError> boxOpenPadded(const std::uint8_t* key32, const CbNonce& nonce,
                                                      std::string_view packet) {
  auto p = boxOpen(key32, nonce, packet);
  if (!p) return p;
  const auto n = paddedMsgLen(*p);
  if (!n) return CryptoError::CryptoInvalidMsgError();
  p->erase(0, 2);
  p->resize(*n);
  return p;
}

}  // namespace detail

}  // namespace Quillnet::Messaging::Crypto

namespace Quillnet::Messaging::Encoding {

Result<Crypto::CbNonce> Codec<Crypto::CbNonce>::parse(Input& in) {
  QN_TRY(b, Parsers::take(in, Crypto::cbNonceSize));
  return Crypto::cbNonce(b);
}

namespace String {

Result<Crypto::CbNonce> StrCodec<Crypto::CbNonce>::parse(Input& in) {
  QN_TRY(b, base64urlP(in));
  return Crypto::cbNonce(b);
}

Result<Crypto::SbKey> StrCodec<Crypto::SbKey>::parse(Input& in) {
  QN_TRY(b, base64urlP(in));
  auto k = Crypto::sbKey(b);
  kit::wipe(b);
  if (!k) return Parsers::failReading(k.error());
  return std::move(k).value();
}

Decoded<Crypto::ADhSecret> StrCodec<Crypto::ADhSecret>::decode(std::string_view raw) {
  auto s = Crypto::dhSecretFromBytes(raw);
  if (!s) return DecodeError(std::move(s).error());
  return std::move(s).value();
}

}  // namespace String
}  // namespace Quillnet::Messaging::Encoding
