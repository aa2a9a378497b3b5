// The streaming secret box: XSalsa20-Poly1305 over byte sequences given as
// lists of chunks, with the 16-byte tag at the end. For the same key and
// nonce the keystream and tag are those of the one-shot boxes; the output
// never depends on where the chunk boundaries fall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/Stream.h"
#include "kit/expected.h"

namespace Quillnet::Messaging::Crypto::Lazy {

// A byte sequence as an ordered list of chunks; its content is their concatenation.
using Chunks = std::vector<std::string>;
using KeyBytes = std::span<const std::uint8_t, 32>;
using NonceBytes = std::span<const std::uint8_t, 24>;

// The keystream position and the Poly1305 accumulator of one stream. A
// plain value: copies are independent streams; the key material is wiped
// when a copy is destroyed.
class SbStreamState {
 public:
  // out = in XOR keystream, and the ciphertext (out) goes to the MAC.
  // `out` may equal `in`.
  void encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept;
  // The ciphertext (in) goes to the MAC, out = in XOR keystream. `out` may equal `in`.
  void decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept;
  // The tag over all ciphertext so far.
  Poly1305Tag auth() const noexcept { return mac_.tag(); }

 private:
  SbStreamState(XSalsa20 cipher, Poly1305 mac) noexcept : cipher_(cipher), mac_(mac) {}
  friend kit::Expected<SbStreamState, CryptoError> sbInitBytes(KeyBytes key, NonceBytes nonce);

  XSalsa20 cipher_;
  Poly1305 mac_;
};

// The stream of a 32-byte secret and a 24-byte nonce: XSalsa20 under
// HSalsa20(secret, 16 zero bytes) and the nonce, Poly1305 keyed with the
// first 32 keystream bytes, positioned at keystream byte 32.
kit::Expected<SbStreamState, CryptoError> sbInitBytes(KeyBytes key, NonceBytes nonce);
kit::Expected<SbStreamState, CryptoError> sbInit(const SbKey& key, const CbNonce& nonce);
// The same keyed by an X25519 shared secret: NaCl crypto_box's stream.
kit::Expected<SbStreamState, CryptoError> cbInit(const DhSecretX25519& secret, const CbNonce& nonce);

// One chunk through a state: (output of the chunk's length, next state).
std::pair<std::string, SbStreamState> sbEncryptChunk(SbStreamState state, std::string_view plaintext);
std::pair<std::string, SbStreamState> sbDecryptChunk(SbStreamState state, std::string_view ciphertext);
// A chunk list through a state: one output chunk per non-empty input chunk.
std::pair<Chunks, SbStreamState> sbEncryptChunkLazy(SbStreamState state, const Chunks& plaintext);
std::pair<Chunks, SbStreamState> sbDecryptChunkLazy(SbStreamState state, const Chunks& ciphertext);
// The 16-byte tag of a state.
Poly1305Tag sbAuth(const SbStreamState& state) noexcept;

// sbEncryptChunk or sbDecryptChunk.
using ChunkOp = std::pair<std::string, SbStreamState> (*)(SbStreamState, std::string_view);

// The output chunks of `op` over `input`, then one chunk holding the tag.
kit::Expected<Chunks, CryptoError> secretBoxTailTag(ChunkOp op, KeyBytes key, NonceBytes nonce, const Chunks& input);
// The tag and the output chunks of `op` over `input`.
kit::Expected<std::pair<Poly1305Tag, Chunks>, CryptoError> secretBox(ChunkOp op, KeyBytes key, NonceBytes nonce,
                                                                      const Chunks& input);

// Decrypts a packet of `paddedLen` ciphertext bytes and its tag, and takes
// the body out of the length-prefixed frame inside. The body comes even when
// the tag does not match (false); callers must not use it then.
kit::Expected<std::pair<bool, Chunks>, CryptoError> sbDecryptTailTag(KeyBytes key, NonceBytes nonce,
                                                                      std::int64_t paddedLen, const Chunks& packet);
// The same without the frame: (tag valid, all `len` decrypted bytes).
kit::Expected<std::pair<bool, Chunks>, CryptoError> sbDecryptTailTagNoPad(KeyBytes key, NonceBytes nonce,
                                                                           std::int64_t len, const Chunks& packet);
// Reads the 8-byte length prefix L and gives (L, the first L bytes after it).
kit::Expected<std::pair<std::int64_t, Chunks>, CryptoError> splitLen(const Chunks& chunks);

// Digests of a chunked sequence.
std::string sha256Hash(const Chunks& chunks);
std::string sha512Hash(const Chunks& chunks);

}  // namespace Quillnet::Messaging::Crypto::Lazy
