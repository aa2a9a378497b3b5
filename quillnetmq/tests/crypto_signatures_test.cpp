// Ed25519 and Ed448 signatures.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "Quillnet/Messaging/Crypto/Signatures.h"
#include "hex.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
using A = Algorithm;

using Quillnet::Messaging::testing::unhex;

template <A Alg>
PrivateKey<Alg> privateFrom(const std::string& raw) {
  return PrivateKey<Alg>(std::span<const std::uint8_t, privateKeySize(Alg)>(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

RandomCell newCell(std::uint8_t fill) {
  std::array<std::uint8_t, ChaChaDRG::kSeedSize> seed;
  seed.fill(fill);
  return RandomCell(ChaChaDRG(seed));
}

// RFC 8032 section 7.1 tests 1 to 3 and the Ed448 1-octet test of 7.4.
struct Vector {
  A alg;
  std::string secret, pub, msg, sig;
};
const Vector kVectors[] = {
    {A::Ed25519, "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {A::Ed25519, "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {A::Ed25519, "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {A::Ed448,
     "c4eab05d357007c632f3dbb48489924d552b08fe0c353a0d4a1f00acda2c463afbea67c5e8d2877c5e3bc397a659949ef8021e954e0a12274e",
     "43ba28f430cdff456ae531545f7ecd0ac834a55d9358c0372bfa0c6c6798c0866aea01eb00742802b8438ea4cb82169c235160627b4c3a9480",
     "03",
     "26b8f91727bd62897af15e41eb43c377efb9c610d48f2335cb0bd0087810f4352541b143c4b981b7e18f62de8ccdf633fc1bf037ab7cd779805e0dbcc0aae1cbcee1afb2e027df36bc04dcecbf154336c19f0af7e0a6472905e799f1953d2a0ff3348ab21aa4adafd1d234441cf807c03a00"},
};

APrivateSignKey signKeyOf(const Vector& v) {
  if (v.alg == A::Ed25519) return privateFrom<A::Ed25519>(unhex(v.secret));
  return privateFrom<A::Ed448>(unhex(v.secret));
}

TEST(Signatures, RfcVectorsSignAndVerify) {
  for (const auto& v : kVectors) {
    APrivateSignKey k = signKeyOf(v);
    auto [pub, priv] = signatureKeyPair(k);
    EXPECT_EQ(std::visit([](const auto& p) { return pubKeyBytes(p); }, pub.key()), unhex(v.pub));
    ASignature s = signWithKey(k, unhex(v.msg));
    EXPECT_EQ(s.algorithm(), v.alg);
    EXPECT_EQ(signatureToBytes(s), unhex(v.sig));
    EXPECT_TRUE(verify(pub, s, unhex(v.msg)));
    auto decoded = decodeSignature<ASignature>(unhex(v.sig));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(*decoded == s);
  }
}

TEST(Signatures, AnyBitFlipFailsVerification) {
  for (const auto& v : kVectors) {
    APrivateSignKey k = signKeyOf(v);
    APublicVerifyKey pub = publicKey(k);
    const std::string msg = "a message to sign";
    const std::string sig = signatureToBytes(signWithKey(k, msg));
    for (std::size_t i = 0; i < msg.size() * 8; i += 7) {
      std::string m = msg;
      m[i / 8] = static_cast<char>(m[i / 8] ^ (1 << (i % 8)));
      EXPECT_FALSE(verify(pub, *decodeSignature<ASignature>(sig), m));
    }
    for (std::size_t i = 0; i < sig.size() * 8; i += 5) {
      std::string s = sig;
      s[i / 8] = static_cast<char>(s[i / 8] ^ (1 << (i % 8)));
      EXPECT_FALSE(verify(pub, *decodeSignature<ASignature>(s), msg)) << "bit " << i;
    }
    std::string keyDer = std::visit([](const auto& p) { return pubKeyBytes(p); }, pub.key());
    for (std::size_t i = 0; i < keyDer.size() * 8; i += 11) {
      std::string kb = keyDer;
      kb[i / 8] = static_cast<char>(kb[i / 8] ^ (1 << (i % 8)));
      auto flipped = v.alg == A::Ed25519
                         ? APublicVerifyKey(PublicKey<A::Ed25519>(std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(kb.data()), 32)))
                         : APublicVerifyKey(PublicKey<A::Ed448>(std::span<const std::uint8_t, 57>(reinterpret_cast<const std::uint8_t*>(kb.data()), 57)));
      EXPECT_FALSE(verify(flipped, *decodeSignature<ASignature>(sig), msg));
    }
  }
}

TEST(Signatures, MismatchedAlgorithmsNeverVerify) {
  RandomCell cell = newCell(1);
  auto ed25519 = generateSignatureKeyPair(SignatureAlg::of<A::Ed25519>(), cell);
  auto ed448 = generateSignatureKeyPair(SignatureAlg::of<A::Ed448>(), cell);
  ASignature s448 = signWithKey(ed448.second, "m");
  EXPECT_TRUE(verify(ed448.first, s448, "m"));
  EXPECT_FALSE(verify(ed25519.first, s448, "m"));
  EXPECT_FALSE(verify(ed448.first, signWithKey(ed25519.second, "m"), "m"));
}

TEST(Signatures, SigningIsDeterministic) {
  RandomCell cell = newCell(2);
  auto [pub, priv] = generateKeyPair<A::Ed448>(cell);
  auto s1 = sign_(priv, "hello"), s2 = sign_(priv, "hello");
  EXPECT_TRUE(s1 == s2);
  EXPECT_TRUE(verify_(pub, s1, "hello"));
  EXPECT_FALSE(verify_(pub, s1, "hellO"));
}

TEST(Signatures, DecodingByLength) {
  for (std::size_t n : {0, 1, 63, 65, 113, 115, 128}) {
    auto r = decodeSignature<ASignature>(std::string(n, 'x'));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error(), "bad signature size");
  }
  std::string raw64(64, '\x07'), raw114(114, '\x09');
  auto s64 = decodeSignature<ASignature>(raw64);
  auto s114 = decodeSignature<ASignature>(raw114);
  ASSERT_TRUE(s64);
  ASSERT_TRUE(s114);
  EXPECT_EQ(s64->algorithm(), SEd25519);
  EXPECT_EQ(s114->algorithm(), SEd448);
  EXPECT_EQ(signatureToBytes(*s64), raw64);
  EXPECT_EQ(signatureToBytes(*s114), raw114);
  EXPECT_EQ(decodeSignature<Signature<A::Ed448>>(raw64).error(), "bad signature size");
  auto absent = decodeSignature<std::optional<ASignature>>("");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  EXPECT_TRUE(decodeSignature<std::optional<ASignature>>(raw64)->has_value());
}

TEST(Signatures, TextForm) {
  std::string raw64(64, '\xfb'), raw114(114, '\xff');
  std::string t64 = serializeSignature(*decodeSignature<ASignature>(raw64));
  std::string t114 = serializeSignature(*decodeSignature<Signature<A::Ed448>>(raw114));
  EXPECT_EQ(t64.size(), 88u);
  EXPECT_EQ(t64.substr(86), "==");
  EXPECT_EQ(t64.substr(0, 4), "+/v7");  // standard alphabet
  EXPECT_EQ(t114, std::string(152, '/'));
  EXPECT_EQ(serializeSignature(std::optional<ASignature>()), "");
}

}  // namespace
