// Base64url text forms of 256 bytes, ours beside libsodium's codec in the same run.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>

#include "Quillnet/Messaging/Encoding/String.h"

namespace {

namespace S = Quillnet::Messaging::Encoding::String;

std::string sampleBytes() {
  std::string b(256, '\0');
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 37 + 11);
  return b;
}

void BM_EncodingBase64urlEncode(benchmark::State& state) {
  const std::string bytes = sampleBytes();
  for (auto _ : state) benchmark::DoNotOptimize(S::base64urlEncode(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_EncodingBase64urlEncodeSodium(benchmark::State& state) {
  const std::string bytes = sampleBytes();
  const int variant = sodium_base64_VARIANT_URLSAFE;
  for (auto _ : state) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    out.pop_back();  // the terminating zero
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_EncodingBase64urlDecode(benchmark::State& state) {
  const std::string bytes = sampleBytes();
  const std::string text = S::base64urlEncode(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(S::strDecode<std::string>(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_EncodingBase64urlDecodeSodium(benchmark::State& state) {
  const std::string bytes = sampleBytes();
  const std::string text = S::base64urlEncode(bytes);
  for (auto _ : state) {
    std::string out(bytes.size(), '\0');
    std::size_t len = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                      &len, nullptr, sodium_base64_VARIANT_URLSAFE);
    out.resize(len);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_EncodingBase64urlEncode);
BENCHMARK(BM_EncodingBase64urlEncodeSodium);
BENCHMARK(BM_EncodingBase64urlDecode);
BENCHMARK(BM_EncodingBase64urlDecodeSodium);

}  // namespace
