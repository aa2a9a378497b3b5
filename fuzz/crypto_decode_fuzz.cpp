// Reads arbitrary bytes with the binary and text decoders of keys, signatures,
// key hashes, signed objects, nonces, DH secrets, AES IVs and tags and
// compressed bodies, and puts them through the decrypting entries (secret
// box, padding, AES-GCM, the streaming box, decompression) under a fixed key.
// Nothing may crash or read past the input; a value that decodes writes back
// to a form that decodes again and writes the same; a failed decryption gives
// an error, never a plaintext.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Quillnet/Messaging/Compression.h"
#include "Quillnet/Messaging/Crypto/AesGcm.h"
#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Hashes.h"
#include "Quillnet/Messaging/Crypto/KeyForms.h"
#include "Quillnet/Messaging/Crypto/Lazy.h"
#include "Quillnet/Messaging/Crypto/Signatures.h"
#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "Quillnet/Messaging/Parsers.h"

namespace {

namespace C = Quillnet::Messaging::Crypto;
namespace E = Quillnet::Messaging::Encoding;
namespace S = Quillnet::Messaging::Encoding::String;
namespace P = Quillnet::Messaging::Parsers;
using C::Algorithm;

void fail(const char* what) {
  std::fprintf(stderr, "crypto_decode_fuzz: %s\n", what);
  std::abort();
}

// A form written by qmpEncode reads back through the form's parser (qmpDecode
// of a key reads the bare DER, while its written form carries a length).
template <class T>
void binary_round(const T& value) {
  auto written = E::qmpEncode(value);
  if (!written) fail("a decoded value does not encode");
  auto again = P::parseAll(&E::qmpP<T>, *written);
  if (!again) fail("an encoded value does not read back");
  auto rewritten = E::qmpEncode(*again);
  if (!rewritten || *rewritten != *written) fail("a value encodes differently after a round");
}

template <class T>
void binary(std::string_view in) {
  if (auto value = P::parseAll(&E::qmpP<T>, in)) binary_round(*value);
  if (auto value = E::qmpDecode<T>(in)) binary_round(*value);
}

// A text written by strEncode reads back through the text parser (strDecode
// may take the raw form instead of the text, as it does for types read from a
// base64url token).
template <class T>
void text_round(const T& value) {
  const std::string written = S::strEncode(value);
  auto again = P::parseAll(&S::strP<T>, written);
  if (!again) fail("a text form does not read back");
  if (S::strEncode(*again) != written) fail("a text form changes after a round");
}

template <class T>
void text(std::string_view in) {
  if (auto value = P::parseAll(&S::strP<T>, in)) text_round(*value);
  if (auto value = S::strDecode<T>(in)) text_round(*value);
}

template <class Sig>
void signature(std::string_view in) {
  auto sig = C::decodeSignature<Sig>(in);
  if (!sig) return;
  auto again = C::decodeSignature<Sig>(C::signatureToBytes(*sig));
  if (!again || C::signatureToBytes(*again) != C::signatureToBytes(*sig)) fail("a signature changes after a round");
}

const std::string kKey(32, '\x42');
const std::string kNonce(24, '\x24');

void decrypt(std::string_view in) {
  const C::SbKey key = C::unsafeSbKey(kKey);
  auto nonce = E::qmpDecode<C::CbNonce>(kNonce);
  if (!nonce) fail("a fixed nonce does not decode");
  // Nobody made these bytes under this key: opening them must fail.
  if (in.size() > 16 && C::sbDecrypt(key, *nonce, in)) fail("a secret box opened without the key's tag");
  (void)C::unPad(in);

  C::Key aes(kKey);
  auto iv = E::qmpDecode<C::IV>(std::string(16, '\x01'));
  auto tag = E::qmpDecode<C::AuthTag>(std::string(16, '\x02'));
  if (!iv || !tag) fail("a fixed IV or tag does not decode");
  if (C::decryptAEAD(aes, *iv, "ad", in, *tag)) fail("AES-GCM opened without the key's tag");

  const auto* k = reinterpret_cast<const std::uint8_t*>(kKey.data());
  const auto* n = reinterpret_cast<const std::uint8_t*>(kNonce.data());
  C::Lazy::Chunks packet{std::string(in.substr(0, in.size() / 2)), std::string(in.substr(in.size() / 2))};
  const auto len = static_cast<std::int64_t>(in.size() > 16 ? in.size() - 16 : 0);
  auto opened = C::Lazy::sbDecryptTailTag(C::Lazy::KeyBytes(k, 32), C::Lazy::NonceBytes(n, 24), len, packet);
  if (opened && in.size() >= 16 && opened->first) fail("a streaming box opened without the key's tag");
  (void)C::Lazy::splitLen(packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  binary<C::PublicKey<Algorithm::Ed25519>>(in);
  binary<C::PublicKey<Algorithm::Ed448>>(in);
  binary<C::PublicKey<Algorithm::X25519>>(in);
  binary<C::PublicKey<Algorithm::X448>>(in);
  binary<C::APublicAuthKey>(in);
  binary<C::APublicDhKey>(in);
  binary<C::APrivateAuthKey>(in);
  binary<C::KeyHash>(in);
  binary<C::SignedObject<C::Certificate>>(in);
  binary<C::CbNonce>(in);
  binary<C::IV>(in);
  binary<C::AuthTag>(in);
  binary<Quillnet::Messaging::Compression::Compressed>(in);

  text<C::PublicKey<Algorithm::Ed25519>>(in);
  text<C::PublicKey<Algorithm::X448>>(in);
  text<C::PrivateKey<Algorithm::Ed448>>(in);
  text<C::APublicAuthKey>(in);
  text<C::APrivateAuthKey>(in);
  text<C::APublicDhKey>(in);
  text<C::KeyHash>(in);
  text<C::CbNonce>(in);
  text<C::SbKey>(in);
  text<C::ADhSecret>(in);

  signature<C::ASignature>(in);
  signature<C::Signature<Algorithm::Ed25519>>(in);

  if (auto compressed = E::qmpDecode<Quillnet::Messaging::Compression::Compressed>(in)) {
    (void)Quillnet::Messaging::Compression::decompress1(1 << 16, *compressed);
  }
  decrypt(in);
  return 0;
}
