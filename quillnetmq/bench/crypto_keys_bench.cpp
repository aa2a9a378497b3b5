// Signing, verification and key generation: ours next to the raw OpenSSL
// EVP calls on the same keys, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <string>

#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "Quillnet/Messaging/Crypto/Signatures.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
using A = Algorithm;

const std::string kMessage(256, 'm');

RandomCell& benchCell() {
  static RandomCell cell = [] {
    std::array<std::uint8_t, ChaChaDRG::kSeedSize> seed{};
    return RandomCell(ChaChaDRG(seed));
  }();
  return cell;
}

std::string rawSign(EVP_PKEY* key, std::size_t size) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string sig(size, '\0');
  std::size_t len = size;
  EVP_DigestSignInit_ex(ctx, nullptr, nullptr, nullptr, nullptr, key, nullptr);
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(kMessage.data()), kMessage.size());
  EVP_MD_CTX_free(ctx);
  return sig;
}

template <A Alg>
void BM_CryptoKeys_Sign(benchmark::State& state) {
  auto [pub, priv] = generateKeyPair<Alg>(benchCell());
  for (auto _ : state) benchmark::DoNotOptimize(sign_(priv, kMessage));
}

template <A Alg>
void BM_CryptoKeys_RawSign(benchmark::State& state) {
  auto [pub, priv] = generateKeyPair<Alg>(benchCell());
  for (auto _ : state) benchmark::DoNotOptimize(rawSign(priv.evpKey(), signatureSize(Alg)));
}

template <A Alg>
void BM_CryptoKeys_Verify(benchmark::State& state) {
  auto [pub, priv] = generateKeyPair<Alg>(benchCell());
  auto sig = sign_(priv, kMessage);
  for (auto _ : state) benchmark::DoNotOptimize(verify_(pub, sig, kMessage));
}

// The raw call builds its key from the raw public bytes too, as a verifier
// that receives a key in a message has to.
template <A Alg>
void BM_CryptoKeys_RawVerify(benchmark::State& state) {
  auto [pub, priv] = generateKeyPair<Alg>(benchCell());
  std::string sig = rawSign(priv.evpKey(), signatureSize(Alg));
  int type = Alg == A::Ed25519 ? EVP_PKEY_ED25519 : EVP_PKEY_ED448;
  for (auto _ : state) {
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(type, nullptr, pub.bytes().data(), pub.bytes().size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit_ex(ctx, nullptr, nullptr, nullptr, nullptr, key, nullptr);
    benchmark::DoNotOptimize(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                                              reinterpret_cast<const unsigned char*>(kMessage.data()), kMessage.size()));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
  }
}

template <A Alg>
void BM_CryptoKeys_Generate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(generateKeyPair<Alg>(benchCell()));
}

// Key generation and the raw public key out of it.
template <A Alg>
void BM_CryptoKeys_RawGenerate(benchmark::State& state) {
  const char* name = Alg == A::X25519 ? "X25519" : "X448";
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr);
  for (auto _ : state) {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    std::array<std::uint8_t, 56> pub;
    std::size_t len = pub.size();
    EVP_PKEY_get_raw_public_key(key, pub.data(), &len);
    benchmark::DoNotOptimize(pub);
    EVP_PKEY_free(key);
  }
  EVP_PKEY_CTX_free(ctx);
}

BENCHMARK(BM_CryptoKeys_Sign<A::Ed25519>);
BENCHMARK(BM_CryptoKeys_RawSign<A::Ed25519>);
BENCHMARK(BM_CryptoKeys_Sign<A::Ed448>);
BENCHMARK(BM_CryptoKeys_RawSign<A::Ed448>);
BENCHMARK(BM_CryptoKeys_Verify<A::Ed25519>);
BENCHMARK(BM_CryptoKeys_RawVerify<A::Ed25519>);
BENCHMARK(BM_CryptoKeys_Verify<A::Ed448>);
BENCHMARK(BM_CryptoKeys_RawVerify<A::Ed448>);
BENCHMARK(BM_CryptoKeys_Generate<A::X25519>);
BENCHMARK(BM_CryptoKeys_RawGenerate<A::X25519>);
BENCHMARK(BM_CryptoKeys_Generate<A::X448>);
BENCHMARK(BM_CryptoKeys_RawGenerate<A::X448>);

}  // namespace
