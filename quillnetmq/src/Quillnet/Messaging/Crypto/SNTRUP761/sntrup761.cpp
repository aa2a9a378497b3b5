#include "Quillnet/Messaging/Crypto/SNTRUP761/sntrup761.h"

#include <openssl/sha.h>

#include <cstring>

namespace Quillnet::Messaging::Crypto::SNTRUP761 {

namespace {

// Ring parameters: R = Z[x]/(x^p - x - 1), R/q and R/3; short polynomials
// have exactly w coefficients +-1.
constexpr int p = 761;
constexpr int q = 4591;
constexpr int w = 286;
constexpr int q12 = (q - 1) / 2;  // 2295: coefficients of R/q lie in -q12..q12

constexpr int kSmallBytes = 191;  // small encoding: four coefficients a byte
constexpr int kRqBytes = 1158;    // radix encoding of an R/q element
constexpr int kRoundedBytes = 1007;
constexpr int kHashBytes = 32;

static_assert(kRqBytes == static_cast<int>(kPublicKeyBytes));
static_assert(kRoundedBytes + kHashBytes == static_cast<int>(kCiphertextBytes));

// Secret key layout.
constexpr int kSkF = 0;
constexpr int kSkGinv = kSmallBytes;
constexpr int kSkPk = 2 * kSmallBytes;        // 382
constexpr int kSkRho = kSkPk + kRqBytes;      // 1540
constexpr int kSkPkHash = kSkRho + kSmallBytes;  // 1731
static_assert(kSkPkHash + kHashBytes == static_cast<int>(kSecretKeyBytes));

using Small = std::int8_t;  // coefficient of R/3 in -1..1
using Fq = std::int16_t;    // coefficient of R/q in -q12..q12

// ---- Constant-time arithmetic -----------------------------------------------

// x = quot * m + rem with 0 <= rem < m, for 0 < m < 16384, without branches on
// x: two rounds of multiplying by the precomputed 2^31 / m, then one
// subtraction of m undone by a mask taken from the sign bit.
constexpr void uint32DivmodUint14(std::uint32_t& quot, std::uint16_t& rem, std::uint32_t x, std::uint16_t m) {
  const std::uint32_t v = 0x80000000u / m;
  std::uint32_t qq = 0;
  std::uint32_t qpart = static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * v) >> 31);
  x -= qpart * m;
  qq += qpart;
  // Now x <= 49146.
  qpart = static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * v) >> 31);
  x -= qpart * m;
  qq += qpart;
  // Now x <= m.
  x -= m;
  qq += 1;
  const std::uint32_t mask = 0u - (x >> 31);
  x += mask & m;
  qq += mask;
  quot = qq;
  rem = static_cast<std::uint16_t>(x);
}

constexpr std::uint16_t uint32ModUint14(std::uint32_t x, std::uint16_t m) {
  std::uint32_t quot = 0;
  std::uint16_t rem = 0;
  uint32DivmodUint14(quot, rem, x, m);
  return rem;
}

// The same for a signed x, with the remainder in 0..m-1: x is shifted by 2^31
// into the unsigned range and the remainder of 2^31 taken off again.
constexpr std::uint16_t int32ModUint14(std::int32_t x, std::uint16_t m) {
  std::uint32_t uq = 0, uq2 = 0;
  std::uint16_t ur = 0, ur2 = 0;
  uint32DivmodUint14(uq, ur, 0x80000000u + static_cast<std::uint32_t>(x), m);
  uint32DivmodUint14(uq2, ur2, 0x80000000u, m);
  ur = static_cast<std::uint16_t>(ur - ur2);
  const std::uint16_t mask = static_cast<std::uint16_t>(0u - static_cast<std::uint32_t>(ur >> 15));
  ur = static_cast<std::uint16_t>(ur + (mask & m));
  return ur;
}

// -1 when x is not zero, else 0.
inline int int16NonzeroMask(std::int16_t x) {
  std::uint32_t v = static_cast<std::uint16_t>(x);
  v = 0u - v;
  v >>= 31;
  return -static_cast<int>(v);
}

// -1 when x is negative, else 0.
inline int int16NegativeMask(std::int16_t x) {
  const std::uint16_t u = static_cast<std::uint16_t>(static_cast<std::uint16_t>(x) >> 15);
  return -static_cast<int>(u);
}

// x reduced into -1..1 modulo 3.
constexpr Small f3Freeze(std::int32_t x) { return static_cast<Small>(int32ModUint14(x + 1, 3) - 1); }

// x reduced into -q12..q12 modulo q.
constexpr Fq fqFreeze(std::int32_t x) { return static_cast<Fq>(int32ModUint14(x + q12, q) - q12); }

// 1/a in Z/q as a^(q-2), by a fixed number of multiplications.
constexpr Fq fqRecip(Fq a) {
  Fq ai = a;
  for (int i = 1; i < q - 2; ++i) ai = fqFreeze(a * static_cast<std::int32_t>(ai));
  return ai;
}

// ---- Sorting ------------------------------------------------------------------

// Orders a and b as signed values with masks, no branch.
inline void int32MinMax(std::int32_t& a, std::int32_t& b) {
  const std::uint32_t ua = static_cast<std::uint32_t>(a);
  const std::uint32_t ub = static_cast<std::uint32_t>(b);
  const std::uint32_t ab = ub ^ ua;
  std::uint32_t c = ub - ua;
  c ^= ab & (c ^ ub);  // the sign of c is now that of b - a without overflow
  const std::uint32_t swap = (0u - (c >> 31)) & ab;
  a = static_cast<std::int32_t>(ua ^ swap);
  b = static_cast<std::int32_t>(ub ^ swap);
}

// Batcher's merge-exchange network for any n: the sequence of compared
// positions depends on n alone.
void sortInt32(std::int32_t* x, int n) {
  if (n < 2) return;
  int top = 1;
  while (top < n - top) top += top;
  for (int pp = top; pp > 0; pp >>= 1) {
    int qq = top;
    int r = 0;
    int d = pp;
    for (;;) {
      for (int i = 0; i < n - d; ++i) {
        if ((i & pp) == r) int32MinMax(x[i], x[i + d]);
      }
      if (qq == pp) break;
      d = qq - pp;
      qq >>= 1;
      r = pp;
    }
  }
}

// Unsigned order through the signed network: values biased by 2^31.
void sortUint32(std::uint32_t* x, int n) {
  std::int32_t biased[p];
  for (int i = 0; i < n; ++i) biased[i] = static_cast<std::int32_t>(x[i] ^ 0x80000000u);
  sortInt32(biased, n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<std::uint32_t>(biased[i]) ^ 0x80000000u;
}

// ---- Polynomials --------------------------------------------------------------

// Every product below has one small operand (coefficients in -1..1), so a
// coefficient of the plain product is a sum of at most p terms of magnitude at
// most q12, and after folding a sum of at most three of those:
// 3 * 761 * 2295 = 5239485, far inside int32. The sums are therefore kept
// unreduced and each output coefficient is reduced once at the end; as
// reduction commutes with addition and multiplication, the result is the same
// as reducing after every term. The loops run over public indices only.
static_assert(3 * p * q12 < 0x7fffffff);

// h = f * g in R/q: the plain product in 32-bit sums, x^p = x + 1 folded in
// from the top coefficient down, then one reduction per coefficient.
void rqMultSmall(Fq* h, const Fq* f, const Small* g) {
  std::int32_t fg[p + p - 1] = {};
  for (int i = 0; i < p; ++i) {
    const std::int32_t fi = f[i];
    for (int j = 0; j < p; ++j) fg[i + j] += fi * g[j];
  }
  for (int i = p + p - 2; i >= p; --i) {
    fg[i - p] += fg[i];
    fg[i - p + 1] += fg[i];
  }
  for (int i = 0; i < p; ++i) h[i] = fqFreeze(fg[i]);
}

// h = f * g in R/3, the same way.
void r3Mult(Small* h, const Small* f, const Small* g) {
  std::int32_t fg[p + p - 1] = {};
  for (int i = 0; i < p; ++i) {
    const std::int32_t fi = f[i];
    for (int j = 0; j < p; ++j) fg[i + j] += fi * g[j];
  }
  for (int i = p + p - 2; i >= p; --i) {
    fg[i - p] += fg[i];
    fg[i - p + 1] += fg[i];
  }
  for (int i = 0; i < p; ++i) h[i] = f3Freeze(fg[i]);
}

// The inversions below run 2p - 1 division steps on (f, g) = (x^p - x - 1,
// reversed input) and (v, r) = (0, a constant). Each step multiplies v by x,
// swaps f with g and v with r by mask when delta > 0 and g[0] != 0, replaces
// g and r by the combinations f[0] g - g[0] f and f[0] r - g[0] v (in R/3,
// where f[0] is +-1, by g - f[0] g[0] f and r - f[0] g[0] v, the same up to
// that unit), and divides g by x. The index-0 pair is swapped first, as the
// step's multipliers come from it; the swap, the combination and the
// division by x then run as one pass. Two bounds that depend on the step
// number alone, and so reveal nothing, skip work that cannot change the
// result:
// - v and r are zero above index k at the start of step k (they start as 0
//   and a constant and gain at most one degree a step), so step k touches
//   them only up to index k + 1;
// - g at index i comes from f and g at index i + 1, and a step decides and
//   takes its multipliers from index 0 alone, so at step k only indices up
//   to 2p - 2 - k can still reach an index 0 that a later step or the final
//   scaling reads. The f and g pass stops there; what lies above is never
//   read again.

// Highest index of v and r that can be non-zero during step k.
constexpr int vrTop(int k) { return k + 1 < p ? k + 1 : p; }
// Number of g coefficients step k has to produce (indices 0 .. n - 1).
constexpr int fgCount(int k) { return 2 * p - 2 - k < p ? 2 * p - 2 - k : p; }

// out = 1/in in R/3. Returns 0 when in is invertible, else -1.
int r3Recip(Small* out, const Small* in) {
  Small f[p + 1], g[p + 1], v[p + 1], r[p + 1];
  for (int i = 0; i < p + 1; ++i) v[i] = 0;
  for (int i = 0; i < p + 1; ++i) r[i] = 0;
  r[0] = 1;
  for (int i = 0; i < p; ++i) f[i] = 0;
  f[0] = 1;
  f[p - 1] = f[p] = -1;
  for (int i = 0; i < p; ++i) g[p - 1 - i] = in[i];
  g[p] = 0;

  int delta = 1;
  for (int loop = 0; loop < 2 * p - 1; ++loop) {
    const int top = vrTop(loop);
    for (int i = top; i > 0; --i) v[i] = v[i - 1];
    v[0] = 0;

    const int sign = -g[0] * f[0];  // the same before and after the swap
    const int swap = int16NegativeMask(static_cast<std::int16_t>(-delta)) & int16NonzeroMask(g[0]);
    delta ^= swap & (delta ^ -delta);
    delta += 1;

    for (int i = 0; i <= top; ++i) {
      const int t = swap & (v[i] ^ r[i]);
      const int vi = v[i] ^ t;
      v[i] = static_cast<Small>(vi);
      r[i] = f3Freeze((r[i] ^ t) + sign * vi);
    }

    const int t0 = swap & (f[0] ^ g[0]);
    f[0] = static_cast<Small>(f[0] ^ t0);
    const int n = fgCount(loop);
    for (int i = 0; i < n; ++i) {
      const int t = swap & (f[i + 1] ^ g[i + 1]);
      const int fi = f[i + 1] ^ t;
      f[i + 1] = static_cast<Small>(fi);
      g[i] = f3Freeze((g[i + 1] ^ t) + sign * fi);
    }
    g[p] = 0;
  }

  const int sign = f[0];
  for (int i = 0; i < p; ++i) out[i] = static_cast<Small>(sign * v[p - 1 - i]);
  return int16NonzeroMask(static_cast<std::int16_t>(delta));
}

// out = 1/(3 * in) in R/q, the same division steps over Z/q. Returns 0 when
// invertible, else -1 (a short polynomial always is).
int rqRecip3(Fq* out, const Small* in) {
  constexpr Fq kRecip3 = fqRecip(3);
  Fq f[p + 1], g[p + 1], v[p + 1], r[p + 1];
  for (int i = 0; i < p + 1; ++i) v[i] = 0;
  for (int i = 0; i < p + 1; ++i) r[i] = 0;
  r[0] = kRecip3;
  for (int i = 0; i < p; ++i) f[i] = 0;
  f[0] = 1;
  f[p - 1] = f[p] = -1;
  for (int i = 0; i < p; ++i) g[p - 1 - i] = in[i];
  g[p] = 0;

  int delta = 1;
  for (int loop = 0; loop < 2 * p - 1; ++loop) {
    const int top = vrTop(loop);
    for (int i = top; i > 0; --i) v[i] = v[i - 1];
    v[0] = 0;

    const int swap = int16NegativeMask(static_cast<std::int16_t>(-delta)) & int16NonzeroMask(g[0]);
    delta ^= swap & (delta ^ -delta);
    delta += 1;

    const int t0 = swap & (f[0] ^ g[0]);
    const std::int32_t f0 = f[0] ^ t0;
    const std::int32_t g0 = g[0] ^ t0;

    for (int i = 0; i <= top; ++i) {
      const int t = swap & (v[i] ^ r[i]);
      const std::int32_t vi = v[i] ^ t;
      v[i] = static_cast<Fq>(vi);
      r[i] = fqFreeze(f0 * (r[i] ^ t) - g0 * vi);
    }

    f[0] = static_cast<Fq>(f0);
    const int n = fgCount(loop);
    for (int i = 0; i < n; ++i) {
      const int t = swap & (f[i + 1] ^ g[i + 1]);
      const std::int32_t fi = f[i + 1] ^ t;
      f[i + 1] = static_cast<Fq>(fi);
      g[i] = fqFreeze(f0 * (g[i + 1] ^ t) - g0 * fi);
    }
    g[p] = 0;
  }

  const Fq scale = fqRecip(f[0]);
  for (int i = 0; i < p; ++i) out[i] = fqFreeze(scale * static_cast<std::int32_t>(v[p - 1 - i]));
  return int16NonzeroMask(static_cast<std::int16_t>(delta));
}

// ---- Encodings ----------------------------------------------------------------

// Radix encoding of values r[i] < m[i]: neighbouring pairs are combined into
// one value of modulus m[i] * m[i+1], whose low bytes are emitted while the
// combined modulus is at least 16384; the remainders form the next, half as
// long level, down to a single value written in full. The moduli are public,
// so branching on them leaks nothing. Works in place on r and m.
void encode(std::uint8_t* out, std::uint16_t* r, std::uint16_t* m, int len) {
  while (len > 1) {
    int i = 0;
    for (; i < len - 1; i += 2) {
      const std::uint32_t m0 = m[i];
      std::uint32_t rr = r[i] + r[i + 1] * m0;
      std::uint32_t mm = m[i + 1] * m0;
      while (mm >= 16384) {
        *out++ = static_cast<std::uint8_t>(rr);
        rr >>= 8;
        mm = (mm + 255) >> 8;
      }
      r[i / 2] = static_cast<std::uint16_t>(rr);
      m[i / 2] = static_cast<std::uint16_t>(mm);
    }
    if (i < len) {
      r[i / 2] = r[i];
      m[i / 2] = m[i];
    }
    len = (len + 1) / 2;
  }
  std::uint32_t rr = r[0];
  std::uint32_t mm = m[0];
  while (mm > 1) {
    *out++ = static_cast<std::uint8_t>(rr);
    rr >>= 8;
    mm = (mm + 255) >> 8;
  }
}

// The inverse of encode, level by level: the bytes of this level's pairs come
// first, the next level is decoded from the rest, and each pair is split
// again by its moduli. Out-of-range input still gives values below m[i].
template <int Len>
void decode(std::uint16_t* out, const std::uint8_t* s, const std::uint16_t* m) {
  if constexpr (Len == 1) {
    if (m[0] == 1) {
      out[0] = 0;
    } else if (m[0] <= 256) {
      out[0] = uint32ModUint14(s[0], m[0]);
    } else {
      out[0] = uint32ModUint14(s[0] + (static_cast<std::uint32_t>(s[1]) << 8), m[0]);
    }
  } else {
    constexpr int kHalf = (Len + 1) / 2;
    std::uint16_t r2[kHalf];
    std::uint16_t m2[kHalf];
    std::uint16_t bottomr[Len / 2];
    std::uint32_t bottomt[Len / 2];
    int i = 0;
    for (; i < Len - 1; i += 2) {
      const std::uint32_t mm = m[i] * static_cast<std::uint32_t>(m[i + 1]);
      if (mm > 256 * 16383) {
        bottomt[i / 2] = 256 * 256;
        bottomr[i / 2] = static_cast<std::uint16_t>(s[0] + 256 * s[1]);
        s += 2;
        m2[i / 2] = static_cast<std::uint16_t>((((mm + 255) >> 8) + 255) >> 8);
      } else if (mm >= 16384) {
        bottomt[i / 2] = 256;
        bottomr[i / 2] = s[0];
        s += 1;
        m2[i / 2] = static_cast<std::uint16_t>((mm + 255) >> 8);
      } else {
        bottomt[i / 2] = 1;
        bottomr[i / 2] = 0;
        m2[i / 2] = static_cast<std::uint16_t>(mm);
      }
    }
    if (i < Len) m2[i / 2] = m[i];
    decode<kHalf>(r2, s, m2);
    for (i = 0; i < Len - 1; i += 2) {
      const std::uint32_t rr = bottomr[i / 2] + bottomt[i / 2] * r2[i / 2];
      std::uint32_t r1;
      std::uint16_t r0;
      uint32DivmodUint14(r1, r0, rr, m[i]);
      *out++ = r0;
      *out++ = uint32ModUint14(r1, m[i + 1]);  // reduces only malformed input
    }
    if (i < Len) *out++ = r2[i / 2];
  }
}

// Public key: every coefficient plus q12, radix-encoded with modulus q.
void rqEncode(std::uint8_t* s, const Fq* r) {
  std::uint16_t rr[p], m[p];
  for (int i = 0; i < p; ++i) {
    rr[i] = static_cast<std::uint16_t>(r[i] + q12);
    m[i] = q;
  }
  encode(s, rr, m, p);
}

void rqDecode(Fq* r, const std::uint8_t* s) {
  std::uint16_t rr[p], m[p];
  for (int i = 0; i < p; ++i) m[i] = q;
  decode<p>(rr, s, m);
  for (int i = 0; i < p; ++i) r[i] = static_cast<Fq>(rr[i] - q12);
}

// Rounded coefficients (multiples of 3): (c + q12) / 3, computed as a
// multiplication by 10923 / 2^15, radix-encoded with modulus (q + 2) / 3.
void roundedEncode(std::uint8_t* s, const Fq* r) {
  std::uint16_t rr[p], m[p];
  for (int i = 0; i < p; ++i) {
    rr[i] = static_cast<std::uint16_t>(((r[i] + q12) * 10923) >> 15);
    m[i] = (q + 2) / 3;
  }
  encode(s, rr, m, p);
}

void roundedDecode(Fq* r, const std::uint8_t* s) {
  std::uint16_t rr[p], m[p];
  for (int i = 0; i < p; ++i) m[i] = (q + 2) / 3;
  decode<p>(rr, s, m);
  for (int i = 0; i < p; ++i) r[i] = static_cast<Fq>(rr[i] * 3 - q12);
}

// Small polynomials: c + 1 in two bits, four to a byte, lowest coefficient
// in the lowest bits; the last coefficient alone in the last byte.
void smallEncode(std::uint8_t* s, const Small* f) {
  for (int i = 0; i < p / 4; ++i) {
    int x = f[0] + 1;
    x += (f[1] + 1) << 2;
    x += (f[2] + 1) << 4;
    x += (f[3] + 1) << 6;
    f += 4;
    *s++ = static_cast<std::uint8_t>(x);
  }
  *s = static_cast<std::uint8_t>(*f + 1);
}

void smallDecode(Small* f, const std::uint8_t* s) {
  for (int i = 0; i < p / 4; ++i) {
    unsigned x = *s++;
    for (int k = 0; k < 4; ++k) {
      *f++ = static_cast<Small>(static_cast<int>(x & 3) - 1);
      x >>= 2;
    }
  }
  *f = static_cast<Small>(static_cast<int>(*s & 3) - 1);
}

// ---- Hashing and randomness -----------------------------------------------------

// The largest prefixed hash input: the public key.
constexpr int kMaxHashInput = kRqBytes;
static_assert(kMaxHashInput >= kHashBytes + static_cast<int>(kCiphertextBytes));

// Hash_b(in): the first 32 bytes of SHA-512 over the byte b and then in.
void hashPrefix(std::uint8_t* out, int b, const std::uint8_t* in, int inlen) {
  std::uint8_t x[1 + kMaxHashInput];
  std::uint8_t h[64];
  x[0] = static_cast<std::uint8_t>(b);
  std::memcpy(x + 1, in, static_cast<std::size_t>(inlen));
  crypto_hash_sha512(h, x, static_cast<std::size_t>(inlen) + 1);
  std::memcpy(out, h, kHashBytes);
}

// Four random bytes, little-endian.
std::uint32_t urandom32(void* ctx, RandomFunc fn) {
  std::uint8_t c[4];
  fn(ctx, sizeof c, c);
  return static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
         static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24;
}

// Random small polynomial: one draw for each coefficient, mapped to -1..1.
void smallRandom(Small* out, void* ctx, RandomFunc fn) {
  for (int i = 0; i < p; ++i) {
    out[i] = static_cast<Small>((((urandom32(ctx, fn) & 0x3fffffffu) * 3) >> 30) - 1);
  }
}

// Random short polynomial: the first w draws tagged +-1 in their two low
// bits, the rest tagged 0; sorting the draws scatters the tags.
void shortRandom(Small* out, void* ctx, RandomFunc fn) {
  std::uint32_t list[p];
  for (int i = 0; i < p; ++i) list[i] = urandom32(ctx, fn);
  for (int i = 0; i < w; ++i) list[i] &= 0xfffffffeu;
  for (int i = w; i < p; ++i) list[i] = (list[i] & 0xfffffffcu) | 1;
  sortUint32(list, p);
  for (int i = 0; i < p; ++i) out[i] = static_cast<Small>(static_cast<int>(list[i] & 3) - 1);
}

// ---- The scheme ------------------------------------------------------------------

// The ciphertext of r under pk into c (rounded part, then the confirmation
// Hash_2(Hash_3(encoded r) || Hash_4(pk))), with the encoding of r into rEnc.
void hide(std::uint8_t* c, std::uint8_t* rEnc, const Small* r, const std::uint8_t* pk,
          const std::uint8_t* pkHash) {
  smallEncode(rEnc, r);

  Fq h[p], hr[p];
  rqDecode(h, pk);
  rqMultSmall(hr, h, r);
  // Round every coefficient to the nearest multiple of 3.
  for (int i = 0; i < p; ++i) hr[i] = static_cast<Fq>(hr[i] - f3Freeze(hr[i]));
  roundedEncode(c, hr);

  std::uint8_t x[2 * kHashBytes];
  hashPrefix(x, 3, rEnc, kSmallBytes);
  std::memcpy(x + kHashBytes, pkHash, kHashBytes);
  hashPrefix(c + kRoundedBytes, 2, x, sizeof x);
}

// Hash_b(Hash_3(y) || ct): the session key.
void hashSession(std::uint8_t* k, int b, const std::uint8_t* y, const std::uint8_t* ct) {
  std::uint8_t x[kHashBytes + kCiphertextBytes];
  hashPrefix(x, 3, y, kSmallBytes);
  std::memcpy(x + kHashBytes, ct, kCiphertextBytes);
  hashPrefix(k, b, x, sizeof x);
}

// 0 when the two ciphertexts are equal, -1 otherwise, over all their bytes.
int ciphertextsDiffMask(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint16_t differentBits = 0;
  for (std::size_t i = 0; i < kCiphertextBytes; ++i) {
    differentBits = static_cast<std::uint16_t>(differentBits | (a[i] ^ b[i]));
  }
  return static_cast<int>(1 & ((differentBits - 1u) >> 8)) - 1;
}

}  // namespace

int crypto_hash_sha512(std::uint8_t* out, const std::uint8_t* in, std::size_t inlen) {
  SHA512(in, inlen, out);
  return 0;
}

void sntrup761_keypair(std::uint8_t* pk, std::uint8_t* sk, void* random_ctx, RandomFunc random_fn) {
  Small g[p], ginv[p], f[p];
  for (;;) {
    smallRandom(g, random_ctx, random_fn);
    if (r3Recip(ginv, g) == 0) break;  // a rejected g is thrown away
  }
  shortRandom(f, random_ctx, random_fn);

  Fq finv3[p], h[p];
  rqRecip3(finv3, f);
  rqMultSmall(h, finv3, g);  // h = g / (3f)

  rqEncode(pk, h);
  smallEncode(sk + kSkF, f);
  smallEncode(sk + kSkGinv, ginv);
  std::memcpy(sk + kSkPk, pk, kRqBytes);
  random_fn(random_ctx, kSmallBytes, sk + kSkRho);
  hashPrefix(sk + kSkPkHash, 4, pk, kRqBytes);
}

void sntrup761_enc(std::uint8_t* ct, std::uint8_t* k, const std::uint8_t* pk, void* random_ctx,
                   RandomFunc random_fn) {
  std::uint8_t pkHash[kHashBytes];
  hashPrefix(pkHash, 4, pk, kRqBytes);

  Small r[p];
  shortRandom(r, random_ctx, random_fn);
  std::uint8_t rEnc[kSmallBytes];
  hide(ct, rEnc, r, pk, pkHash);
  hashSession(k, 1, rEnc, ct);
}

void sntrup761_dec(std::uint8_t* k, const std::uint8_t* ct, const std::uint8_t* sk) {
  const std::uint8_t* pk = sk + kSkPk;
  const std::uint8_t* rho = sk + kSkRho;
  const std::uint8_t* pkHash = sk + kSkPkHash;

  Small f[p], v[p];
  Fq c[p];
  smallDecode(f, sk + kSkF);
  smallDecode(v, sk + kSkGinv);
  roundedDecode(c, ct);

  // e = (3 f c mod q, reduced mod 3) * (1/g) in R/3.
  Fq cf[p];
  rqMultSmall(cf, c, f);
  Small e[p];
  for (int i = 0; i < p; ++i) e[i] = f3Freeze(fqFreeze(3 * cf[i]));
  Small ev[p];
  r3Mult(ev, e, v);

  // r = ev when it has weight w, else the fixed polynomial with 1 in its first
  // w coefficients; chosen by mask.
  int weight = 0;
  for (int i = 0; i < p; ++i) weight += ev[i] & 1;
  const int mask = int16NonzeroMask(static_cast<std::int16_t>(weight - w));
  Small r[p];
  for (int i = 0; i < w; ++i) r[i] = static_cast<Small>(((ev[i] ^ 1) & ~mask) ^ 1);
  for (int i = w; i < p; ++i) r[i] = static_cast<Small>(ev[i] & ~mask);

  // Re-encapsulate and compare; on a mismatch rho stands in for encoded r and
  // the key is hashed with prefix 0 instead of 1.
  std::uint8_t cnew[kCiphertextBytes];
  std::uint8_t rEnc[kSmallBytes];
  hide(cnew, rEnc, r, pk, pkHash);
  const int diff = ciphertextsDiffMask(ct, cnew);
  for (int i = 0; i < kSmallBytes; ++i) rEnc[i] = static_cast<std::uint8_t>(rEnc[i] ^ (diff & (rEnc[i] ^ rho[i])));
  hashSession(k, 1 + diff, rEnc, ct);
}

namespace detail {

static_assert(kCoefficients == static_cast<std::size_t>(p));
static_assert(kRoundedBytes + kSharedKeyBytes == kCiphertextBytes);

void encodeRq(std::uint8_t* out, const std::int16_t* coeffs) { rqEncode(out, coeffs); }
void decodeRq(std::int16_t* coeffs, const std::uint8_t* in) { rqDecode(coeffs, in); }
void encodeRounded(std::uint8_t* out, const std::int16_t* coeffs) { roundedEncode(out, coeffs); }
void decodeRounded(std::int16_t* coeffs, const std::uint8_t* in) { roundedDecode(coeffs, in); }

}  // namespace detail

}  // namespace Quillnet::Messaging::Crypto::SNTRUP761
