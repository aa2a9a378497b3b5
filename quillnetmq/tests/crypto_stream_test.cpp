// HSalsa20, the XSalsa20 keystream across calls, incremental Poly1305 and the
// constant-time comparison, against public vectors and libsodium's one-shot calls.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Quillnet/Messaging/Crypto/Stream.h"

namespace {

using namespace Quillnet::Messaging::Crypto;

std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> out(hex.size() / 2);
  size_t len = 0;
  EXPECT_EQ(sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &len, nullptr), 0);
  out.resize(len);
  return out;
}

template <class Bytes>
std::string toHex(const Bytes& b) {
  std::string out(b.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(b.data()), b.size());
  out.pop_back();
  return out;
}

// The X25519 secret of the NaCl paper's Alice and Bob, and what NaCl derives from it.
constexpr std::string_view kShared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
constexpr std::string_view kFirstKey = "1b27556473e985d462cd51197a9a46c76009549eac6474f206c4ee0844f68389";
constexpr std::string_view kNonce = "69696ee955b62b73cd62bda875fc73d68219e0036b7a0b37";

TEST(HSalsa20, MatchesNaClVectors) {
  struct Case {
    std::string_view key, in, out;
  };
  const Case cases[] = {
      {kShared, "00000000000000000000000000000000", kFirstKey},
      {kFirstKey, kNonce.substr(0, 32), "dc908dda0b9344a953629b733820778880f3ceb421bb61b91cbd4c3e66256ce4"},
  };
  for (const Case& c : cases) {
    const auto key = fromHex(c.key);
    const auto in = fromHex(c.in);
    const WipedBytes<32> out = hsalsa20(key.data(), in.data());
    EXPECT_EQ(toHex(std::string_view(reinterpret_cast<const char*>(out.data()), out.size())), c.out);
  }
}

// Splits of a 10,000-byte run: single bytes, sizes around the 64-byte
// block, and uneven mixes that stop inside blocks.
const std::vector<std::vector<std::size_t>> kSplits = {
    {1}, {7}, {63}, {64}, {65}, {4096}, {10000}, {0, 3, 61, 64, 1, 127, 5000}, {13, 51, 64, 200, 1, 1, 1, 333},
};

std::vector<std::uint8_t> streamInPieces(XSalsa20 cipher, const std::vector<std::uint8_t>& in,
                                         const std::vector<std::size_t>& pattern, bool keystreamOnly) {
  std::vector<std::uint8_t> out(in.size());
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < in.size(); ++i) {
    const std::size_t n = std::min(pattern[i % pattern.size()], in.size() - pos);
    if (keystreamOnly) {
      cipher.keystream(out.data() + pos, n);
    } else {
      cipher.xorBytes(in.data() + pos, out.data() + pos, n);
    }
    pos += n;
  }
  return out;
}

TEST(XSalsa20, ContinuesAcrossCallsOfAnySize) {
  const auto key = fromHex(kFirstKey);
  const auto nonce = fromHex(kNonce);
  std::vector<std::uint8_t> plain(10000);
  randombytes_buf(plain.data(), plain.size());
  std::vector<std::uint8_t> expectedXor(plain.size());
  crypto_stream_xsalsa20_xor(expectedXor.data(), plain.data(), plain.size(), nonce.data(), key.data());
  std::vector<std::uint8_t> expectedStream(plain.size());
  crypto_stream_xsalsa20(expectedStream.data(), expectedStream.size(), nonce.data(), key.data());

  for (const auto& pattern : kSplits) {
    const XSalsa20 fresh(key.data(), nonce.data());
    EXPECT_EQ(streamInPieces(fresh, plain, pattern, false), expectedXor) << "first piece " << pattern[0];
    EXPECT_EQ(streamInPieces(fresh, plain, pattern, true), expectedStream) << "first piece " << pattern[0];
  }
}

TEST(XSalsa20, InPlaceAndCopiesAreIndependent) {
  const auto key = fromHex(kFirstKey);
  const auto nonce = fromHex(kNonce);
  XSalsa20 a(key.data(), nonce.data());
  std::array<std::uint8_t, 100> first{};
  a.keystream(first.data(), 30);  // stop inside block 0
  XSalsa20 b = a;
  std::array<std::uint8_t, 70> fromA{}, fromB{};
  a.xorBytes(fromA.data(), fromA.data(), fromA.size());
  b.keystream(fromB.data(), fromB.size());
  EXPECT_EQ(fromA, fromB);

  std::vector<std::uint8_t> expected(100);
  crypto_stream_xsalsa20(expected.data(), expected.size(), nonce.data(), key.data());
  EXPECT_TRUE(std::equal(fromA.begin(), fromA.end(), expected.begin() + 30));
}

TEST(Poly1305, Rfc8439VectorInAnyPieces) {
  const auto key = fromHex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
  const std::string msg = "Cryptographic Forum Research Group";
  for (std::size_t piece : {1u, 5u, 15u, 16u, 17u, 34u}) {
    Poly1305 mac(key.data());
    ASSERT_TRUE(mac.ok());
    for (std::size_t pos = 0; pos < msg.size(); pos += piece) {
      const std::size_t n = std::min(piece, msg.size() - pos);
      mac.update(reinterpret_cast<const std::uint8_t*>(msg.data()) + pos, n);
    }
    EXPECT_EQ(toHex(mac.tag()), "a8061dc1305136c6c22b8baf0c0127a9") << piece;
    // Taking the tag leaves the state usable: feeding more gives the longer message's tag.
    mac.update(reinterpret_cast<const std::uint8_t*>("!"), 1);
    Poly1305Tag longer{};
    const std::string more = msg + "!";
    crypto_onetimeauth_poly1305(longer.data(), reinterpret_cast<const unsigned char*>(more.data()), more.size(),
                                key.data());
    EXPECT_EQ(mac.tag(), longer);
  }
}

TEST(ConstantTimeEqual, ComparesBytesAndLengths) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"0123456789abcdef", "0123456789abcdef", true},
      {"0123456789abcdef", "0123456789abcdeF", false},
      {"0123456789abcdef", "X123456789abcdef", false},
      {"0123456789abcdef", "0123456789abcde", false},
      {"0123456789abcdef", "0123456789abcdef0", false},
      {"", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(constantTimeEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
