// The sntrup761 key encapsulation over the shared random generator, and the
// hybrid secret that joins an X25519 secret and a KEM shared key.
//
// The primitive draws its random bytes through kem_rng_func, a plain
// function whose context is the generator cell passed to the operation; each
// call draws the requested bytes from the cell in one atomic step, on the
// caller's thread, so concurrent operations never receive the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/KEM/Types.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "kit/expected.h"
#include "kit/secret.h"

namespace Quillnet::Messaging::Crypto::KEM {

// A new key pair (public key 1158 bytes, secret key 1763).
KEMKeyPair sntrup761Keypair(RandomCell& g);

// A ciphertext to `pk` (1039 bytes) and the shared key it carries (32).
std::pair<KEMCiphertext, KEMSharedKey> sntrup761Enc(RandomCell& g, const KEMPublicKey& pk);

// The shared key in `ct` under `sk`. Never fails: a ciphertext made for
// another key, or altered, gives a different key (implicit rejection), the
// same one each time.
KEMSharedKey sntrup761Dec(const KEMCiphertext& ct, const KEMSecretKey& sk);

// SHA3-256 of the X25519 secret of (peer, own) followed by the KEM shared
// key: 32 bytes in a wiped buffer. The X25519 step refuses a low-order peer
// key (whose secret would be all zeros) with its CryptoError.
kit::Expected<kit::Secret, CryptoError> kemHybridSecret(const PublicKey<Algorithm::X25519>& peer,
                                                        const PrivateKey<Algorithm::X25519>& own,
                                                        const KEMSharedKey& k);

// The random source handed to the primitive: `ctx` is the RandomCell of the
// running operation; fills `n` bytes at `out` through rngFunc.
void kem_rng_func(void* ctx, std::size_t n, std::uint8_t* out);
// Draws `n` bytes from the cell `ctx` refers to, in one atomic step, into `out`.
void rngFunc(void* ctx, std::size_t n, std::uint8_t* out);

}  // namespace Quillnet::Messaging::Crypto::KEM
