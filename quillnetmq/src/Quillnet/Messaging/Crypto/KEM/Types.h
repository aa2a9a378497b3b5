// The values of the sntrup761 key encapsulation that the double ratchet
// exchanges and stores: public keys, secret keys, ciphertexts and shared
// keys, with their binary, text and JSON forms.
//
// Every value has exactly the size the primitive reads and writes (public
// key 1158 bytes, secret key 1763, ciphertext 1039, shared key 32). The
// decoders refuse any other length with a parse error, so a short value
// from a peer never reaches the primitive; building a value of the wrong
// size in code is a programming fault (std::invalid_argument).
//
// Public keys and ciphertexts are plain bytes. Secret keys and shared keys
// live in one wiped buffer shared by all copies of the value (values are
// immutable), zeroed when the last copy is released; their diagnostic text
// never shows the bytes.
//
// Forms:
// - binary: a 2-byte big-endian length then the bytes (public key 1160
//   bytes, secret key 1765, ciphertext 1041); a shared key has a 1-byte
//   length (33 bytes);
// - text: base64url with "=" padding; the reader takes one base64url token;
// - JSON: a string of the text form; the reader names the type on failure.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "Quillnet/Messaging/Parsers.h"
#include "kit/json/value.h"
#include "kit/secret.h"

namespace Quillnet::Messaging::Crypto::KEM {

using Parsers::Decoded;

inline constexpr std::size_t kPublicKeySize = 1158;
inline constexpr std::size_t kSecretKeySize = 1763;
inline constexpr std::size_t kCiphertextSize = 1039;
inline constexpr std::size_t kSharedKeySize = 32;

// The diagnostic text that stands for a shared key wherever one is shown.
inline constexpr std::string_view kSharedKeyShown = "KEMSharedKey <scrubbed-bytes>";

// An sntrup761 public key: 1158 plain bytes.
class KEMPublicKey {
 public:
  static constexpr std::size_t kSize = kPublicKeySize;
  static constexpr std::string_view kName = "KEMPublicKey";

  // Throws std::invalid_argument unless `bytes` is kSize long.
  explicit KEMPublicKey(std::string bytes);

  const std::string& bytes() const noexcept { return bytes_; }
  std::string_view view() const noexcept { return bytes_; }

  // "KEMPublicKey \"...\"" (bytes as an escaped string literal), in
  // parentheses from precedence 11.
  std::string showsPrec(int prec = 0) const;

  kit::json::Value toJSON() const;
  static Decoded<KEMPublicKey> parseJSON(const kit::json::Value& v);

  friend bool operator==(const KEMPublicKey&, const KEMPublicKey&) = default;

 private:
  std::string bytes_;
};

// An sntrup761 ciphertext (with its confirmation hash): 1039 plain bytes.
class KEMCiphertext {
 public:
  static constexpr std::size_t kSize = kCiphertextSize;
  static constexpr std::string_view kName = "KEMCiphertext";

  // Throws std::invalid_argument unless `bytes` is kSize long.
  explicit KEMCiphertext(std::string bytes);

  const std::string& bytes() const noexcept { return bytes_; }
  std::string_view view() const noexcept { return bytes_; }

  // "KEMCiphertext \"...\"", in parentheses from precedence 11.
  std::string showsPrec(int prec = 0) const;

  kit::json::Value toJSON() const;
  static Decoded<KEMCiphertext> parseJSON(const kit::json::Value& v);

  friend bool operator==(const KEMCiphertext&, const KEMCiphertext&) = default;

 private:
  std::string bytes_;
};

namespace detail {
// Secret bytes of a fixed size in one shared, immutable wiped buffer.
template <class Tag, std::size_t N>
class SecretBytes {
 public:
  static constexpr std::size_t kSize = N;

  // Copies the bytes into a new wiped buffer (the caller wipes its own);
  // throws std::invalid_argument unless `bytes` is N long.
  explicit SecretBytes(std::string_view bytes);
  // Takes a wiped buffer of N bytes; throws std::invalid_argument otherwise.
  explicit SecretBytes(kit::Secret bytes);

  // The secret bytes: keep copies in wiped buffers only.
  std::string_view view() const noexcept { return s_->view(); }
  const std::uint8_t* data() const noexcept { return reinterpret_cast<const std::uint8_t*>(s_->data()); }

  // Constant-time comparison.
  friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept { return *a.s_ == *b.s_; }

 private:
  std::shared_ptr<const kit::Secret> s_;
};
struct SecretKeyTag;
struct SharedKeyTag;
}  // namespace detail

// An sntrup761 secret key: 1763 bytes in a wiped buffer.
class KEMSecretKey : public detail::SecretBytes<detail::SecretKeyTag, kSecretKeySize> {
 public:
  static constexpr std::string_view kName = "KEMSecretKey";
  using SecretBytes::SecretBytes;

  // "KEMSecretKey <scrubbed-bytes>"; never shows the bytes.
  std::string showsPrec(int prec = 0) const;

  // The padded base64url text of the key: secret, it belongs in the
  // encrypted store only.
  kit::json::Value toJSON() const;
  static Decoded<KEMSecretKey> parseJSON(const kit::json::Value& v);
};

// A shared key agreed through the KEM: 32 bytes in a wiped buffer.
class KEMSharedKey : public detail::SecretBytes<detail::SharedKeyTag, kSharedKeySize> {
 public:
  static constexpr std::string_view kName = "KEMSharedKey";
  using SecretBytes::SecretBytes;

  // "KEMSharedKey <scrubbed-bytes>"; never shows the bytes.
  std::string showsPrec(int prec = 0) const;

  kit::json::Value toJSON() const;
  static Decoded<KEMSharedKey> parseJSON(const kit::json::Value& v);
};

// A key pair as sntrup761Keypair makes it: the public half travels to the peer.
using KEMKeyPair = std::pair<KEMPublicKey, KEMSecretKey>;

}  // namespace Quillnet::Messaging::Crypto::KEM

namespace Quillnet::Messaging::Encoding {

// Binary forms. The parsers refuse a value of the wrong length with
// "Failed reading: KEMPublicKey must be 1158 bytes, got N" (and likewise).
template <>
struct Codec<Crypto::KEM::KEMPublicKey> {
  static void encode(const Crypto::KEM::KEMPublicKey& v, Writer& w) { writeLarge(w, v.view()); }
  static Result<Crypto::KEM::KEMPublicKey> parse(Input& in);
};
template <>
struct Codec<Crypto::KEM::KEMCiphertext> {
  static void encode(const Crypto::KEM::KEMCiphertext& v, Writer& w) { writeLarge(w, v.view()); }
  static Result<Crypto::KEM::KEMCiphertext> parse(Input& in);
};
template <>
struct Codec<Crypto::KEM::KEMSecretKey> {
  static void encode(const Crypto::KEM::KEMSecretKey& v, Writer& w) { writeLarge(w, v.view()); }
  static Result<Crypto::KEM::KEMSecretKey> parse(Input& in);
};
template <>
struct Codec<Crypto::KEM::KEMSharedKey> {
  static void encode(const Crypto::KEM::KEMSharedKey& v, Writer& w) { writeBytes(w, v.view()); }
  static Result<Crypto::KEM::KEMSharedKey> parse(Input& in);
};

}  // namespace Quillnet::Messaging::Encoding

namespace Quillnet::Messaging::Encoding::String {

// Text forms: padded base64url; strP reads one base64url token and refuses a
// wrong length with the same texts as the binary parsers.
template <>
struct StrCodec<Crypto::KEM::KEMPublicKey> {
  static std::string encode(const Crypto::KEM::KEMPublicKey& v) { return base64urlEncode(v.view()); }
  static Result<Crypto::KEM::KEMPublicKey> parse(Input& in);
};
template <>
struct StrCodec<Crypto::KEM::KEMCiphertext> {
  static std::string encode(const Crypto::KEM::KEMCiphertext& v) { return base64urlEncode(v.view()); }
  static Result<Crypto::KEM::KEMCiphertext> parse(Input& in);
};
template <>
struct StrCodec<Crypto::KEM::KEMSecretKey> {
  static std::string encode(const Crypto::KEM::KEMSecretKey& v) { return base64urlEncode(v.view()); }
  static Result<Crypto::KEM::KEMSecretKey> parse(Input& in);
};
template <>
struct StrCodec<Crypto::KEM::KEMSharedKey> {
  static std::string encode(const Crypto::KEM::KEMSharedKey& v) { return base64urlEncode(v.view()); }
  static Result<Crypto::KEM::KEMSharedKey> parse(Input& in);
};

}  // namespace Quillnet::Messaging::Encoding::String
