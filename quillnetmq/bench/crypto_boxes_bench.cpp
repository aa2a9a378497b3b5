// Boxes, AES-GCM, HKDF and compression next to the raw library calls they wrap.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>
#include <zstd.h>

#include <string>

#include "Quillnet/Messaging/Compression.h"
#include "Quillnet/Messaging/Crypto/AesGcm.h"
#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Hkdf.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"

namespace {

using namespace Quillnet::Messaging;
using namespace Quillnet::Messaging::Crypto;

constexpr std::size_t kSize = 16 * 1024;
const std::string kMessage(kSize, 'm');
const std::string kKey(32, 'k');
const std::string kNonce(24, 'n');

unsigned char* u8(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* u8(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

void BM_Boxes_SecretBox16K(benchmark::State& state) {
  const SbKey key = unsafeSbKey(kKey);
  const CbNonce nonce = cbNonce(kNonce);
  for (auto _ : state) benchmark::DoNotOptimize(cryptoBox(key, nonce, kMessage));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_SecretBox16K);

void BM_Boxes_SecretBox16K_Raw(benchmark::State& state) {
  std::string out(kSize + crypto_secretbox_MACBYTES, '\0');
  for (auto _ : state) {
    crypto_secretbox_easy(u8(out), u8(kMessage), kSize, u8(kNonce), u8(kKey));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_SecretBox16K_Raw);

void BM_Boxes_SecretBoxOpen16K(benchmark::State& state) {
  const SbKey key = unsafeSbKey(kKey);
  const CbNonce nonce = cbNonce(kNonce);
  const std::string box = cryptoBox(key, nonce, kMessage);
  for (auto _ : state) benchmark::DoNotOptimize(sbDecryptNoPad_(key, nonce, box));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_SecretBoxOpen16K);

void BM_Boxes_SecretBoxOpen16K_Raw(benchmark::State& state) {
  std::string box(kSize + crypto_secretbox_MACBYTES, '\0'), out(kSize, '\0');
  crypto_secretbox_easy(u8(box), u8(kMessage), kSize, u8(kNonce), u8(kKey));
  for (auto _ : state) {
    benchmark::DoNotOptimize(crypto_secretbox_open_easy(u8(out), u8(box), box.size(), u8(kNonce), u8(kKey)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_SecretBoxOpen16K_Raw);

const EVP_CIPHER* gcmCipher() {
  static EVP_CIPHER* const c = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return c;
}

// encryptAEAD pads to 2 bytes more than the message: the same bytes go through GCM.
void BM_Boxes_AesGcm16K(benchmark::State& state) {
  const Key key(kKey);
  const IV iv{std::string(16, 'i')};
  for (auto _ : state) benchmark::DoNotOptimize(encryptAEAD(key, iv, kSize + 2, "ad", kMessage));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_AesGcm16K);

// The EVP calls of one GCM encryption: ivLen-byte IV, 2 bytes of associated
// data, the message and `extra` more bytes.
void rawGcm(benchmark::State& state, int ivLen, std::size_t extra) {
  const std::string iv(static_cast<std::size_t>(ivLen), 'i'), tail(extra, '#');
  std::string out(kSize + extra, '\0');
  unsigned char tag[16];
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, gcmCipher(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, ivLen, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, u8(kKey), u8(iv));
    EVP_EncryptUpdate(ctx, nullptr, &len, u8("ad"), 2);
    EVP_EncryptUpdate(ctx, u8(out), &len, u8(kMessage), static_cast<int>(kSize));
    if (extra > 0) EVP_EncryptUpdate(ctx, u8(out) + kSize, &len, u8(tail), static_cast<int>(extra));
    EVP_EncryptFinal_ex(ctx, tag, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Boxes_AesGcm16K_Raw(benchmark::State& state) { rawGcm(state, 16, 2); }
BENCHMARK(BM_Boxes_AesGcm16K_Raw);

void BM_Boxes_AesGcmNoPad16K(benchmark::State& state) {
  const Key key(kKey);
  const GCMIV iv = gcmIV(std::string(12, 'i')).value();
  for (auto _ : state) benchmark::DoNotOptimize(encryptAESNoPad(key, iv, "ad", kMessage));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_AesGcmNoPad16K);

void BM_Boxes_AesGcmNoPad16K_Raw(benchmark::State& state) { rawGcm(state, 12, 0); }
BENCHMARK(BM_Boxes_AesGcmNoPad16K_Raw);

void BM_Boxes_Hkdf88(benchmark::State& state) {
  const std::string ikm(32, 'c');
  for (auto _ : state) benchmark::DoNotOptimize(hkdf({}, ikm, "QuillnetSbChain", 88));
}
BENCHMARK(BM_Boxes_Hkdf88);

void BM_Boxes_Hkdf88_Raw(benchmark::State& state) {
  static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
  std::string ikm(32, 'c'), info = "QuillnetSbChain", out(88, '\0');
  char digest[] = "SHA512", salt = 0;
  for (auto _ : state) {
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, &salt, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_derive(ctx, u8(out), out.size(), params);
    EVP_KDF_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Boxes_Hkdf88_Raw);

void BM_Boxes_SbcHkdf(benchmark::State& state) {
  const SbChainKey ck(std::string(32, 'c'));
  for (auto _ : state) benchmark::DoNotOptimize(sbcHkdf(ck));
}
BENCHMARK(BM_Boxes_SbcHkdf);

// A batch of chat messages as the chat protocol sends them.
const std::string& chatBatch() {
  static const std::string batch = [] {
    std::string b = "[";
    for (int i = 0; b.size() < kSize - 200; ++i)
      b += R"({"v":"1-8","msgId":"bXNnLTEyMzQ1)" + std::to_string(i) +
           R"(","event":"x.msg.new","params":{"content":{"type":"text","text":"see you at )" +
           std::to_string(10 + i % 12) + R"(:30, bring the notes for part )" + std::to_string(i % 7) + R"("}}},)";
    b.back() = ']';
    b.resize(kSize, ' ');
    return b;
  }();
  return batch;
}

void BM_Boxes_Zstd16K(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Compression::compress1(chatBatch()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_Zstd16K);

void BM_Boxes_Zstd16K_Raw(benchmark::State& state) {
  std::string out(ZSTD_compressBound(kSize), '\0');
  for (auto _ : state)
    benchmark::DoNotOptimize(ZSTD_compress(out.data(), out.size(), chatBatch().data(), kSize, 3));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_Zstd16K_Raw);

void BM_Boxes_Unzstd16K(benchmark::State& state) {
  const Compression::Compressed c = Compression::compress1(chatBatch());
  for (auto _ : state) benchmark::DoNotOptimize(Compression::decompress1(65536, c));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_Unzstd16K);

void BM_Boxes_Unzstd16K_Raw(benchmark::State& state) {
  const Compression::Compressed c = Compression::compress1(chatBatch());
  std::string out(kSize, '\0');
  for (auto _ : state)
    benchmark::DoNotOptimize(ZSTD_decompress(out.data(), out.size(), c.bytes.data(), c.bytes.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Boxes_Unzstd16K_Raw);

// X25519 and X448 shared secrets. Both sides build the peer's OpenSSL key
// from its raw bytes on every call, as a received key arrives.
template <Algorithm A>
void BM_Boxes_Dh(benchmark::State& state) {
  auto cell = RandomCell::fromSystemEntropy();
  const KeyPair<A> alice = generateKeyPair<A>(*cell);
  const KeyPair<A> bob = generateKeyPair<A>(*cell);
  for (auto _ : state) benchmark::DoNotOptimize(dhSharedSecret(bob.first, alice.second));
}
BENCHMARK(BM_Boxes_Dh<Algorithm::X25519>);
BENCHMARK(BM_Boxes_Dh<Algorithm::X448>);

template <Algorithm A>
void BM_Boxes_Dh_Raw(benchmark::State& state) {
  const int id = A == Algorithm::X25519 ? EVP_PKEY_X25519 : EVP_PKEY_X448;
  EVP_PKEY* mine = EVP_PKEY_Q_keygen(nullptr, nullptr, A == Algorithm::X25519 ? "X25519" : "X448");
  EVP_PKEY* theirs = EVP_PKEY_Q_keygen(nullptr, nullptr, A == Algorithm::X25519 ? "X25519" : "X448");
  unsigned char peer_raw[56];
  std::size_t peer_len = sizeof peer_raw;
  EVP_PKEY_get_raw_public_key(theirs, peer_raw, &peer_len);
  unsigned char out[56];
  for (auto _ : state) {
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(id, nullptr, peer_raw, peer_len);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, mine, nullptr);
    std::size_t len = sizeof out;
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer(ctx, peer);
    EVP_PKEY_derive(ctx, out, &len);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    benchmark::DoNotOptimize(out);
  }
  EVP_PKEY_free(mine);
  EVP_PKEY_free(theirs);
}
BENCHMARK(BM_Boxes_Dh_Raw<Algorithm::X25519>);
BENCHMARK(BM_Boxes_Dh_Raw<Algorithm::X448>);

}  // namespace
