#include "Quillnet/Messaging/Crypto/Hkdf.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>
#include "hex.h"

namespace {

using namespace Quillnet::Messaging::Crypto;

using Quillnet::Messaging::testing::unhex;
using Quillnet::Messaging::testing::hex;

// HMAC-SHA-512 through libsodium, independent of the OpenSSL code under test.
std::string hmac512(std::string_view key, std::string_view msg) {
  crypto_auth_hmacsha512_state st;
  crypto_auth_hmacsha512_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha512_update(&st, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  std::string out(64, '\0');
  crypto_auth_hmacsha512_final(&st, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// RFC 5869 extract and expand written out over that HMAC.
std::string referenceHkdf(std::string_view salt, std::string_view ikm, std::string_view info, std::size_t len) {
  const std::string prk = hmac512(salt, ikm);
  std::string okm, t;
  for (unsigned char j = 1; okm.size() < len; ++j) {
    t = hmac512(prk, t + std::string(info) + std::string(1, static_cast<char>(j)));
    okm += t;
  }
  return okm.substr(0, len);
}

// The HMAC underneath: RFC 4231 test cases 1-4, HMAC-SHA-512.
TEST(HmacSha512, Rfc4231Vectors) {
  struct Case {
    std::string key, data, mac;
  };
  const std::vector<Case> cases = {
      {std::string(20, '\x0b'), "Hi There",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1"
       "702e696c203a126854"},
      {"Jefe", "what do ya want for nothing?",
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b"
       "4b636e070a38bce737"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee894"
       "2674278859e13292fb"},
      {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f"
       "2de2adebeb10a298dd"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(hmac512(c.key, c.data)), c.mac) << c.data;
}

// The inputs of RFC 5869 test cases 1-3, run with SHA-512, plus an empty input
// key and an output of several blocks.
TEST(Hkdf, MatchesExtractAndExpand) {
  struct Case {
    std::string salt, ikm, info;
    std::size_t len;
  };
  const std::vector<Case> cases = {
      {unhex("000102030405060708090a0b0c"), std::string(22, '\x0b'), unhex("f0f1f2f3f4f5f6f7f8f9"), 42},
      {unhex("606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f909192"
             "939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf"),
       unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f30313233"
             "3435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f"),
       unhex("b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3"
             "e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"),
       82},
      {"", std::string(22, '\x0b'), "", 42},
      {"salt", "", "info", 64},
      {"", "ikm", "QuillnetSbChain", 1000},
  };
  for (const auto& c : cases) {
    const kit::Secret out = hkdf(c.salt, c.ikm, c.info, c.len);
    EXPECT_EQ(hex(out.view()), hex(referenceHkdf(c.salt, c.ikm, c.info, c.len))) << c.len;
  }
}

TEST(Hkdf, SaltAndLengthProperties) {
  // An empty HMAC key and 64 zero bytes are the same key once padded to the block.
  EXPECT_EQ(hkdf("", "secret", "info", 64).view(), hkdf(std::string(64, '\0'), "secret", "info", 64).view());
  // A key longer than the 128-byte block is hashed first.
  EXPECT_NE(hkdf("", "secret", "info", 64).view(), hkdf(std::string(129, '\0'), "secret", "info", 64).view());
  // Longer output extends shorter output: T(1) then the start of T(2).
  const kit::Secret long100 = hkdf("s", "k", "i", 100);
  const kit::Secret short64 = hkdf("s", "k", "i", 64);
  ASSERT_EQ(long100.size(), 100u);
  EXPECT_EQ(long100.view().substr(0, 64), short64.view());
  EXPECT_EQ(hkdf("s", "k", "i", hkdfMaxLength).size(), hkdfMaxLength);
  EXPECT_THROW((void)hkdf("s", "k", "i", hkdfMaxLength + 1), std::length_error);
  EXPECT_TRUE(hkdf("s", "k", "i", 0).empty());
}

TEST(SecretBoxChain, InitSplitsOneOutput) {
  const std::string salt = "handshake salt", secret(32, '\x42');
  const auto [ck1, ck2] = sbcInit(salt, secret);
  const kit::Secret out = hkdf(salt, secret, "QuillnetSbChainInit", 64);
  EXPECT_EQ(ck1.bytes(), out.view().substr(0, 32));
  EXPECT_EQ(ck2.bytes(), out.view().substr(32, 32));
  // Both ends compute the same keys.
  const auto [other1, other2] = sbcInit(salt, secret);
  EXPECT_EQ(other1.bytes(), ck1.bytes());
  EXPECT_EQ(other2.bytes(), ck2.bytes());
}

TEST(SecretBoxChain, StepLayoutAndProgress) {
  const SbChainKey ck(std::string(32, '\x07'));
  const auto [kn, next] = sbcHkdf(ck);
  const kit::Secret out = hkdf("", ck.bytes(), "QuillnetSbChain", 88);
  EXPECT_EQ(next.bytes(), out.view().substr(0, 32));
  EXPECT_EQ(kn.first.unSbKey(), out.view().substr(32, 32));
  EXPECT_EQ(kn.second.bytes(), out.view().substr(64, 24));

  // The same chain key gives the same step; the next chain key a new one.
  const auto [again, againNext] = sbcHkdf(ck);
  EXPECT_EQ(again.first, kn.first);
  EXPECT_EQ(again.second, kn.second);
  EXPECT_EQ(againNext.bytes(), next.bytes());
  const auto [kn2, next2] = sbcHkdf(next);
  EXPECT_FALSE(kn2.first == kn.first);
  EXPECT_NE(kn2.second, kn.second);
  EXPECT_NE(next2.bytes(), next.bytes());

  // The derived key and nonce work as a secret box pair.
  auto box = sbEncrypt(kn.first, kn.second, "block", 64);
  ASSERT_TRUE(box);
  auto opened = sbDecrypt(kn.first, kn.second, *box);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "block");
}

TEST(SecretBoxChain, ChainKeyRefusesWrongLength) {
  EXPECT_THROW(SbChainKey(std::string(31, 'a')), std::invalid_argument);
}

}  // namespace
