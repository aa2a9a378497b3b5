// AES-256-GCM with a 16-byte authentication tag, in two flavours:
// - padded, with a 16-byte IV (encryptAEAD / decryptAEAD): the plaintext is
//   padded with pad() first; a 16-byte IV makes GCM derive J0 by GHASH;
// - unpadded, with a 12-byte GCM IV (encryptAESNoPad / decryptAESNoPad).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <kit/expected.h>
#include <kit/json/value.h>
#include <kit/secret.h>

#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "Quillnet/Messaging/Encoding.h"

struct evp_cipher_ctx_st;

namespace Quillnet::Messaging::Crypto {

inline constexpr std::size_t aesKeySize = 32;
inline constexpr std::size_t aeadIVSize = 16;
inline constexpr std::size_t gcmIVSize = 12;
inline constexpr std::size_t authTagSize = 16;

// An AES key (field unKey). Any length is held; only 32 bytes are accepted
// when it is used. Wiped when released; its debug text hides the bytes.
class Key {
 public:
  Key() = default;
  explicit Key(std::string_view bytes) : unKey_(bytes) {}
  Key(const Key& other) : unKey_(other.unKey_.clone()) {}
  Key& operator=(const Key& other) {
    if (this != &other) unKey_ = other.unKey_.clone();
    return *this;
  }
  Key(Key&&) noexcept = default;
  Key& operator=(Key&&) noexcept = default;
  ~Key() = default;

  std::string_view unKey() const noexcept { return unKey_.view(); }
  friend bool operator==(const Key& a, const Key& b) noexcept { return a.unKey_ == b.unKey_; }

 private:
  kit::Secret unKey_;
};

// "Key {unKey = <scrubbed-bytes>}", in parentheses from precedence 11.
std::string showKey(const Key& k, int prec = 0);
// JSON: a string of base64url; reading does not check the length.
kit::json::Value keyToJSON(const Key& k);
Parsers::Decoded<Key> keyFromJSON(const kit::json::Value& v);

// The IV of the padded flavour; its length is checked when it is used.
struct IV {
  std::string unIV;
  friend bool operator==(const IV&, const IV&) = default;
};

// A 12-byte GCM IV; made only by gcmIV (or drawn at random).
class GCMIV {
 public:
  std::string_view bytes() const noexcept { return {reinterpret_cast<const char*>(iv_.data()), iv_.size()}; }
  friend bool operator==(const GCMIV&, const GCMIV&) = default;

 private:
  friend kit::Expected<GCMIV, CryptoError> gcmIV(std::string_view b);
  friend GCMIV randomGCMIV(RandomCell& cell);
  std::array<std::uint8_t, gcmIVSize> iv_{};
};

// Exactly 12 bytes, else CryptoIVError.
kit::Expected<GCMIV, CryptoError> gcmIV(std::string_view b);

struct AuthTag {
  std::array<std::uint8_t, authTagSize> bytes{};

  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
  // Constant time.
  friend bool operator==(const AuthTag& a, const AuthTag& b) noexcept;
};

// Fresh random values drawn from the cell.
Key randomAesKey(RandomCell& cell);
GCMIV randomGCMIV(RandomCell& cell);

// The GCM state of one encryption or decryption: the AES-256 key schedule
// and J0 derived from a 16-byte IV.
class AeadState {
 public:
  explicit AeadState(evp_cipher_ctx_st* ctx) noexcept : ctx_(ctx) {}
  evp_cipher_ctx_st* get() const noexcept { return ctx_.get(); }

 private:
  struct Free {
    void operator()(evp_cipher_ctx_st* ctx) const noexcept;
  };
  std::unique_ptr<evp_cipher_ctx_st, Free> ctx_;
};

// CryptoIVError unless the IV is 16 bytes (checked first), then
// AESCipherError CryptoError_KeySizeInvalid unless the key is 32 bytes.
// The state is ready for encryption or decryption.
kit::Expected<AeadState, CryptoError> initAEAD(const Key& key, const IV& iv, bool encrypt = true);

// (tag, ciphertext of exactly paddedLen bytes) of the padded message.
kit::Expected<std::pair<AuthTag, std::string>, CryptoError> encryptAEAD(const Key& key, const IV& iv,
                                                                        std::int64_t paddedLen, std::string_view ad,
                                                                        std::string_view msg);
// The unpadded message; AESDecryptError when the tag does not match,
// CryptoInvalidMsgError when the authentic plaintext is not a padded message.
kit::Expected<std::string, CryptoError> decryptAEAD(const Key& key, const IV& iv, std::string_view ad,
                                                    std::string_view ciphertext, const AuthTag& tag);

kit::Expected<std::pair<AuthTag, std::string>, CryptoError> encryptAESNoPad(const Key& key, const GCMIV& iv,
                                                                            std::string_view ad, std::string_view msg);
kit::Expected<std::string, CryptoError> decryptAESNoPad(const Key& key, const GCMIV& iv, std::string_view ad,
                                                        std::string_view ciphertext, const AuthTag& tag);

}  // namespace Quillnet::Messaging::Crypto

// Binary forms of IV and AuthTag: 16 bytes, no length.
template <>
struct Quillnet::Messaging::Encoding::Codec<Quillnet::Messaging::Crypto::IV> {
  static void encode(const Crypto::IV& v, Writer& w) { w.append(v.unIV); }
  static Result<Crypto::IV> parse(Input& in);
};
template <>
struct Quillnet::Messaging::Encoding::Codec<Quillnet::Messaging::Crypto::AuthTag> {
  static void encode(const Crypto::AuthTag& v, Writer& w) { w.append(v.view()); }
  static Result<Crypto::AuthTag> parse(Input& in);
};
