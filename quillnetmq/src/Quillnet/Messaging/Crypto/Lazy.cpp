#include "Quillnet/Messaging/Crypto/Lazy.h"

#include <algorithm>
#include <array>

#include "Quillnet/Messaging/Encoding.h"

namespace Quillnet::Messaging::Crypto::Lazy {
namespace {

std::uint8_t* bytes(std::string& s) noexcept { return reinterpret_cast<std::uint8_t*>(s.data()); }
const std::uint8_t* bytes(std::string_view s) noexcept { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Runs `op` over each chunk, threading the state; empty chunks give no output.
std::pair<Chunks, SbStreamState> runChunks(ChunkOp op, SbStreamState state, const Chunks& input) {
  Chunks out;
  out.reserve(input.size() + 1);
  for (const std::string& chunk : input) {
    if (chunk.empty()) continue;
    auto step = op(std::move(state), chunk);
    out.push_back(std::move(step.first));
    state = std::move(step.second);
  }
  return {std::move(out), std::move(state)};
}

// The chunks split after `n` bytes (everything goes first when shorter).
std::pair<Chunks, Chunks> splitAt(const Chunks& chunks, std::int64_t n) {
  std::pair<Chunks, Chunks> out;
  std::uint64_t left = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  for (const std::string& chunk : chunks) {
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    if (head == chunk.size()) {
      if (head > 0) out.first.push_back(chunk);
    } else {
      if (head > 0) out.first.emplace_back(chunk, 0, head);
      out.second.emplace_back(chunk, head);
    }
    left -= head;
  }
  return out;
}

std::string join(const Chunks& chunks) {
  std::string out;
  for (const std::string& c : chunks) out += c;
  return out;
}

kit::Expected<std::pair<bool, Chunks>, CryptoError> decryptTailTag(KeyBytes key, NonceBytes nonce,
                                                                    std::int64_t len, const Chunks& packet,
                                                                    bool framed) {
  auto [ciphertext, received] = splitAt(packet, len);
  auto boxed = secretBox(sbDecryptChunk, key, nonce, ciphertext);
  if (!boxed) return boxed.error();
  Chunks body = std::move(boxed->second);
  if (framed) {
    auto frame = splitLen(body);
    if (!frame) return frame.error();
    body = std::move(frame->second);
  }
  const bool valid = constantTimeEqual(join(received), asBytes(boxed->first));
  return std::pair<bool, Chunks>{valid, std::move(body)};
}

template <class State, int (*Init)(State*), int (*Update)(State*, const unsigned char*, unsigned long long),
          int (*Final)(State*, unsigned char*), std::size_t Size>
std::string digest(const Chunks& chunks) {
  State st;
  Init(&st);
  for (const std::string& c : chunks) Update(&st, bytes(c), c.size());
  std::string out(Size, '\0');
  Final(&st, bytes(out));
  return out;
}

}  // namespace

void SbStreamState::encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept {
  cipher_.xorBytes(in, out, n);
  mac_.update(out, n);
}

void SbStreamState::decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n) noexcept {
  mac_.update(in, n);
  cipher_.xorBytes(in, out, n);
}

kit::Expected<SbStreamState, CryptoError> sbInitBytes(KeyBytes key, NonceBytes nonce) {
  // XSalsa20 under K1 = HSalsa20(key, 16 zero bytes) and the nonce.
  static constexpr std::array<std::uint8_t, 16> kZero{};
  const WipedBytes<32> k1 = hsalsa20(key.data(), kZero.data());
  XSalsa20 cipher(k1.data(), nonce.data());
  WipedBytes<32> macKey;
  cipher.keystream(macKey.data(), macKey.size());
  Poly1305 mac(macKey.data());
  if (!mac.ok()) return CryptoError::CryptoPoly1305Error(PrimitiveError::MacKeyInvalid);
  return SbStreamState(cipher, mac);
}

kit::Expected<SbStreamState, CryptoError> sbInit(const SbKey& key, const CbNonce& nonce) {
  return sbInitBytes(KeyBytes(key.data(), SbKey::kSize), nonce.unCbNonce);
}

kit::Expected<SbStreamState, CryptoError> cbInit(const DhSecretX25519& secret, const CbNonce& nonce) {
  return sbInitBytes(KeyBytes(secret.data(), 32), nonce.unCbNonce);
}

std::pair<std::string, SbStreamState> sbEncryptChunk(SbStreamState state, std::string_view plaintext) {
  std::string out(plaintext.size(), '\0');
  state.encrypt(bytes(plaintext), bytes(out), out.size());
  return {std::move(out), std::move(state)};
}

std::pair<std::string, SbStreamState> sbDecryptChunk(SbStreamState state, std::string_view ciphertext) {
  std::string out(ciphertext.size(), '\0');
  state.decrypt(bytes(ciphertext), bytes(out), out.size());
  return {std::move(out), std::move(state)};
}

std::pair<Chunks, SbStreamState> sbEncryptChunkLazy(SbStreamState state, const Chunks& plaintext) {
  return runChunks(sbEncryptChunk, std::move(state), plaintext);
}

std::pair<Chunks, SbStreamState> sbDecryptChunkLazy(SbStreamState state, const Chunks& ciphertext) {
  return runChunks(sbDecryptChunk, std::move(state), ciphertext);
}

Poly1305Tag sbAuth(const SbStreamState& state) noexcept { return state.auth(); }

kit::Expected<Chunks, CryptoError> secretBoxTailTag(ChunkOp op, KeyBytes key, NonceBytes nonce, const Chunks& input) {
  auto init = sbInitBytes(key, nonce);
  if (!init) return init.error();
  auto [out, state] = runChunks(op, std::move(*init), input);
  out.emplace_back(asBytes(state.auth()));
  return std::move(out);
}

kit::Expected<std::pair<Poly1305Tag, Chunks>, CryptoError> secretBox(ChunkOp op, KeyBytes key, NonceBytes nonce,
                                                                      const Chunks& input) {
  auto init = sbInitBytes(key, nonce);
  if (!init) return init.error();
  auto [out, state] = runChunks(op, std::move(*init), input);
  return std::pair<Poly1305Tag, Chunks>{state.auth(), std::move(out)};
}

kit::Expected<std::pair<bool, Chunks>, CryptoError> sbDecryptTailTag(KeyBytes key, NonceBytes nonce,
                                                                      std::int64_t paddedLen, const Chunks& packet) {
  return decryptTailTag(key, nonce, paddedLen, packet, true);
}

kit::Expected<std::pair<bool, Chunks>, CryptoError> sbDecryptTailTagNoPad(KeyBytes key, NonceBytes nonce,
                                                                           std::int64_t len, const Chunks& packet) {
  return decryptTailTag(key, nonce, len, packet, false);
}

kit::Expected<std::pair<std::int64_t, Chunks>, CryptoError> splitLen(const Chunks& chunks) {
  auto [prefix, rest] = splitAt(chunks, 8);
  const std::string head = join(prefix);
  if (head.size() < 8) return CryptoError::CryptoInvalidMsgError();
  auto decoded = Encoding::qmpDecode<std::int64_t>(head);
  if (!decoded || *decoded < 0) return CryptoError::CryptoInvalidMsgError();
  const std::int64_t len = *decoded;
  return std::pair<std::int64_t, Chunks>{len, splitAt(rest, len).first};
}

std::string sha256Hash(const Chunks& chunks) {
  return digest<crypto_hash_sha256_state, crypto_hash_sha256_init, crypto_hash_sha256_update,
                crypto_hash_sha256_final, crypto_hash_sha256_BYTES>(chunks);
}

std::string sha512Hash(const Chunks& chunks) {
  return digest<crypto_hash_sha512_state, crypto_hash_sha512_init, crypto_hash_sha512_update,
                crypto_hash_sha512_final, crypto_hash_sha512_BYTES>(chunks);
}

}  // namespace Quillnet::Messaging::Crypto::Lazy
