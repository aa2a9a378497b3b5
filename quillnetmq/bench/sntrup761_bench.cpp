// sntrup761 key generation, encapsulation and decapsulation, each per second.
// Aims on the project machine (Release): key generation under 10 ms,
// encapsulation under 2 ms, decapsulation under 3 ms. Key generation and
// encapsulation include their 4-byte random draws, one libsodium call each.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <cstdint>

#include "Quillnet/Messaging/Crypto/SNTRUP761/sntrup761.h"

namespace {

namespace S = Quillnet::Messaging::Crypto::SNTRUP761;

// libsodium's generator behind the primitive's random callback.
void sodiumRandom(void*, std::size_t n, std::uint8_t* out) { randombytes_buf(out, n); }

struct Keys {
  std::array<std::uint8_t, S::kPublicKeyBytes> pk{};
  std::array<std::uint8_t, S::kSecretKeyBytes> sk{};
  std::array<std::uint8_t, S::kCiphertextBytes> ct{};
  std::array<std::uint8_t, S::kSharedKeyBytes> k{};

  Keys() {
    S::sntrup761_keypair(pk.data(), sk.data(), nullptr, sodiumRandom);
    S::sntrup761_enc(ct.data(), k.data(), pk.data(), nullptr, sodiumRandom);
  }
};

void BM_Sntrup761_Keypair(benchmark::State& state) {
  Keys keys;
  for (auto _ : state) {
    S::sntrup761_keypair(keys.pk.data(), keys.sk.data(), nullptr, sodiumRandom);
    benchmark::DoNotOptimize(keys.sk.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sntrup761_Keypair)->Unit(benchmark::kMillisecond);

void BM_Sntrup761_Enc(benchmark::State& state) {
  Keys keys;
  for (auto _ : state) {
    S::sntrup761_enc(keys.ct.data(), keys.k.data(), keys.pk.data(), nullptr, sodiumRandom);
    benchmark::DoNotOptimize(keys.k.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sntrup761_Enc)->Unit(benchmark::kMillisecond);

void BM_Sntrup761_Dec(benchmark::State& state) {
  Keys keys;
  std::array<std::uint8_t, S::kSharedKeyBytes> k{};
  for (auto _ : state) {
    S::sntrup761_dec(k.data(), keys.ct.data(), keys.sk.data());
    benchmark::DoNotOptimize(k.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sntrup761_Dec)->Unit(benchmark::kMillisecond);

}  // namespace
