#include "Quillnet/Messaging/Crypto/AesGcm.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Encoding/String.h"

namespace Quillnet::Messaging::Crypto {

namespace {

using Bytes = const unsigned char*;

Bytes u8(std::string_view s) noexcept { return reinterpret_cast<Bytes>(s.data()); }
unsigned char* u8(std::string& s) noexcept { return reinterpret_cast<unsigned char*>(s.data()); }

// Fetched once; an implicit fetch at every init would cost more than a short message.
const EVP_CIPHER* aes256gcm() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (cipher == nullptr) throw std::runtime_error("AES-256-GCM is not available");
  return cipher;
}

[[noreturn]] void cipherFailure(const char* what) { throw std::runtime_error(std::string("AES-GCM: ") + what); }

// Starts GCM with a key that must be 32 bytes and an IV of any length; OpenSSL
// derives J0 by GHASH for IVs other than 12 bytes.
kit::Expected<AeadState, CryptoError> initGcm(const Key& key, std::string_view iv, bool encrypt) {
  if (key.unKey().size() != aesKeySize) return CryptoError::AESCipherError(PrimitiveError::KeySizeInvalid);
  AeadState s(EVP_CIPHER_CTX_new());
  if (s.get() == nullptr) throw std::bad_alloc();
  const int enc = encrypt ? 1 : 0;
  if (EVP_CipherInit_ex(s.get(), aes256gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_ctrl(s.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(iv.size()), nullptr) != 1 ||
      EVP_CipherInit_ex(s.get(), nullptr, nullptr, u8(key.unKey()), u8(iv), enc) != 1)
    cipherFailure("init");
  return s;
}

// Encrypts or decrypts n bytes (in may equal out); out == nullptr feeds associated data.
void update(const AeadState& s, unsigned char* out, Bytes in, std::size_t n) {
  constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
  while (n > 0) {
    const std::size_t k = std::min(n, kMaxChunk);
    int outl = 0;
    if (EVP_CipherUpdate(s.get(), out, &outl, in, static_cast<int>(k)) != 1) cipherFailure("update");
    in += k;
    if (out != nullptr) out += k;
    n -= k;
  }
}

AuthTag finishEncrypt(const AeadState& s) {
  unsigned char none[16];
  int outl = 0;
  AuthTag tag;
  if (EVP_CipherFinal_ex(s.get(), none, &outl) != 1 ||
      EVP_CIPHER_CTX_ctrl(s.get(), EVP_CTRL_AEAD_GET_TAG, authTagSize, tag.bytes.data()) != 1)
    cipherFailure("final");
  return tag;
}

// True when the tag matches; OpenSSL compares it in constant time.
bool finishDecrypt(const AeadState& s, const AuthTag& tag) {
  AuthTag expected = tag;
  if (EVP_CIPHER_CTX_ctrl(s.get(), EVP_CTRL_AEAD_SET_TAG, authTagSize, expected.bytes.data()) != 1)
    cipherFailure("tag");
  unsigned char none[16];
  int outl = 0;
  return EVP_CipherFinal_ex(s.get(), none, &outl) == 1;
}

}  // namespace

bool operator==(const AuthTag& a, const AuthTag& b) noexcept {
  return CRYPTO_memcmp(a.bytes.data(), b.bytes.data(), authTagSize) == 0;
}

void AeadState::Free::operator()(evp_cipher_ctx_st* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }

std::string showKey(const Key&, int prec) {
  std::string s = "Key {unKey = <scrubbed-bytes>}";
  return prec >= 11 ? "(" + s + ")" : s;
}

kit::json::Value keyToJSON(const Key& k) {
  return kit::json::Value(Encoding::String::base64urlEncode(k.unKey()));
}

Parsers::Decoded<Key> keyFromJSON(const kit::json::Value& v) {
  auto b = Encoding::String::strParseJSON<std::string>("Key", v);
  if (!b) return std::move(b).error();
  Key k(*b);
  kit::wipe(*b);
  return k;
}

Key randomAesKey(RandomCell& cell) {
  std::string b(aesKeySize, '\0');
  cell.draw(std::span(reinterpret_cast<std::uint8_t*>(b.data()), b.size()));
  Key k(b);
  kit::wipe(b);
  return k;
}

GCMIV randomGCMIV(RandomCell& cell) {
  GCMIV iv;
  cell.draw(iv.iv_);
  return iv;
}

kit::Expected<GCMIV, CryptoError> gcmIV(std::string_view b) {
  if (b.size() != gcmIVSize) return CryptoError::CryptoIVError();
  GCMIV iv;
  std::memcpy(iv.iv_.data(), b.data(), gcmIVSize);
  return iv;
}

kit::Expected<AeadState, CryptoError> initAEAD(const Key& key, const IV& iv, bool encrypt) {
  if (iv.unIV.size() != aeadIVSize) return CryptoError::CryptoIVError();
  return initGcm(key, iv.unIV, encrypt);
}

kit::Expected<std::pair<AuthTag, std::string>, CryptoError> encryptAEAD(const Key& key, const IV& iv,
                                                                        std::int64_t paddedLen, std::string_view ad,
                                                                        std::string_view msg) {
  auto s = initAEAD(key, iv, true);
  if (!s) return s.error();
  if (msg.size() > maxMsgLen || paddedLen < static_cast<std::int64_t>(msg.size() + 2))
    return CryptoError::CryptoLargeMsgError();
  // The padded message is encrypted piecewise (prefix, message, fill in place)
  // so the message is never copied into a plaintext buffer first.
  const std::uint8_t prefix[2] = {static_cast<std::uint8_t>(msg.size() >> 8),
                                  static_cast<std::uint8_t>(msg.size() & 0xFF)};
  const auto len = static_cast<std::size_t>(paddedLen);
  std::string out(len, '#');
  update(*s, nullptr, u8(ad), ad.size());
  update(*s, u8(out), prefix, 2);
  update(*s, u8(out) + 2, u8(msg), msg.size());
  update(*s, u8(out) + 2 + msg.size(), u8(out) + 2 + msg.size(), len - 2 - msg.size());
  return std::pair{finishEncrypt(*s), std::move(out)};
}

kit::Expected<std::string, CryptoError> decryptAEAD(const Key& key, const IV& iv, std::string_view ad,
                                                    std::string_view ciphertext, const AuthTag& tag) {
  auto s = initAEAD(key, iv, false);
  if (!s) return s.error();
  // The length prefix is decrypted apart so the message lands at the start of its buffer.
  const std::size_t prefixLen = std::min<std::size_t>(2, ciphertext.size());
  std::uint8_t prefix[2] = {};
  std::string out(ciphertext.size() - prefixLen, '\0');
  update(*s, nullptr, u8(ad), ad.size());
  update(*s, prefix, u8(ciphertext), prefixLen);
  update(*s, u8(out), u8(ciphertext) + prefixLen, out.size());
  if (!finishDecrypt(*s, tag)) {
    OPENSSL_cleanse(out.data(), out.size());
    return CryptoError::AESDecryptError();
  }
  const std::size_t n = (std::size_t{prefix[0]} << 8) | prefix[1];
  if (prefixLen < 2 || n > out.size()) return CryptoError::CryptoInvalidMsgError();
  out.resize(n);
  return out;
}

kit::Expected<std::pair<AuthTag, std::string>, CryptoError> encryptAESNoPad(const Key& key, const GCMIV& iv,
                                                                            std::string_view ad, std::string_view msg) {
  auto s = initGcm(key, iv.bytes(), true);
  if (!s) return s.error();
  std::string out(msg.size(), '\0');
  update(*s, nullptr, u8(ad), ad.size());
  update(*s, u8(out), u8(msg), msg.size());
  return std::pair{finishEncrypt(*s), std::move(out)};
}

kit::Expected<std::string, CryptoError> decryptAESNoPad(const Key& key, const GCMIV& iv, std::string_view ad,
                                                        std::string_view ciphertext, const AuthTag& tag) {
  auto s = initGcm(key, iv.bytes(), false);
  if (!s) return s.error();
  std::string out(ciphertext.size(), '\0');
  update(*s, nullptr, u8(ad), ad.size());
  update(*s, u8(out), u8(ciphertext), ciphertext.size());
  if (!finishDecrypt(*s, tag)) {
    OPENSSL_cleanse(out.data(), out.size());
    return CryptoError::AESDecryptError();
  }
  return out;
}

}  // namespace Quillnet::Messaging::Crypto

namespace Quillnet::Messaging::Encoding {

Result<Crypto::IV> Codec<Crypto::IV>::parse(Input& in) {
  QN_TRY(b, Parsers::take(in, Crypto::aeadIVSize));
  return Crypto::IV{std::string(b)};
}

Result<Crypto::AuthTag> Codec<Crypto::AuthTag>::parse(Input& in) {
  QN_TRY(b, Parsers::take(in, Crypto::authTagSize));
  Crypto::AuthTag t;
  std::copy(b.begin(), b.end(), t.bytes.begin());
  return t;
}

}  // namespace Quillnet::Messaging::Encoding
