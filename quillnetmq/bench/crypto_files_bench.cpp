// Streaming secret box and encrypted files against raw libsodium
// XSalsa20-Poly1305 over the same bytes: 16 KiB chunks in memory, and a
// 100 MiB file written and read in 16 KiB chunks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "Quillnet/Messaging/Crypto/File.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
namespace CF = Quillnet::Messaging::Crypto::File;

constexpr std::size_t kChunk = 16 * 1024;
constexpr std::size_t kFileSize = 100 * 1024 * 1024;

const std::array<std::uint8_t, 32> kKey{1, 2, 3};
const std::array<std::uint8_t, 24> kNonce{4, 5, 6};

std::uint8_t* bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

// libsodium by hand: XSalsa20 under HSalsa20(key, 0) at a block counter, Poly1305 keyed by block 0.
struct Raw {
  std::array<std::uint8_t, 32> k1{};
  crypto_onetimeauth_poly1305_state mac{};
  std::uint64_t offset = 32;  // keystream bytes used

  Raw() {
    const std::array<std::uint8_t, 16> zero{};
    crypto_core_hsalsa20(k1.data(), zero.data(), kKey.data(), nullptr);
    std::array<std::uint8_t, 32> macKey{};
    crypto_stream_xsalsa20(macKey.data(), macKey.size(), kNonce.data(), k1.data());
    crypto_onetimeauth_poly1305_init(&mac, macKey.data());
  }
  // XOR with the keystream from `offset` on; a block cut at either end is generated whole.
  void xorStream(std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const std::uint64_t block = offset / 64;
      const std::size_t in = offset % 64;
      if (in == 0 && n >= 64) {
        const std::size_t whole = n - n % 64;
        crypto_stream_xsalsa20_xor_ic(p, p, whole, kNonce.data(), block, k1.data());
        p += whole, n -= whole, offset += whole;
        continue;
      }
      std::array<std::uint8_t, 64> ks{};
      crypto_stream_xsalsa20_xor_ic(ks.data(), ks.data(), 64, kNonce.data(), block, k1.data());
      const std::size_t take = std::min<std::size_t>(64 - in, n);
      for (std::size_t i = 0; i < take; ++i) p[i] ^= ks[in + i];
      p += take, n -= take, offset += take;
    }
  }
  void encrypt(std::uint8_t* p, std::size_t n) {
    xorStream(p, n);
    crypto_onetimeauth_poly1305_update(&mac, p, n);
  }
  void decrypt(std::uint8_t* p, std::size_t n) {
    crypto_onetimeauth_poly1305_update(&mac, p, n);
    xorStream(p, n);
  }
};

void BM_CryptoFiles_StreamChunk16K_Ours(benchmark::State& state) {
  std::string buf(kChunk, 'x');
  auto st = Lazy::sbInitBytes(kKey, kNonce);
  for (auto _ : state) {
    st->encrypt(bytes(buf), bytes(buf), buf.size());
    benchmark::DoNotOptimize(buf.data());
  }
  benchmark::DoNotOptimize(st->auth());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

void BM_CryptoFiles_StreamChunk16K_Raw(benchmark::State& state) {
  std::string buf(kChunk, 'x');
  Raw raw;
  for (auto _ : state) {
    raw.encrypt(bytes(buf), kChunk);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("crypto_files_bench_") + name)).string();
}

CF::CryptoFileArgs benchArgs() {
  return {unsafeSbKey(std::string_view(reinterpret_cast<const char*>(kKey.data()), kKey.size())),
          cbNonce(std::string_view(reinterpret_cast<const char*>(kNonce.data()), kNonce.size()))};
}

// The encrypted file both read benchmarks read: 100 MiB of "x".
CF::CryptoFile sampleFile() {
  const CF::CryptoFile file{tempPath("sample"), benchArgs()};
  std::error_code missing;
  if (std::filesystem::file_size(file.filePath, missing) != kFileSize + 16) {
    (void)CF::writeFile(file, {std::string(kFileSize, 'x')});
  }
  return file;
}

void BM_CryptoFiles_File100M_Write_Ours(benchmark::State& state) {
  const CF::CryptoFile file{tempPath("ours"), benchArgs()};
  const CF::Chunks chunk{std::string(kChunk, 'x')};
  for (auto _ : state) {
    auto r = CF::withFile(file, CF::IOMode::WriteMode,
                          [&](CF::CryptoFileHandle& h) -> kit::Expected<int, CF::FTCryptoError> {
                            for (std::size_t n = 0; n < kFileSize; n += kChunk) CF::hPut(h, chunk);
                            CF::hPutTag(h);
                            return 0;
                          });
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  std::filesystem::remove(file.filePath);
}

void BM_CryptoFiles_File100M_Write_Raw(benchmark::State& state) {
  const std::string path = tempPath("raw");
  std::string buf(kChunk, 'x');
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Raw raw;
    for (std::size_t n = 0; n < kFileSize; n += kChunk) {
      std::fill(buf.begin(), buf.end(), 'x');
      raw.encrypt(bytes(buf), kChunk);
      benchmark::DoNotOptimize(::write(fd, buf.data(), buf.size()));
    }
    std::array<std::uint8_t, 16> tag{};
    crypto_onetimeauth_poly1305_final(&raw.mac, tag.data());
    benchmark::DoNotOptimize(::write(fd, tag.data(), tag.size()));
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  std::filesystem::remove(path);
}

void BM_CryptoFiles_File100M_Read_Ours(benchmark::State& state) {
  const CF::CryptoFile file = sampleFile();
  for (auto _ : state) {
    auto r =
        CF::withFile(file, CF::IOMode::ReadMode, [&](CF::CryptoFileHandle& h) -> kit::Expected<int, CF::FTCryptoError> {
          for (std::size_t n = 0; n < kFileSize; n += kChunk) benchmark::DoNotOptimize(CF::hGet(h, kChunk));
          auto tag = CF::hGetTag(h);
          if (!tag) return tag.error();
          return 0;
        });
    if (!r) state.SkipWithError("tag mismatch");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_CryptoFiles_File100M_Read_Raw(benchmark::State& state) {
  const std::string path = sampleFile().filePath;
  std::string buf(kChunk, '\0');
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    Raw raw;
    for (std::size_t n = 0; n < kFileSize; n += kChunk) {
      benchmark::DoNotOptimize(::read(fd, buf.data(), buf.size()));
      raw.decrypt(bytes(buf), kChunk);
    }
    std::array<std::uint8_t, 16> tag{}, stored{};
    crypto_onetimeauth_poly1305_final(&raw.mac, tag.data());
    benchmark::DoNotOptimize(::read(fd, stored.data(), stored.size()));
    if (sodium_memcmp(tag.data(), stored.data(), 16) != 0) state.SkipWithError("tag mismatch");
    if (buf != std::string(kChunk, 'x')) state.SkipWithError("wrong plaintext");
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  std::filesystem::remove(path);  // the last of the file benchmarks
}

}  // namespace

BENCHMARK(BM_CryptoFiles_StreamChunk16K_Ours);
BENCHMARK(BM_CryptoFiles_StreamChunk16K_Raw);
BENCHMARK(BM_CryptoFiles_File100M_Write_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CryptoFiles_File100M_Write_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CryptoFiles_File100M_Read_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CryptoFiles_File100M_Read_Raw)->Unit(benchmark::kMillisecond);
