#include "Quillnet/Messaging/Crypto/AesGcm.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

#include "Quillnet/Messaging/Crypto/Box.h"
#include "hex.h"

namespace {

using namespace Quillnet::Messaging;
using namespace Quillnet::Messaging::Crypto;

using Quillnet::Messaging::testing::unhex;
using Quillnet::Messaging::testing::hex;
GCMIV gcm(std::string_view b) { return gcmIV(b).value(); }

// GCM written out from SP 800-38D over single AES-256 block encryptions, to
// check the IV handling independently of the GCM code under test.
class ReferenceGcm {
 public:
  using Block = std::array<std::uint8_t, 16>;

  explicit ReferenceGcm(std::string_view key) : key_(key) { h_ = aes(Block{}); }

  std::pair<std::string, std::string> seal(std::string_view iv, std::string_view ad, std::string_view p) const {
    Block j0{};
    if (iv.size() == 12) {
      std::copy(iv.begin(), iv.end(), j0.begin());
      j0[15] = 1;
    } else {
      std::string s(iv);
      s.resize((iv.size() + 15) / 16 * 16 + 8, '\0');
      s += be64(iv.size() * 8);
      j0 = ghash(s);
    }
    std::string c(p);
    Block ctr = j0;
    for (std::size_t i = 0; i < c.size(); i += 16) {
      inc32(ctr);
      const Block ks = aes(ctr);
      for (std::size_t k = i; k < std::min(c.size(), i + 16); ++k) c[k] = static_cast<char>(c[k] ^ ks[k - i]);
    }
    const Block s = ghash(padded(ad) + padded(c) + be64(ad.size() * 8) + be64(c.size() * 8));
    const Block e = aes(j0);
    std::string tag(16, '\0');
    for (int k = 0; k < 16; ++k) tag[k] = static_cast<char>(s[k] ^ e[k]);
    return {tag, c};
  }

 private:
  static std::string padded(std::string_view x) {
    std::string s(x);
    s.resize((x.size() + 15) / 16 * 16, '\0');
    return s;
  }
  static std::string be64(std::uint64_t v) {
    std::string s(8, '\0');
    for (int k = 7; k >= 0; --k, v >>= 8) s[k] = static_cast<char>(v & 0xFF);
    return s;
  }
  static void inc32(Block& b) {
    for (int k = 15; k >= 12 && ++b[k] == 0; --k) {
    }
  }
  // Multiplication in GF(2^128), Algorithm 1 of SP 800-38D.
  static Block mul(const Block& x, const Block& y) {
    Block z{}, v = y;
    for (int i = 0; i < 128; ++i) {
      if (x[i / 8] & (0x80 >> (i % 8)))
        for (int k = 0; k < 16; ++k) z[k] ^= v[k];
      const bool lsb = v[15] & 1;
      for (int k = 15; k > 0; --k) v[k] = static_cast<std::uint8_t>((v[k] >> 1) | (v[k - 1] << 7));
      v[0] >>= 1;
      if (lsb) v[0] ^= 0xE1;
    }
    return z;
  }
  Block ghash(std::string_view x) const {
    Block y{};
    for (std::size_t i = 0; i < x.size(); i += 16) {
      for (int k = 0; k < 16; ++k) y[k] ^= static_cast<std::uint8_t>(x[i + k]);
      y = mul(y, h_);
    }
    return y;
  }
  Block aes(const Block& in) const {
    Block out{};
    int len = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key_.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), 16);
    EVP_CIPHER_CTX_free(ctx);
    return out;
  }

  std::string key_;
  Block h_{};
};

// AES-256 known answers from the test vectors published with GCM by McGrew and Viega (cases 13 to 16), 96-bit IVs.
TEST(AesGcmNoPad, SpecificationVectors) {
  const std::string k15 = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const std::string iv15 = unhex("cafebabefacedbaddecaf888");
  const std::string p15 = unhex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
      "ba637b391aafd255");
  const std::string c15 = unhex(
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
      "bcc9f662898015ad");
  struct Case {
    std::string name, key, iv, ad, p, c, tag;
  };
  const std::vector<Case> cases = {
      {"13", std::string(32, '\0'), std::string(12, '\0'), "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {"14", std::string(32, '\0'), std::string(12, '\0'), "", std::string(16, '\0'),
       unhex("cea7403d4d606b6e074ec5d3baf39d18"), "d0d1c8a799996bf0265b98b5d48ab919"},
      {"15", k15, iv15, "", p15, c15, "b094dac5d93471bdec1a502270e3cc6c"},
      {"16", k15, iv15, unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2"), p15.substr(0, 60), c15.substr(0, 60),
       "76fc6ece0f4e1768cddf8853bb2d551b"},
  };
  for (const auto& c : cases) {
    auto r = encryptAESNoPad(Key(c.key), gcm(c.iv), c.ad, c.p);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(hex(r->first.view()), c.tag) << c.name;
    EXPECT_EQ(r->second, c.c) << c.name;
    EXPECT_EQ(ReferenceGcm(c.key).seal(c.iv, c.ad, c.p), std::pair(unhex(c.tag), c.c)) << c.name;
    auto back = decryptAESNoPad(Key(c.key), gcm(c.iv), c.ad, c.c, r->first);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(*back, c.p) << c.name;
  }
}

TEST(AesGcmNoPad, TamperingFails) {
  const Key key(std::string(32, '\x11'));
  const GCMIV iv = gcm("123456789012");
  auto r = encryptAESNoPad(key, iv, "ad", "media frame");
  ASSERT_TRUE(r);
  const auto& [tag, c] = *r;
  AuthTag badTag = tag;
  badTag.bytes[15] ^= 1;
  std::string badC = c;
  badC[0] ^= 0x20;
  EXPECT_EQ(decryptAESNoPad(key, iv, "ad", c, badTag).error(), CryptoError::AESDecryptError());
  EXPECT_EQ(decryptAESNoPad(key, iv, "ad", badC, tag).error(), CryptoError::AESDecryptError());
  EXPECT_EQ(decryptAESNoPad(key, iv, "ad!", c, tag).error(), CryptoError::AESDecryptError());
  EXPECT_EQ(decryptAESNoPad(Key(std::string(32, '\x12')), iv, "ad", c, tag).error(), CryptoError::AESDecryptError());
  EXPECT_EQ(decryptAESNoPad(key, gcm("123456789013"), "ad", c, tag).error(), CryptoError::AESDecryptError());

  auto empty = encryptAESNoPad(key, iv, "", "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->second.empty());
  EXPECT_EQ(*decryptAESNoPad(key, iv, "", "", empty->first), "");
}

TEST(AesGcm, RandomKeysAndIvs) {
  const std::array<std::uint8_t, ChaChaDRG::kSeedSize> seed{9};
  RandomCell a{ChaChaDRG(seed)}, b{ChaChaDRG(seed)};
  const Key k = randomAesKey(a);
  EXPECT_EQ(k.unKey().size(), 32u);
  EXPECT_EQ(randomAesKey(b), k);
  const GCMIV iv = randomGCMIV(a);
  EXPECT_EQ(iv.bytes().size(), 12u);
  EXPECT_NE(randomGCMIV(a), iv);
  EXPECT_EQ(randomGCMIV(b), iv);
}

TEST(AesGcm, GcmIvIsExactlyTwelveBytes) {
  EXPECT_EQ(gcmIV(std::string(11, 'x')).error(), CryptoError::CryptoIVError());
  EXPECT_EQ(gcmIV(std::string(13, 'x')).error(), CryptoError::CryptoIVError());
  EXPECT_EQ(gcmIV(std::string(12, 'x'))->bytes(), std::string(12, 'x'));
}

// A 16-byte IV derives J0 by GHASH; the same bytes cut to a 96-bit IV give
// another cipher stream.
TEST(AesGcmPadded, SixteenByteIvUsesGhashDerivedCounter) {
  const std::string key = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const std::string iv = unhex("cafebabefacedbaddecaf888deadbeef");
  const std::string ad = "header";
  auto r = encryptAEAD(Key(key), IV{iv}, 40, ad, "hello");
  ASSERT_TRUE(r);
  const std::string padded = *pad("hello", 40);
  EXPECT_EQ(ReferenceGcm(key).seal(iv, ad, padded), std::pair(std::string(r->first.view()), r->second));
  auto cut = encryptAESNoPad(Key(key), gcm(iv.substr(0, 12)), ad, padded);
  ASSERT_TRUE(cut);
  EXPECT_NE(cut->second, r->second);
  EXPECT_NE(cut->first, r->first);
}

TEST(AesGcmPadded, RoundTripAndLayout) {
  const Key key(std::string(32, '\x01'));
  const IV iv{std::string(16, '\x02')};
  auto r = encryptAEAD(key, iv, 100, "ad", "hello");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.size(), 100u);
  EXPECT_EQ(*decryptAEAD(key, iv, "ad", r->second, r->first), "hello");

  EXPECT_EQ(encryptAEAD(key, iv, 6, "", "hello").error(), CryptoError::CryptoLargeMsgError());
  EXPECT_EQ(encryptAEAD(key, iv, -1, "", "").error(), CryptoError::CryptoLargeMsgError());
  auto tight = encryptAEAD(key, iv, 7, "", "hello");
  ASSERT_TRUE(tight);
  EXPECT_EQ(ReferenceGcm(std::string(32, '\x01')).seal(iv.unIV, "", std::string("\x00\x05hello", 7)).second,
            tight->second);
  EXPECT_EQ(encryptAEAD(key, iv, 70000, "", std::string(maxMsgLen + 1, 'a')).error(),
            CryptoError::CryptoLargeMsgError());
  auto largest = encryptAEAD(key, iv, maxMsgLen + 2, "", std::string(maxMsgLen, 'a'));
  ASSERT_TRUE(largest);
  EXPECT_EQ(*decryptAEAD(key, iv, "", largest->second, largest->first), std::string(maxMsgLen, 'a'));
}

TEST(AesGcmPadded, TamperingFails) {
  const Key key(std::string(32, '\x01'));
  const IV iv{std::string(16, '\x02')};
  auto r = encryptAEAD(key, iv, 64, "associated", "secret message");
  ASSERT_TRUE(r);
  const auto& [tag, c] = *r;
  AuthTag badTag = tag;
  badTag.bytes[0] ^= 0x80;
  std::string badC = c;
  badC[63] ^= 1;
  const auto decryptErr = CryptoError::AESDecryptError();
  EXPECT_EQ(decryptAEAD(key, iv, "associated!", c, tag).error(), decryptErr);
  EXPECT_EQ(decryptAEAD(key, iv, "", c, tag).error(), decryptErr);
  EXPECT_EQ(decryptAEAD(key, iv, "associated", badC, tag).error(), decryptErr);
  EXPECT_EQ(decryptAEAD(key, iv, "associated", c, badTag).error(), decryptErr);
  EXPECT_EQ(decryptAEAD(Key(std::string(32, '\x03')), iv, "associated", c, tag).error(), decryptErr);
  EXPECT_EQ(decryptAEAD(key, IV{std::string(16, '\x04')}, "associated", c, tag).error(), decryptErr);
}

// Authentic plaintexts that are not padded messages.
TEST(AesGcmPadded, InvalidPaddingAfterAuthentication) {
  const std::string key(32, '\x05'), iv(16, '\x06');
  for (const std::string& p : {std::string(), std::string(1, '\0'), std::string("\x00\x05" "abc", 5)}) {
    const auto [tag, c] = ReferenceGcm(key).seal(iv, "", p);
    AuthTag t;
    std::copy(tag.begin(), tag.end(), t.bytes.begin());
    EXPECT_EQ(decryptAEAD(Key(key), IV{iv}, "", c, t).error(), CryptoError::CryptoInvalidMsgError()) << p.size();
  }
}

TEST(AesGcm, ErrorOrder) {
  const auto ivErr = CryptoError::CryptoIVError();
  const auto keyErr = CryptoError::AESCipherError(PrimitiveError::KeySizeInvalid);
  const Key good(std::string(32, 'k'));
  const AuthTag tag;
  for (std::size_t n : {12u, 15u, 17u}) {
    const IV bad{std::string(n, 'i')};
    EXPECT_EQ(initAEAD(good, bad).error(), ivErr);
    EXPECT_EQ(encryptAEAD(good, bad, 10, "", "m").error(), ivErr);
    EXPECT_EQ(decryptAEAD(good, bad, "", "cc", tag).error(), ivErr);
  }
  // The IV is checked before the key, and the key before the padding.
  EXPECT_EQ(encryptAEAD(Key(std::string(31, 'k')), IV{std::string(12, 'i')}, 1, "", "m").error(), ivErr);
  for (std::size_t n : {0u, 16u, 24u, 31u, 33u}) {
    const Key bad(std::string(n, 'k'));
    const IV iv{std::string(16, 'i')};
    EXPECT_EQ(initAEAD(bad, iv).error(), keyErr);
    EXPECT_EQ(encryptAEAD(bad, iv, 1, "", "message").error(), keyErr);
    EXPECT_EQ(decryptAEAD(bad, iv, "", "cc", tag).error(), keyErr);
    EXPECT_EQ(encryptAESNoPad(bad, gcm("123456789012"), "", "m").error(), keyErr);
    EXPECT_EQ(decryptAESNoPad(bad, gcm("123456789012"), "", "c", tag).error(), keyErr);
  }
  EXPECT_EQ(keyErr.show(), "AESCipherError CryptoError_KeySizeInvalid");
}

TEST(AesGcm, BinaryForms) {
  const IV iv{std::string(16, 'v')};
  AuthTag tag;
  tag.bytes.fill(0xAB);
  auto enc = Encoding::qmpEncode(iv, tag);
  ASSERT_TRUE(enc);
  EXPECT_EQ(*enc, std::string(16, 'v') + std::string(16, '\xab'));
  auto back = Encoding::qmpDecode<std::pair<IV, AuthTag>>(*enc);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, iv);
  EXPECT_EQ(back->second, tag);
  EXPECT_EQ(Encoding::qmpDecode<IV>(std::string(15, 'v')).error().text, "not enough input");
  EXPECT_EQ(Encoding::qmpDecode<AuthTag>(std::string(15, 'v')).error().text, "not enough input");
}

TEST(AesGcm, KeyJsonAndDebugText) {
  const Key key(std::string(32, '\xfe'));
  const kit::json::Value j = keyToJSON(key);
  ASSERT_TRUE(j.is_string());
  EXPECT_EQ(j.as_string().size(), 44u);
  EXPECT_EQ(j.as_string().back(), '=');
  EXPECT_EQ(*keyFromJSON(j), key);
  // The length is checked only when the key is used.
  auto shortKey = keyFromJSON(kit::json::Value("AAAAAAAAAAAAAAAAAAAAAA=="));
  ASSERT_TRUE(shortKey);
  EXPECT_EQ(shortKey->unKey().size(), 16u);
  EXPECT_EQ(encryptAESNoPad(*shortKey, gcm("123456789012"), "", "m").error(),
            CryptoError::AESCipherError(PrimitiveError::KeySizeInvalid));
  EXPECT_FALSE(keyFromJSON(kit::json::Value(1)));
  EXPECT_EQ(showKey(key), "Key {unKey = <scrubbed-bytes>}");
  EXPECT_EQ(showKey(key, 11), "(Key {unKey = <scrubbed-bytes>})");
}

}  // namespace
