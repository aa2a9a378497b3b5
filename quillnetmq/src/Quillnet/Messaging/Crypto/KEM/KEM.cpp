#include "Quillnet/Messaging/Crypto/KEM/KEM.h"

#include <span>
#include <string>

#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Hashes.h"
#include "Quillnet/Messaging/Crypto/SNTRUP761/sntrup761.h"

namespace Quillnet::Messaging::Crypto::KEM {

namespace P = SNTRUP761;

static_assert(kPublicKeySize == P::kPublicKeyBytes && kSecretKeySize == P::kSecretKeyBytes &&
              kCiphertextSize == P::kCiphertextBytes && kSharedKeySize == P::kSharedKeyBytes);

namespace {

// The output of the primitive for a secret value: a wiped buffer of n
// zero bytes that the primitive fills in place.
kit::Secret secretBuffer(std::size_t n) { return kit::Secret(std::string(n, '\0')); }

std::uint8_t* bytesOf(kit::Secret& s) { return reinterpret_cast<std::uint8_t*>(const_cast<char*>(s.data())); }
std::uint8_t* bytesOf(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }
const std::uint8_t* bytesOf(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

void rngFunc(void* ctx, std::size_t n, std::uint8_t* out) {
  static_cast<RandomCell*>(ctx)->draw(std::span<std::uint8_t>(out, n));
}

void kem_rng_func(void* ctx, std::size_t n, std::uint8_t* out) { rngFunc(ctx, n, out); }

KEMKeyPair sntrup761Keypair(RandomCell& g) {
  std::string pk(kPublicKeySize, '\0');
  kit::Secret sk = secretBuffer(kSecretKeySize);
  // The context is the cell itself: it outlives the call, which draws
  // synchronously on this thread.
  P::sntrup761_keypair(bytesOf(pk), bytesOf(sk), &g, &kem_rng_func);
  return {KEMPublicKey(std::move(pk)), KEMSecretKey(std::move(sk))};
}

std::pair<KEMCiphertext, KEMSharedKey> sntrup761Enc(RandomCell& g, const KEMPublicKey& pk) {
  std::string ct(kCiphertextSize, '\0');
  kit::Secret k = secretBuffer(kSharedKeySize);
  P::sntrup761_enc(bytesOf(ct), bytesOf(k), bytesOf(pk.view()), &g, &kem_rng_func);
  return {KEMCiphertext(std::move(ct)), KEMSharedKey(std::move(k))};
}

KEMSharedKey sntrup761Dec(const KEMCiphertext& ct, const KEMSecretKey& sk) {
  kit::Secret k = secretBuffer(kSharedKeySize);
  P::sntrup761_dec(bytesOf(k), bytesOf(ct.view()), sk.data());
  return KEMSharedKey(std::move(k));
}

kit::Expected<kit::Secret, CryptoError> kemHybridSecret(const PublicKey<Algorithm::X25519>& peer,
                                                        const PrivateKey<Algorithm::X25519>& own,
                                                        const KEMSharedKey& k) {
  auto dh = dhSharedSecret(peer, own);
  if (!dh) return std::move(dh).error();
  kit::Secret joined(dh->view());
  joined.append(k.view());
  std::string digest = sha3_256(joined.view());
  return kit::Secret(std::move(digest));
}

}  // namespace Quillnet::Messaging::Crypto::KEM
