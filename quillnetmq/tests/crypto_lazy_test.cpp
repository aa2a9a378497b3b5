// The streaming secret box: NaCl's box vector, chunking that never changes
// the bytes or the tag, the tail-tag packets and the length-prefixed frame.
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Quillnet/Messaging/Crypto/Lazy.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
using namespace Quillnet::Messaging::Crypto::Lazy;

std::string fromHex(std::string_view hex) {
  std::string out(hex.size() / 2, '\0');
  size_t len = 0;
  EXPECT_EQ(sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(), hex.size(), nullptr,
                           &len, nullptr),
            0);
  out.resize(len);
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> arrayOf(std::string_view bytes) {
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(bytes.size(), N);
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

std::string join(const Chunks& chunks) {
  std::string out;
  for (const auto& c : chunks) out += c;
  return out;
}

std::string tagBytes(const Poly1305Tag& t) { return std::string(asBytes(t)); }

std::string randomString(std::size_t n) {
  std::string s(n, '\0');
  randombytes_buf(s.data(), s.size());
  return s;
}

// Cuts `content` into pieces of the sizes in `pattern`, repeated; a 0 in the
// pattern adds an empty chunk.
Chunks cut(const std::string& content, const std::vector<std::size_t>& pattern) {
  Chunks out;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < content.size(); ++i) {
    const std::size_t n = std::min(pattern[i % pattern.size()], content.size() - pos);
    out.push_back(content.substr(pos, n));
    pos += n;
  }
  return out;
}

// NaCl paper: Alice and Bob's raw X25519 secret, nonce, message and box.
const std::string kShared = fromHex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
const std::string kNonce = fromHex("69696ee955b62b73cd62bda875fc73d68219e0036b7a0b37");
const std::string kMessage = fromHex(
    "be075fc53c81f2d5cf141316ebeb0c7b5228c52a4c62cbd44b66849b64244ffce5ecbaaf33bd751a1ac728d45e6c61296cdc3c01233561f4"
    "1db66cce314adb310e3be8250c46f06dceea3a7fa1348057e2f6556ad6b1318a024a838f21af1fde048977eb48f59ffd4924ca1c60902e52"
    "f0a089bc76897040e082f937763848645e0705");
const std::string kTag = fromHex("f3ffc7703f9400e52a7dfb4b3d3305d9");
const std::string kCiphertext = fromHex(
    "8e993b9f48681273c29650ba32fc76ce48332ea7164d96a4476fb8c531a1186ac0dfc17c98dce87b4da7f011ec48c97271d2c20f9b928fe2"
    "270d6fb863d51738b48eeee314a7cc8ab932164548e526ae90224368517acfeabd6bb3732bc0e9da99832b61ca01b6de56244a9e88d5f9b3"
    "7973f622a43d14a6599b1f654cb45a74e355a5");

const auto kSharedKey = arrayOf<32>(kShared);
const auto kNonceBytes = arrayOf<24>(kNonce);

SbStreamState init(const std::array<std::uint8_t, 32>& key = kSharedKey) {
  auto st = sbInitBytes(key, kNonceBytes);
  EXPECT_TRUE(st.ok());
  return std::move(*st);
}

TEST(StreamingBox, MatchesNaClBoxForTheRawSharedSecret) {
  auto [c, st] = sbEncryptChunk(init(), kMessage);
  EXPECT_EQ(c, kCiphertext);
  EXPECT_EQ(tagBytes(sbAuth(st)), kTag);

  // The same through the typed X25519 secret.
  auto typed = cbInit(DhSecretX25519(kSharedKey), cbNonce(kNonce));
  ASSERT_TRUE(typed.ok());
  auto [c2, st2] = sbEncryptChunk(std::move(*typed), kMessage);
  EXPECT_EQ(c2, kCiphertext);
  EXPECT_EQ(tagBytes(sbAuth(st2)), kTag);

  auto packet = secretBoxTailTag(sbEncryptChunk, kSharedKey, kNonceBytes, {kMessage});
  ASSERT_TRUE(packet.ok());
  EXPECT_EQ(join(*packet), kCiphertext + kTag);
  EXPECT_EQ(packet->back(), kTag);
}

TEST(StreamingBox, SymmetricKeyIsPreHashedLikeTheBoxes) {
  const std::string key = randomString(32);
  SbKey sbKey = unsafeSbKey(key);
  const CbNonce nonce = cbNonce(kNonce);
  const std::string msg = randomString(1000);

  auto st = sbInit(sbKey, nonce);
  ASSERT_TRUE(st.ok());
  auto [c, next] = sbEncryptChunk(std::move(*st), msg);
  const Poly1305Tag tag = sbAuth(next);

  // NaCl crypto_secretbox keyed with HSalsa20(K, 16 zero bytes) gives the same box ...
  const unsigned char zero[16] = {};
  unsigned char k1[32];
  crypto_core_hsalsa20(k1, zero, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  std::string ref(msg.size(), '\0');
  Poly1305Tag refTag{};
  auto run = [&](const unsigned char* k) {
    crypto_secretbox_detached(reinterpret_cast<unsigned char*>(ref.data()), refTag.data(),
                              reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                              reinterpret_cast<const unsigned char*>(kNonce.data()), k);
  };
  run(k1);
  EXPECT_EQ(c, ref);
  EXPECT_EQ(tag, refTag);
  // ... and keyed with K itself does not.
  run(reinterpret_cast<const unsigned char*>(key.data()));
  EXPECT_NE(c, ref);
  EXPECT_NE(tag, refTag);
}

TEST(StreamingBox, ChunkBoundariesNeverChangeBytesOrTag) {
  const std::string content = randomString(20000);
  auto whole = secretBox(sbEncryptChunk, kSharedKey, kNonceBytes, {content});
  ASSERT_TRUE(whole.ok());
  const std::string ciphertext = join(whole->second);

  const std::vector<std::vector<std::size_t>> patterns = {
      {1}, {7}, {15}, {16}, {17}, {63}, {64}, {65}, {4096}, {0, 1, 0, 63, 65, 0, 4096}, {33, 100, 7, 1000, 16},
  };
  for (const auto& pattern : patterns) {
    const Chunks pieces = cut(content, pattern);
    auto [cipherChunks, encState] = sbEncryptChunkLazy(init(), pieces);
    EXPECT_EQ(join(cipherChunks), ciphertext) << "first piece " << pattern[0];
    EXPECT_EQ(sbAuth(encState), whole->first);
    // One output chunk per non-empty input chunk, each of its input's length.
    Chunks nonEmpty;
    for (const auto& p : pieces)
      if (!p.empty()) nonEmpty.push_back(p);
    ASSERT_EQ(cipherChunks.size(), nonEmpty.size());
    for (std::size_t i = 0; i < nonEmpty.size(); ++i) EXPECT_EQ(cipherChunks[i].size(), nonEmpty[i].size());

    // Decrypting in another split gives the content back and the sender's tag.
    auto [plainChunks, decState] = sbDecryptChunkLazy(init(), cut(ciphertext, {pattern.rbegin(), pattern.rend()}));
    EXPECT_EQ(join(plainChunks), content);
    EXPECT_EQ(sbAuth(decState), whole->first);
  }
}

TEST(StreamingBox, EmptyInput) {
  auto packet = secretBoxTailTag(sbEncryptChunk, kSharedKey, kNonceBytes, {});
  ASSERT_TRUE(packet.ok());
  ASSERT_EQ(packet->size(), 1u);
  // The tag of the empty message: NaCl's box of nothing.
  Poly1305Tag ref{};
  unsigned char k1[32];
  const unsigned char zero[16] = {};
  crypto_core_hsalsa20(k1, zero, kSharedKey.data(), nullptr);
  unsigned char none[1] = {};
  crypto_secretbox_detached(none, ref.data(), none, 0, kNonceBytes.data(), k1);
  EXPECT_EQ((*packet)[0], tagBytes(ref));

  auto [out, st] = sbEncryptChunkLazy(init(), {"", ""});
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(sbAuth(st), ref);
}

// The frame: 8-byte big-endian length, body, "#" filler.
std::string frame(std::int64_t len, const std::string& body, std::size_t padded) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint64_t>(len) >> (56 - 8 * i)) & 0xff);
  out += body;
  if (out.size() < padded) out.append(padded - out.size(), '#');
  return out;
}

Chunks boxed(const std::string& plain) {
  auto packet = secretBoxTailTag(sbEncryptChunk, kSharedKey, kNonceBytes, cut(plain, {5, 11}));
  EXPECT_TRUE(packet.ok());
  return *packet;
}

TEST(StreamingBox, DecryptTailTagFramed) {
  const std::string body = "hello, file";
  const std::string plain = frame(static_cast<std::int64_t>(body.size()), body, 100);
  const Chunks packet = boxed(plain);
  const std::string all = join(packet);

  auto ok = sbDecryptTailTag(kSharedKey, kNonceBytes, 100, packet);
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(ok->first);
  EXPECT_EQ(join(ok->second), body);

  // Received tags of 15 and 17 bytes, and a flipped tag byte, are invalid; the body still comes.
  struct Case {
    std::string packet;
    const char* what;
  };
  std::string flipped = all;
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  const Case bad[] = {
      {all.substr(0, all.size() - 1), "15-byte tag"},
      {all + "x", "17-byte tag"},
      {flipped, "flipped tag"},
      {all.substr(0, 100), "no tag"},
  };
  for (const Case& c : bad) {
    auto r = sbDecryptTailTag(kSharedKey, kNonceBytes, 100, cut(c.packet, {9, 31}));
    ASSERT_TRUE(r.ok()) << c.what;
    EXPECT_FALSE(r->first) << c.what;
    EXPECT_EQ(join(r->second), body) << c.what;
  }

  // Without the frame: all decrypted bytes.
  auto raw = sbDecryptTailTagNoPad(kSharedKey, kNonceBytes, 100, packet);
  ASSERT_TRUE(raw.ok());
  EXPECT_TRUE(raw->first);
  EXPECT_EQ(join(raw->second), plain);
}

TEST(StreamingBox, DecryptTailTagBadFrames) {
  // A packet cut inside the frame's length prefix, and a negative length,
  // are invalid messages whatever the tag says.
  const Chunks shortFrame = boxed(frame(3, "abc", 20));
  const std::string all = join(shortFrame);
  const Chunks negative = boxed(frame(-1, "abc", 20));
  const std::pair<Chunks, std::int64_t> cases[] = {
      {{all.substr(0, 7)}, 20},
      {shortFrame, 7},
      {shortFrame, 0},
      {negative, 20},
  };
  for (const auto& [packet, len] : cases) {
    auto r = sbDecryptTailTag(kSharedKey, kNonceBytes, len, packet);
    ASSERT_FALSE(r.ok()) << len;
    EXPECT_EQ(r.error(), CryptoError::CryptoInvalidMsgError());
  }
}

TEST(SplitLen, Cases) {
  struct Case {
    Chunks in;
    bool ok;
    std::int64_t len;
    std::string body;
  };
  const std::string ten = std::string("\0\0\0\0\0\0\0\x0a", 8);
  const Case cases[] = {
      {{std::string(7, '\0')}, false, 0, ""},
      {{std::string(8, '\0')}, true, 0, ""},
      {{std::string("\x80\0\0\0\0\0\0\0", 8)}, false, 0, ""},
      {{std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8)}, false, 0, ""},
      {{ten + "xyz"}, true, 10, "xyz"},
      {{ten.substr(0, 3), "", ten.substr(3), "0123", "456789abc"}, true, 10, "0123456789"},
      {{std::string("\0\0\0\x01\0\0\0\x02", 8) + "ab"}, true, 0x100000002, "ab"},
  };
  for (const Case& c : cases) {
    auto r = splitLen(c.in);
    ASSERT_EQ(r.ok(), c.ok) << join(c.in).size();
    if (!c.ok) {
      EXPECT_EQ(r.error(), CryptoError::CryptoInvalidMsgError());
      continue;
    }
    EXPECT_EQ(r->first, c.len);
    EXPECT_EQ(join(r->second), c.body);
  }
}

TEST(ChunkDigests, MatchStandardDigests) {
  struct Case {
    Chunks in;
    std::string sha256, sha512;
  };
  const std::string emptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string emptySha512 =
      "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81"
      "a"
      "538327af927da3e";
  const std::string abcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string abcSha512 =
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
      "2"
      "a9ac94fa54ca49f";
  const Case cases[] = {
      {{}, emptySha256, emptySha512},
      {{"", ""}, emptySha256, emptySha512},
      {{"abc"}, abcSha256, abcSha512},
      {{"a", "", "bc"}, abcSha256, abcSha512},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256Hash(c.in), fromHex(c.sha256));
    EXPECT_EQ(sha512Hash(c.in), fromHex(c.sha512));
  }
}

}  // namespace
