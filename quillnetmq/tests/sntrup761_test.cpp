// sntrup761: draw pattern, key and ciphertext layouts, round trips, implicit
// rejection, the radix encodings, and byte-for-byte agreement with OpenSSH's
// independent implementation of the same published form.
#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Quillnet/Messaging/Crypto/SNTRUP761/sntrup761.h"
#include "sntrup761_oracle/sntrup761_oracle.h"

namespace {

namespace S = Quillnet::Messaging::Crypto::SNTRUP761;
using Bytes = std::vector<std::uint8_t>;

constexpr int kP = 761;
constexpr int kW = 286;
constexpr std::size_t kPkAt = 382, kRhoAt = 1540, kPkHashAt = 1731, kSmallBytes = 191, kRoundedBytes = 1007;

// A scripted random source: optional fixed leading bytes, then the ChaCha20
// keystream of a seed, handed out in call order. Every call's size and every
// byte handed out are recorded.
class ScriptedRandom {
 public:
  explicit ScriptedRandom(std::uint64_t seed, Bytes prefix = {}) : prefix_(std::move(prefix)) {
    for (int i = 0; i < 8; ++i) key_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed >> (8 * i));
  }

  static void fill(void* ctx, std::size_t n, std::uint8_t* out) {
    auto& self = *static_cast<ScriptedRandom*>(ctx);
    self.calls.push_back(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = self.next();
    self.drawn.insert(self.drawn.end(), out, out + n);
  }

  std::vector<std::size_t> calls;
  Bytes drawn;

 private:
  std::uint8_t next() {
    if (prefixPos_ < prefix_.size()) return prefix_[prefixPos_++];
    if (blockPos_ == block_.size()) {
      const std::array<std::uint8_t, 64> zeros{};
      const std::array<std::uint8_t, crypto_stream_chacha20_ietf_NONCEBYTES> nonce{};
      crypto_stream_chacha20_ietf_xor_ic(block_.data(), zeros.data(), zeros.size(), nonce.data(), counter_++,
                                         key_.data());
      blockPos_ = 0;
    }
    return block_[blockPos_++];
  }

  Bytes prefix_;
  std::size_t prefixPos_ = 0;
  std::array<std::uint8_t, crypto_stream_chacha20_ietf_KEYBYTES> key_{};
  std::uint32_t counter_ = 0;
  std::array<std::uint8_t, 64> block_{};
  std::size_t blockPos_ = 64;
};

struct KeyPair {
  Bytes pk = Bytes(S::kPublicKeyBytes), sk = Bytes(S::kSecretKeyBytes);
};
struct Encapsulation {
  Bytes ct = Bytes(S::kCiphertextBytes), k = Bytes(S::kSharedKeyBytes);
};

KeyPair keypair(ScriptedRandom& rng) {
  KeyPair kp;
  S::sntrup761_keypair(kp.pk.data(), kp.sk.data(), &rng, &ScriptedRandom::fill);
  return kp;
}

Encapsulation enc(const Bytes& pk, ScriptedRandom& rng) {
  Encapsulation e;
  S::sntrup761_enc(e.ct.data(), e.k.data(), pk.data(), &rng, &ScriptedRandom::fill);
  return e;
}

Bytes dec(const Bytes& ct, const Bytes& sk) {
  Bytes k(S::kSharedKeyBytes);
  S::sntrup761_dec(k.data(), ct.data(), sk.data());
  return k;
}

Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

Bytes cat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// First 32 bytes of SHA-512 over the byte b and then x, straight from OpenSSL.
Bytes hashPrefixed(std::uint8_t b, const Bytes& x) {
  const Bytes in = cat(Bytes{b}, x);
  std::array<std::uint8_t, 64> h{};
  SHA512(in.data(), in.size(), h.data());
  return Bytes(h.begin(), h.begin() + 32);
}

// The coefficients of a 191-byte small encoding; every two-bit field must be
// 0, 1 or 2 and the last byte must hold a single field.
std::vector<int> smallDecode(const Bytes& s) {
  EXPECT_EQ(s.size(), kSmallBytes);
  std::vector<int> f;
  for (std::size_t i = 0; i < kSmallBytes - 1; ++i) {
    for (int k = 0; k < 4; ++k) {
      const int field = (s[i] >> (2 * k)) & 3;
      EXPECT_NE(field, 3) << "byte " << i;
      f.push_back(field - 1);
    }
  }
  EXPECT_LE(s.back(), 2);
  f.push_back(s.back() - 1);
  return f;
}

Bytes smallEncode(const std::vector<int>& f) {
  Bytes s(kSmallBytes, 0);
  for (std::size_t i = 0; i < f.size(); ++i) {
    s[i / 4] = static_cast<std::uint8_t>(s[i / 4] | ((f[i] + 1) << (2 * (i % 4))));
  }
  return s;
}

int weight(const std::vector<int>& f) {
  return static_cast<int>(std::count_if(f.begin(), f.end(), [](int c) { return c != 0; }));
}

// The short polynomial that 761 recorded four-byte draws stand for, rebuilt
// with std::sort: tag the first w draws +-1 and the rest 0 in their low bits,
// sort as unsigned, read the tags.
std::vector<int> shortFromDraws(const std::uint8_t* bytes) {
  std::vector<std::uint32_t> u(kP);
  for (int i = 0; i < kP; ++i) {
    const std::uint8_t* b = bytes + 4 * i;
    u[static_cast<std::size_t>(i)] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }
  for (int i = 0; i < kP; ++i) {
    auto& x = u[static_cast<std::size_t>(i)];
    x = i < kW ? (x & ~1u) : ((x & ~3u) | 1);
  }
  std::sort(u.begin(), u.end());
  std::vector<int> f;
  for (auto x : u) f.push_back(static_cast<int>(x & 3) - 1);
  return f;
}

// A prefix of 761 draws that all give the coefficient 0, so the first g is
// the zero polynomial, which has no inverse.
Bytes zeroPolynomialDraws() {
  Bytes b;
  for (int i = 0; i < kP; ++i) {
    const std::uint32_t u = 0x15555556;  // ((u & 0x3fffffff) * 3) >> 30 == 1
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
  }
  return b;
}

// ---- Random draws and determinism --------------------------------------------

TEST(Sntrup761, ScriptedSourceReproducesKeysAndCiphertexts) {
  ScriptedRandom a(1), b(1), c(2);
  const KeyPair ka = keypair(a), kb = keypair(b), kc = keypair(c);
  EXPECT_EQ(ka.pk, kb.pk);
  EXPECT_EQ(ka.sk, kb.sk);
  EXPECT_NE(ka.pk, kc.pk);
  EXPECT_NE(slice(ka.sk, 0, kPkAt), slice(kc.sk, 0, kPkAt));

  ScriptedRandom ea(7), eb(7), ec(8);
  const Encapsulation x = enc(ka.pk, ea), y = enc(ka.pk, eb), z = enc(ka.pk, ec);
  EXPECT_EQ(x.ct, y.ct);
  EXPECT_EQ(x.k, y.k);
  EXPECT_NE(x.ct, z.ct);
  EXPECT_NE(x.k, z.k);
}

TEST(Sntrup761, DrawPattern) {
  // An invertible first g: 761 + 761 four-byte draws, then rho in one call.
  ScriptedRandom rng(1);
  const KeyPair kp = keypair(rng);
  ASSERT_EQ(rng.calls.size(), 1523u);
  EXPECT_EQ(std::count(rng.calls.begin(), rng.calls.end() - 1, 4u), 1522);
  EXPECT_EQ(rng.calls.back(), 191u);

  // A rejected g costs exactly one more round of 761 draws.
  ScriptedRandom retry(1, zeroPolynomialDraws());
  const KeyPair kpRetry = keypair(retry);
  ASSERT_EQ(retry.calls.size(), 1523u + 761u);
  EXPECT_EQ(std::count(retry.calls.begin(), retry.calls.end() - 1, 4u), 1522 + 761);
  EXPECT_EQ(retry.calls.back(), 191u);
  // After the rejected g the stream continues exactly as from the start.
  EXPECT_EQ(kpRetry.pk, kp.pk);
  EXPECT_EQ(kpRetry.sk, kp.sk);

  ScriptedRandom e(2);
  enc(kp.pk, e);
  ASSERT_EQ(e.calls.size(), 761u);
  EXPECT_EQ(std::count(e.calls.begin(), e.calls.end(), 4u), 761);
}

// ---- Layouts -----------------------------------------------------------------

TEST(Sntrup761, SecretKeyLayout) {
  for (std::uint64_t seed : {1, 2, 3, 4}) {
    SCOPED_TRACE(seed);
    ScriptedRandom rng(seed);
    const KeyPair kp = keypair(rng);
    ASSERT_EQ(rng.drawn.size(), 1522u * 4 + 191);

    EXPECT_EQ(slice(kp.sk, kPkAt, S::kPublicKeyBytes), kp.pk);
    EXPECT_EQ(slice(kp.sk, kRhoAt, kSmallBytes), slice(rng.drawn, 1522 * 4, 191));
    EXPECT_EQ(slice(kp.sk, kPkHashAt, 32), hashPrefixed(4, kp.pk));

    // f: short, and exactly the polynomial its 761 draws stand for.
    const std::vector<int> f = smallDecode(slice(kp.sk, 0, kSmallBytes));
    EXPECT_EQ(weight(f), kW);
    EXPECT_EQ(f, shortFromDraws(rng.drawn.data() + 761 * 4));
    // 1/g: a well-formed small encoding that is not zero.
    const std::vector<int> ginv = smallDecode(slice(kp.sk, kSmallBytes, kSmallBytes));
    EXPECT_GT(weight(ginv), 0);
  }
}

TEST(Sntrup761, CiphertextConfirmationAndSessionKey) {
  ScriptedRandom krng(11);
  const KeyPair kp = keypair(krng);
  const Bytes pkHash = hashPrefixed(4, kp.pk);
  for (std::uint64_t seed : {21, 22, 23, 24, 25}) {
    SCOPED_TRACE(seed);
    ScriptedRandom rng(seed);
    const Encapsulation e = enc(kp.pk, rng);
    const std::vector<int> r = shortFromDraws(rng.drawn.data());
    EXPECT_EQ(weight(r), kW);
    const Bytes rHash = hashPrefixed(3, smallEncode(r));
    EXPECT_EQ(slice(e.ct, kRoundedBytes, 32), hashPrefixed(2, cat(rHash, pkHash)));
    EXPECT_EQ(e.k, hashPrefixed(1, cat(rHash, e.ct)));
  }
}

// ---- Round trips and rejection -------------------------------------------------

TEST(Sntrup761, RoundTripOverManyKeyPairs) {
  std::set<Bytes> keys;
  for (std::uint64_t seed = 100; seed < 112; ++seed) {
    SCOPED_TRACE(seed);
    ScriptedRandom krng(seed);
    const KeyPair kp = keypair(krng);
    for (std::uint64_t i = 0; i < 3; ++i) {
      ScriptedRandom erng(seed * 1000 + i);
      const Encapsulation e = enc(kp.pk, erng);
      EXPECT_EQ(dec(e.ct, kp.sk), e.k);
      keys.insert(e.k);
    }
  }
  EXPECT_EQ(keys.size(), 36u);
}

TEST(Sntrup761, ImplicitRejection) {
  ScriptedRandom krng(5), other(6), erng(9);
  const KeyPair kp = keypair(krng);
  const KeyPair kpOther = keypair(other);
  const Encapsulation e = enc(kp.pk, erng);

  auto flipped = [&](std::size_t at) {
    Bytes ct = e.ct;
    ct[at] ^= 1;
    return ct;
  };
  struct Case {
    const char* name;
    Bytes ct;
    const Bytes* sk;
  };
  const Case cases[] = {
      {"all zero", Bytes(S::kCiphertextBytes, 0), &kp.sk},
      {"all 0xff", Bytes(S::kCiphertextBytes, 0xff), &kp.sk},
      {"last byte changed", flipped(S::kCiphertextBytes - 1), &kp.sk},
      {"first confirmation byte changed", flipped(kRoundedBytes), &kp.sk},
      {"first byte changed", flipped(0), &kp.sk},
      {"valid, wrong secret key", e.ct, &kpOther.sk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes rho = slice(*c.sk, kRhoAt, kSmallBytes);
    const Bytes k = dec(c.ct, *c.sk);
    EXPECT_EQ(k, hashPrefixed(0, cat(hashPrefixed(3, rho), c.ct)));
    EXPECT_NE(k, e.k);
    EXPECT_EQ(dec(c.ct, *c.sk), k);
  }
}

// ---- Radix encodings -------------------------------------------------------------

using Coeffs = std::array<std::int16_t, S::detail::kCoefficients>;

template <typename Gen>
Coeffs coeffs(Gen gen) {
  Coeffs c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::int16_t>(gen(static_cast<int>(i)));
  return c;
}

TEST(Sntrup761Encoding, PublicKeyRoundTripAtBoundaries) {
  struct Case {
    const char* name;
    Coeffs h;
  };
  const Case cases[] = {
      {"all 0", coeffs([](int) { return -2295; })},
      {"all m-1", coeffs([](int) { return 2295; })},
      {"alternating 0 and m-1", coeffs([](int i) { return i % 2 ? 2295 : -2295; })},
      {"m-1 then 0", coeffs([](int i) { return i < 380 ? 2295 : -2295; })},
      {"only the last m-1", coeffs([](int i) { return i == 760 ? 2295 : -2295; })},
      {"every value", coeffs([](int i) { return (i * 37) % 4591 - 2295; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buf(S::kPublicKeyBytes + 8, 0xa5);
    S::detail::encodeRq(buf.data(), c.h.data());
    EXPECT_TRUE(std::all_of(buf.end() - 8, buf.end(), [](std::uint8_t b) { return b == 0xa5; }));
    Coeffs back{};
    S::detail::decodeRq(back.data(), buf.data());
    EXPECT_EQ(back, c.h);
  }
  // All values 0 encode to all zero bytes.
  Bytes zeros(S::kPublicKeyBytes, 0x5a);
  S::detail::encodeRq(zeros.data(), cases[0].h.data());
  EXPECT_EQ(zeros, Bytes(S::kPublicKeyBytes, 0));
}

TEST(Sntrup761Encoding, RoundedRoundTripOverEveryValue) {
  // Every multiple of 3 in -2295..2295 (1531 values) over three polynomials,
  // plus the boundaries alone.
  std::vector<Coeffs> polys;
  for (int part = 0; part < 3; ++part) {
    polys.push_back(coeffs([part](int i) { return 3 * ((part * 761 + i) % 1531) - 2295; }));
  }
  polys.push_back(coeffs([](int) { return -2295; }));
  polys.push_back(coeffs([](int) { return 2295; }));
  for (const auto& c : polys) {
    std::vector<std::uint8_t> buf(kRoundedBytes + 8, 0xa5);
    S::detail::encodeRounded(buf.data(), c.data());
    EXPECT_TRUE(std::all_of(buf.end() - 8, buf.end(), [](std::uint8_t b) { return b == 0xa5; }));
    Coeffs back{};
    S::detail::decodeRounded(back.data(), buf.data());
    EXPECT_EQ(back, c);
  }
}

TEST(Sntrup761Encoding, MalformedBytesStillDecodeIntoRange) {
  for (std::uint8_t fillByte : {0xff, 0xfe, 0x80}) {
    SCOPED_TRACE(static_cast<int>(fillByte));
    const Bytes pk(S::kPublicKeyBytes, fillByte);
    Coeffs h{};
    S::detail::decodeRq(h.data(), pk.data());
    EXPECT_TRUE(std::all_of(h.begin(), h.end(), [](std::int16_t x) { return x >= -2295 && x <= 2295; }));
    const Bytes ct(kRoundedBytes, fillByte);
    Coeffs c{};
    S::detail::decodeRounded(c.data(), ct.data());
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](std::int16_t x) { return x >= -2295 && x <= 2295 && x % 3 == 0; }));
  }
}

// ---- Agreement with OpenSSH's implementation ---------------------------------------

#ifdef SNTRUP761_ORACLE_AVAILABLE

struct OracleRun {
  explicit OracleRun(ScriptedRandom& rng) { sntrup761_oracle_set_random(&rng, &ScriptedRandom::fill); }
  ~OracleRun() { sntrup761_oracle_set_random(nullptr, nullptr); }
  OracleRun(const OracleRun&) = delete;
  OracleRun& operator=(const OracleRun&) = delete;
};

KeyPair oracleKeypair(ScriptedRandom& rng) {
  OracleRun run(rng);
  KeyPair kp;
  sntrup761_oracle_keypair(kp.pk.data(), kp.sk.data());
  return kp;
}

Encapsulation oracleEnc(const Bytes& pk, ScriptedRandom& rng) {
  OracleRun run(rng);
  Encapsulation e;
  sntrup761_oracle_enc(e.ct.data(), e.k.data(), pk.data());
  return e;
}

Bytes oracleDec(const Bytes& ct, const Bytes& sk) {
  Bytes k(S::kSharedKeyBytes);
  sntrup761_oracle_dec(k.data(), ct.data(), sk.data());
  return k;
}

#endif

TEST(Sntrup761Oracle, MatchesOpenSshByteForByte) {
#ifndef SNTRUP761_ORACLE_AVAILABLE
  FAIL() << "the sntrup761 oracle is missing: expected " SNTRUP761_ORACLE_DIR
            "/sntrup761.c; run scripts/setup.sh, then configure the build again";
#else
  struct Source {
    const char* name;
    std::uint64_t seed;
    Bytes prefix;
  };
  std::vector<Source> sources;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) sources.push_back({"seeded", seed, {}});
  sources.push_back({"first g not invertible", 42, zeroPolynomialDraws()});

  for (const auto& src : sources) {
    SCOPED_TRACE(testing::Message() << src.name << " " << src.seed);
    ScriptedRandom ours(src.seed, src.prefix), theirs(src.seed, src.prefix);
    const KeyPair kp = keypair(ours);
    const KeyPair okp = oracleKeypair(theirs);
    EXPECT_EQ(ours.calls, theirs.calls);
    EXPECT_EQ(kp.pk, okp.pk);
    EXPECT_EQ(kp.sk, okp.sk);

    ScriptedRandom encOurs(src.seed + 500), encTheirs(src.seed + 500);
    const Encapsulation e = enc(kp.pk, encOurs);
    const Encapsulation oe = oracleEnc(okp.pk, encTheirs);
    EXPECT_EQ(encOurs.calls, encTheirs.calls);
    EXPECT_EQ(e.ct, oe.ct);
    EXPECT_EQ(e.k, oe.k);

    // Each side decapsulates the other's ciphertext, and rejects alike.
    EXPECT_EQ(dec(oe.ct, kp.sk), oe.k);
    EXPECT_EQ(oracleDec(e.ct, okp.sk), e.k);
    Bytes bad = e.ct;
    bad[src.seed * 97 % bad.size()] ^= 0x10;
    EXPECT_EQ(dec(bad, kp.sk), oracleDec(bad, okp.sk));
  }

  // Keys and ciphertexts made by one side alone work on the other.
  ScriptedRandom k1(77), e1(78);
  const KeyPair oracleOnly = oracleKeypair(k1);
  const Encapsulation toOracle = enc(oracleOnly.pk, e1);
  EXPECT_EQ(oracleDec(toOracle.ct, oracleOnly.sk), toOracle.k);
#endif
}

}  // namespace
