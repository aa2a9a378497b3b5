// Streamlined NTRU Prime sntrup761 key encapsulation, byte-compatible with
// the published round-3 form: public key 1158 bytes, secret key 1763,
// ciphertext 1039, shared key 32.
//
// Random bytes come from a caller-supplied function, called synchronously on
// the calling thread; the functions keep no state, use no globals and do not
// allocate. Everything that depends on secret data runs in constant time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillnet::Messaging::Crypto::SNTRUP761 {

inline constexpr std::size_t kPublicKeyBytes = 1158;
inline constexpr std::size_t kSecretKeyBytes = 1763;
inline constexpr std::size_t kCiphertextBytes = 1039;
inline constexpr std::size_t kSharedKeyBytes = 32;

// Fills exactly `n` bytes at `out`; `ctx` is the context given to the
// primitive, passed on unchanged.
using RandomFunc = void (*)(void* ctx, std::size_t n, std::uint8_t* out);

// SHA-512 of `in` into `out` (64 bytes), over OpenSSL's one-shot SHA512.
// Always returns 0.
int crypto_hash_sha512(std::uint8_t* out, const std::uint8_t* in, std::size_t inlen);

// A new key pair. Draws, in order: 761 four-byte values for each attempt at
// g, 761 four-byte values for f, then 191 bytes for rho in one call.
void sntrup761_keypair(std::uint8_t* pk, std::uint8_t* sk, void* random_ctx, RandomFunc random_fn);

// A ciphertext and its shared key for `pk`. Draws 761 four-byte values.
void sntrup761_enc(std::uint8_t* ct, std::uint8_t* k, const std::uint8_t* pk, void* random_ctx,
                   RandomFunc random_fn);

// The shared key of `ct` under `sk`. Never fails: a ciphertext that is not a
// valid encapsulation for this key pair yields a key derived from the secret
// rho instead (implicit rejection).
void sntrup761_dec(std::uint8_t* k, const std::uint8_t* ct, const std::uint8_t* sk);

// The two radix encodings inside keys and ciphertexts, open to tests: the
// public key's (761 coefficients in -2295..2295, 1158 bytes) and the rounded
// part of a ciphertext (761 multiples of 3 in that range, 1007 bytes).
namespace detail {
inline constexpr std::size_t kCoefficients = 761;
inline constexpr std::size_t kRoundedBytes = 1007;
void encodeRq(std::uint8_t* out, const std::int16_t* coeffs);
void decodeRq(std::int16_t* coeffs, const std::uint8_t* in);
void encodeRounded(std::uint8_t* out, const std::int16_t* coeffs);
void decodeRounded(std::int16_t* coeffs, const std::uint8_t* in);
}  // namespace detail

}  // namespace Quillnet::Messaging::Crypto::SNTRUP761
