// Crypto errors, the random generator, keys and their DER, binary, text,
// JSON and database forms.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/KeyForms.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "hex.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
namespace Enc = Quillnet::Messaging::Encoding;
namespace Str = Quillnet::Messaging::Encoding::String;
using A = Algorithm;

using Quillnet::Messaging::testing::hex;
using Quillnet::Messaging::testing::unhex;

template <std::size_t N>
std::span<const std::uint8_t, N> bytesOf(const std::string& s) {
  EXPECT_EQ(s.size(), N);
  return std::span<const std::uint8_t, N>(reinterpret_cast<const std::uint8_t*>(s.data()), N);
}

ChaChaDRG seeded(std::uint8_t fill) {
  std::array<std::uint8_t, ChaChaDRG::kSeedSize> seed;
  seed.fill(fill);
  return ChaChaDRG(seed);
}

// --- crypto errors --------------------------------------------------------------

TEST(CryptoError, DebugTexts) {
  struct Case {
    CryptoError e;
    std::string plain;
  };
  const Case cases[] = {
      {CryptoError::AESCipherError(PrimitiveError::KeySizeInvalid), "AESCipherError CryptoError_KeySizeInvalid"},
      {CryptoError::CryptoIVError(), "CryptoIVError"},
      {CryptoError::AESDecryptError(), "AESDecryptError"},
      {CryptoError::CBDecryptError(), "CBDecryptError"},
      {CryptoError::CryptoPoly1305Error(PrimitiveError::MacKeyInvalid), "CryptoPoly1305Error CryptoError_MacKeyInvalid"},
      {CryptoError::CryptoLargeMsgError(), "CryptoLargeMsgError"},
      {CryptoError::CryptoInvalidMsgError(), "CryptoInvalidMsgError"},
      {CryptoError::CryptoHeaderError("bad"), "CryptoHeaderError \"bad\""},
      {CryptoError::CERatchetState(), "CERatchetState"},
      {CryptoError::CERatchetKEMState(), "CERatchetKEMState"},
      {CryptoError::CERatchetHeader(), "CERatchetHeader"},
      {CryptoError::CERatchetTooManySkipped(513), "CERatchetTooManySkipped 513"},
      {CryptoError::CERatchetEarlierMessage(4294967295u), "CERatchetEarlierMessage 4294967295"},
      {CryptoError::CERatchetDuplicateMessage(), "CERatchetDuplicateMessage"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.show(), c.plain);
    EXPECT_EQ(std::string(c.e.what()), c.plain);
    std::string asArg = c.e.hasField() ? "(" + c.plain + ")" : c.plain;
    EXPECT_EQ(c.e.showsPrec(11, " tail"), asArg + " tail");
    EXPECT_EQ(c.e.showsPrec(10), c.plain);
  }
}

TEST(CryptoError, QuotesHeaderMessages) {
  EXPECT_EQ(CryptoError::CryptoHeaderError("say \"hi\"\\").show(), R"(CryptoHeaderError "say \"hi\"\\")");
  EXPECT_EQ(CryptoError::CryptoHeaderError("a\nb\x01" "2\x0eH\x7f").show(), R"(CryptoHeaderError "a\nb\SOH2\SO\&H\DEL")");
  // Non-ASCII characters are decimal escapes; a digit after one needs "\&".
  EXPECT_EQ(quotedStringLiteral("\xc3\xa9" "1"), R"("\233\&1")");
  EXPECT_EQ(quotedByteStringLiteral(std::string("\xc3\x00", 2)), R"("\195\NUL")");
}

TEST(CryptoError, IsThrownAndCaughtAsItself) {
  try {
    throw CryptoError::CERatchetTooManySkipped(7);
  } catch (const CryptoError& e) {
    EXPECT_EQ(e.kind(), CryptoError::Kind::CERatchetTooManySkipped);
    EXPECT_EQ(e.count(), 7u);
    EXPECT_STREQ(e.what(), "CERatchetTooManySkipped 7");
  }
}

// --- random generator ------------------------------------------------------------------

TEST(Random, DrawsAreDeterministicPerSeedAndAdvanceTheCell) {
  RandomCell a(seeded(1)), b(seeded(1)), c(seeded(2));
  std::string a1 = randomBytes(100, a), a2 = randomBytes(100, a);
  EXPECT_EQ(a1.size(), 100u);
  EXPECT_NE(a1, a2);
  EXPECT_EQ(randomBytes(100, b), a1);
  EXPECT_EQ(randomBytes(100, b), a2);
  EXPECT_NE(randomBytes(100, c), a1);
  // Large draws come from the same kind of stream.
  EXPECT_EQ(randomBytes(100000, a), randomBytes(100000, b));
}

// The generator is ChaCha20 keyed by the first 32 seed bytes with the last 8
// as nonce; its first block rekeys it and output starts at block 1, which for
// the all-zero seed is RFC 8439's appendix A.1 test vector 2.
TEST(Random, ZeroSeedGivesTheChaCha20BlockOneVector) {
  RandomCell cell(seeded(0));
  EXPECT_EQ(hex(randomBytes(64, cell)),
            "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
            "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f");
}

TEST(Random, NonPositiveCountsLeaveTheCellAlone) {
  RandomCell a(seeded(3));
  ChaChaDRG before = a.snapshot();
  EXPECT_EQ(randomBytes(0, a), "");
  EXPECT_EQ(randomBytes(-5, a), "");
  EXPECT_TRUE(a.snapshot() == before);
}

TEST(Random, GeneratorIsAValue) {
  ChaChaDRG g = seeded(4);
  std::array<std::uint8_t, 16> x, y;
  ChaChaDRG g1 = g.generate(x);
  ChaChaDRG g2 = g.generate(y);
  EXPECT_EQ(x, y);
  EXPECT_TRUE(g1 == g2);
  EXPECT_FALSE(g1 == g);
}

TEST(Random, NewRandomDRGAdvancesByOneDrawAndStreamsApart) {
  RandomCell parent(seeded(5)), twin(seeded(5));
  auto child = newRandomDRG(parent);
  std::array<std::uint8_t, 64> skip;
  twin.draw(skip);
  EXPECT_TRUE(parent.snapshot() == twin.snapshot());
  EXPECT_NE(randomBytes(32, *child), randomBytes(32, parent));
  // The child is seeded from the first 40 of the 64 bytes.
  std::array<std::uint8_t, 40> seed;
  std::copy_n(skip.begin(), 40, seed.begin());
  EXPECT_TRUE(newRandomDRG(*std::make_shared<RandomCell>(seeded(5)))->snapshot() == ChaChaDRG(seed));
}

// --- keys -----------------------------------------------------------------------------------

// RFC 8032 and RFC 7748 section 6 key pairs.
struct Rfc {
  A alg;
  std::string priv, pub;
};
const Rfc kRfcPairs[] = {
    {A::Ed25519, "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"},
    {A::Ed448,
     "c4eab05d357007c632f3dbb48489924d552b08fe0c353a0d4a1f00acda2c463afbea67c5e8d2877c5e3bc397a659949ef8021e954e0a12274e",
     "43ba28f430cdff456ae531545f7ecd0ac834a55d9358c0372bfa0c6c6798c0866aea01eb00742802b8438ea4cb82169c235160627b4c3a9480"},
    {A::X25519, "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
     "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
    {A::X25519, "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
     "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
    {A::X448,
     "9a8f4925d1519f5775cf46b04b5800d4ee9ee8bae8bc5565d498c28dd9c9baf574a9419744897391006382a6f127ab1d9ac2d8c0a598726b",
     "9b08f7cc31b7e3e67d22d5aea121074a273bd2b83de09c63faa73d2c22c5d9bbc836647241d953d40c5b12da88120d53177f80e532c41fa0"},
    {A::X448,
     "1c306a7ac2a0e2e0990b294470cba339e6453772b075811d8fad0d1d6927c120bb5ee8972b0d3e21374c9c921b09d1b0366f10b65173992d",
     "3eb7a829b0cd20f5bcfc0b599b6feccf6da4627107bdb0d4f345b43027d8b972fc3e34fb4232a13ca706dcb57aec3dae07bdc1c67bf33609"},
};

APrivateKey privateFrom(A alg, const std::string& raw) {
  return withAlgorithm(alg, [&](auto a) {
    return APrivateKey(PrivateKey<a.value>(bytesOf<privateKeySize(a.value)>(raw)));
  });
}

TEST(Keys, PublicKeyDerivationMatchesTheRfcPairs) {
  for (const auto& v : kRfcPairs) {
    APrivateKey k = privateFrom(v.alg, unhex(v.priv));
    APublicKey p = publicKey(k);
    EXPECT_EQ(p.algorithm(), v.alg);
    std::string raw = std::visit([](const auto& x) { return pubKeyBytes(x); }, p.key());
    EXPECT_EQ(raw, unhex(v.pub)) << tagText(v.alg);
  }
}

TEST(Keys, PubKeyBytesSizes) {
  RandomCell cell(seeded(6));
  EXPECT_EQ(pubKeyBytes(generateKeyPair<A::Ed25519>(cell).first).size(), 32u);
  EXPECT_EQ(pubKeyBytes(generateKeyPair<A::Ed448>(cell).first).size(), 57u);
  EXPECT_EQ(pubKeyBytes(generateKeyPair<A::X25519>(cell).first).size(), 32u);
  EXPECT_EQ(pubKeyBytes(generateKeyPair<A::X448>(cell).first).size(), 56u);
}

TEST(Keys, ConversionsCheckTheFamily) {
  RandomCell cell(seeded(7));
  APublicKey ed25519 = generateKeyPair<A::Ed25519>(cell).first;
  APublicKey ed448 = generateKeyPair<A::Ed448>(cell).first;
  APublicKey x25519 = generateKeyPair<A::X25519>(cell).first;
  APublicKey x448 = generateKeyPair<A::X448>(cell).first;
  auto err = [](const auto& r) { return r ? std::string("ok") : r.error(); };

  EXPECT_EQ(err(pubKey<APublicAuthKey>(x448)), "key does not support auth algorithms");
  EXPECT_EQ(err(pubKey<APublicAuthKey>(x25519)), "ok");
  EXPECT_EQ(err(pubKey<APublicVerifyKey>(x25519)), "key does not support signature algorithms");
  EXPECT_EQ(err(pubKey<APublicVerifyKey>(x448)), "key does not support signature algorithms");
  EXPECT_EQ(err(pubKey<APublicVerifyKey>(ed448)), "ok");
  EXPECT_EQ(err(pubKey<APublicDhKey>(ed25519)), "key does not support DH algorithms");
  EXPECT_EQ(err(pubKey<APublicDhKey>(ed448)), "key does not support DH algorithms");
  EXPECT_EQ(err(pubKey<PublicKey<A::Ed25519>>(ed448)), "bad algorithm");
  auto same = pubKey<PublicKey<A::Ed25519>>(ed25519);
  ASSERT_TRUE(same);
  EXPECT_TRUE(APublicKey(*same) == ed25519);

  APrivateKey px448 = APrivateKey(generateKeyPair<A::X448>(cell).second);
  APrivateKey px25519 = APrivateKey(generateKeyPair<A::X25519>(cell).second);
  EXPECT_EQ(err(privKey<APrivateAuthKey>(px448)), "key does not support auth algorithms");
  EXPECT_EQ(err(privKey<APrivateAuthKey>(px25519)), "ok");
  EXPECT_EQ(err(privKey<APrivateSignKey>(px25519)), "key does not support signature algorithms");
  EXPECT_EQ(err(privKey<PrivateKey<A::X25519>>(px448)), "bad algorithm");
  EXPECT_EQ(err(AuthAlg::from(SX448)), "key does not support auth algorithms");
}

TEST(Keys, GeneratedKeysAreTheDrawnBytesWithX25519Clamping) {
  const ChaChaDRG g = seeded(8);
  for (A alg : {A::Ed25519, A::Ed448, A::X25519, A::X448}) {
    auto [key, next] = generatePrivateKey_(alg, g);
    std::string drawn(privateKeySize(alg), '\0');
    ChaChaDRG expectedNext = g.generate(std::span(reinterpret_cast<std::uint8_t*>(drawn.data()), drawn.size()));
    EXPECT_TRUE(next == expectedNext);
    std::string raw = std::visit([](const auto& k) { return std::string(reinterpret_cast<const char*>(k.bytes().data()), k.bytes().size()); }, key.key());
    if (alg == A::X25519) {
      drawn[0] = static_cast<char>(drawn[0] & 0xF8);
      drawn[31] = static_cast<char>((drawn[31] & 0x7F) | 0x40);
    }
    EXPECT_EQ(raw, drawn) << tagText(alg);
  }
  RandomCell cell(seeded(9));
  for (int i = 0; i < 50; ++i) {
    auto pair = generateKeyPair<A::X25519>(cell);
    auto k = pair.second.bytes();
    EXPECT_EQ(k[0] & 7, 0);
    EXPECT_EQ(k[31] & 0xC0, 0x40);
  }
}

TEST(Keys, PairGenerationAdvancesTheCellAndPairsMatch) {
  RandomCell cell(seeded(10)), twin(seeded(10));
  auto p1 = generateSignatureKeyPair(SignatureAlg::of<A::Ed448>(), cell);
  auto p2 = generateAuthKeyPair(AuthAlg(), cell);
  std::array<std::uint8_t, 57> d1;
  std::array<std::uint8_t, 32> d2;
  twin.draw(d1);
  twin.draw(d2);
  EXPECT_TRUE(cell.snapshot() == twin.snapshot());
  EXPECT_EQ(p1.first.algorithm(), SEd448);
  EXPECT_EQ(p2.first.algorithm(), SEd25519);
  EXPECT_TRUE(p1.first == publicKey(p1.second));
  EXPECT_TRUE(p2.first == publicKey(p2.second));
  EXPECT_TRUE(signatureKeyPair(p1.second).first == p1.first);
  auto k1 = generateKeyPair<A::X448>(cell), k2 = generateKeyPair<A::X448>(cell);
  EXPECT_FALSE(k1.first == k2.first);
  EXPECT_FALSE(k1.second == k2.second);
}

TEST(Keys, PublicKeyEqualityIsByteEquality) {
  PublicKey<A::X25519>::Bytes b{};
  PublicKey<A::X25519> k(b);
  for (std::size_t i = 0; i < b.size(); ++i) {
    auto c = b;
    c[i] ^= 0x01;
    EXPECT_FALSE(PublicKey<A::X25519>(c) == k);
  }
  EXPECT_TRUE(PublicKey<A::X25519>(b) == k);
}

TEST(Keys, DiagnosticTextsNeverShowPrivateBytes) {
  RandomCell cell(seeded(11));
  auto x448 = generateKeyPair<A::X448>(cell).second;
  EXPECT_EQ(x448.showsPrec(11), "(PrivateKeyX448 (SecretKey <scrubbed-bytes>))");
  auto auth = generateAuthKeyPair(AuthAlg(), cell).second;
  EXPECT_EQ(auth.showsPrec(), "APrivateAuthKey SEd25519 (PrivateKeyEd25519 (SecretKey <scrubbed-bytes>))");
  PublicKey<A::Ed25519>::Bytes b{};
  b[0] = 'a';
  b[1] = '"';
  b[2] = 0xff;
  std::string nul = "\\NUL";
  std::string rest;
  for (int i = 3; i < 32; ++i) rest += nul;
  EXPECT_EQ(PublicKey<A::Ed25519>(b).showsPrec(), "PublicKeyEd25519 (PublicKey \"a\\\"\\255" + rest + "\")");
}

// --- DER and binary forms -------------------------------------------------------------------

struct Form {
  A alg;
  std::size_t pubSize, privSize;
  std::string pubPrefix, privPrefix;
};
const Form kForms[] = {
    {A::Ed25519, 44, 48, "302a300506032b6570032100", "302e020100300506032b657004220420"},
    {A::Ed448, 69, 73, "3043300506032b6571033a00", "3047020100300506032b6571043b0439"},
    {A::X25519, 44, 48, "302a300506032b656e032100", "302e020100300506032b656e04220420"},
    {A::X448, 68, 72, "3042300506032b656f033900", "3046020100300506032b656f043a0438"},
};

TEST(KeyDer, FormsAreThePrefixThenTheRawKeyAndRoundTrip) {
  RandomCell cell(seeded(12));
  for (const auto& f : kForms) {
    APrivateKey priv = cell.modify([&](const ChaChaDRG& g) { return generatePrivateKey_(f.alg, g); });
    APublicKey pub = publicKey(priv);
    std::string pd = encodePubKeyDer(pub), sd = encodePrivKey(priv);
    ASSERT_EQ(pd.size(), f.pubSize);
    ASSERT_EQ(sd.size(), f.privSize);
    EXPECT_EQ(pd.substr(0, 12), unhex(f.pubPrefix));
    EXPECT_EQ(sd.substr(0, 16), unhex(f.privPrefix));
    EXPECT_EQ(pd.substr(12), std::visit([](const auto& k) { return pubKeyBytes(k); }, pub.key()));
    auto pb = decodePubKey<APublicKey>(pd);
    ASSERT_TRUE(pb);
    EXPECT_TRUE(*pb == pub);
    auto sb = decodePrivKey<APrivateKey>(sd);
    ASSERT_TRUE(sb);
    EXPECT_TRUE(*sb == priv);
    // Binary form: the DER length, then the DER.
    auto bin = Enc::qmpEncode(APublicKey(pub));
    ASSERT_TRUE(bin);
    EXPECT_EQ(*bin, std::string(1, static_cast<char>(f.pubSize)) + pd);
    // A private DER is not a public key, and the other way round.
    EXPECT_FALSE(decodePubKey<APublicKey>(sd));
    EXPECT_FALSE(decodePrivKey<APrivateKey>(pd));
  }
}

TEST(KeyDer, Rfc8410Examples) {
  std::string priv = unhex("302e020100300506032b657004220420d4ee72dbf913584ad5b6d8f1f769f8ad3afe7c28cbf1d4fbe097a88f44755842");
  std::string pub = unhex("302a300506032b657003210019bf44096984cdfe8541bac167dc3b96c85086aa30b6b6cb0c5c38ad703166e1");
  auto k = decodePrivKey<PrivateKey<A::Ed25519>>(priv);
  ASSERT_TRUE(k);
  EXPECT_EQ(encodePrivKey(*k), priv);
  EXPECT_EQ(encodePubKeyDer(publicKey(*k)), pub);
  auto p = decodePubKey<PublicKey<A::Ed25519>>(pub);
  ASSERT_TRUE(p);
  EXPECT_TRUE(*p == publicKey(*k));
}

TEST(KeyDer, BinaryFormsCheckTheAlgorithm) {
  RandomCell cell(seeded(13));
  auto x448 = generateKeyPair<A::X448>(cell);
  auto x25519 = generateKeyPair<A::X25519>(cell);
  auto ed25519 = generateKeyPair<A::Ed25519>(cell);
  std::string x448Pub = *Enc::qmpEncode(APublicKey(x448.first));
  std::string ed25519Pub = *Enc::qmpEncode(APublicKey(ed25519.first));
  auto err = [](const auto& r) { return r ? std::string("ok") : r.error().text; };

  EXPECT_EQ(err(Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<APublicAuthKey>, x448Pub)),
            "Failed reading: key does not support auth algorithms");
  EXPECT_EQ(err(Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<APublicDhKey>, ed25519Pub)),
            "Failed reading: key does not support DH algorithms");
  EXPECT_EQ(err(Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<PublicKey<A::X25519>>, x448Pub)),
            "Failed reading: bad algorithm");
  auto x448Priv = *Enc::qmpEncode(APrivateKey(x448.second));
  EXPECT_EQ(x448Priv.size(), 73u);
  EXPECT_EQ(static_cast<std::uint8_t>(x448Priv[0]), 0x48);
  EXPECT_EQ(err(Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<APrivateAuthKey>, x448Priv)),
            "Failed reading: key does not support auth algorithms");
  auto accepted = Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<APrivateAuthKey>, *Enc::qmpEncode(APrivateAuthKey(x25519.second)));
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(*accepted == APrivateAuthKey(x25519.second));

  // qmpDecode takes the bare DER, not the binary form.
  std::string der = encodePubKeyDer(x25519.first);
  auto bare = Enc::qmpDecode<PublicKey<A::X25519>>(der);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(*bare == x25519.first);
  EXPECT_FALSE(Enc::qmpDecode<PublicKey<A::X25519>>(std::string(1, '\x2c') + der));
  EXPECT_EQ(err(Enc::qmpDecode<APublicAuthKey>(encodePubKeyDer(x448.first))), "key does not support auth algorithms");

  // Two keys in one field; a short field; an empty field.
  std::string two = encodePubKeyDer(x25519.first) + encodePubKeyDer(x25519.first);
  EXPECT_EQ(err(Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<APublicDhKey>, std::string(1, static_cast<char>(two.size())) + two)),
            "Failed reading: more than one key");
  EXPECT_EQ(err(Enc::qmpDecode<APublicDhKey>(two)), "more than one key");
  EXPECT_EQ(err(Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<APublicDhKey>, "\x2d" + der)), "not enough input");
  auto empty = Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<APublicDhKey>, std::string(1, '\0'));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text.rfind("Failed reading: ", 0), 0u);

  // Reading stops after the key.
  const std::string withRest = x448Pub + "rest";
  Quillnet::Messaging::Parsers::Input in = withRest;
  ASSERT_TRUE(Enc::qmpP<APublicDhKey>(in));
  EXPECT_EQ(in, "rest");
}

TEST(KeyDer, UnknownAlgorithmsAndMalformedDer) {
  // An RSA SubjectPublicKeyInfo (1024-bit modulus shortened to a stub INTEGER).
  std::string rsaAlg = unhex("300d06092a864886f70d0101010500");
  std::string rsaBits = unhex("030b0030080203010001020103");
  std::string spki = unhex("30") + std::string(1, static_cast<char>(rsaAlg.size() + rsaBits.size())) + rsaAlg + rsaBits;
  auto err = [](const auto& r) { return r ? std::string("ok") : r.error(); };
  EXPECT_EQ(err(decodePubKey<APublicKey>(spki)), "unknown key algorithm");
  auto parsed = Quillnet::Messaging::Parsers::parseAll(&Enc::qmpP<APublicAuthKey>, std::string(1, static_cast<char>(spki.size())) + spki);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text, "Failed reading: unknown key algorithm");

  RandomCell cell(seeded(14));
  std::string good = encodePubKeyDer(generateKeyPair<A::Ed25519>(cell).first);
  std::string indefinite = good;
  indefinite[1] = '\x80';
  std::string longForm = "\x30\x81\x2a" + good.substr(2);  // length not in its shortest form
  std::string shortKey = good.substr(0, 43);
  std::string wrongSize = unhex("3029300506032b6570032000") + good.substr(13);
  std::string withParams = unhex("302c300706032b65700500032100") + good.substr(12);
  for (const std::string& bad : {std::string(), indefinite, longForm, shortKey, wrongSize, withParams}) {
    auto r = decodePubKey<APublicKey>(bad);
    EXPECT_FALSE(r);
  }
}

// --- text, JSON and database forms -----------------------------------------------------------

struct TextSizes {
  A alg;
  std::size_t pubText, pubPad, privText, privPad, privJson, privJsonPad;
};
const TextSizes kTextSizes[] = {
    {A::Ed25519, 60, 1, 64, 0, 88, 2},
    {A::Ed448, 92, 0, 100, 2, 136, 2},
    {A::X25519, 60, 1, 64, 0, 88, 2},
    {A::X448, 92, 1, 96, 0, 128, 0},
};

std::size_t padding(const std::string& s) { return s.size() - s.find_last_not_of('=') - 1; }

TEST(KeyText, LengthsAndJsonRoundTrips) {
  RandomCell cell(seeded(15));
  for (const auto& t : kTextSizes) {
    withAlgorithm(t.alg, [&](auto a) {
      auto [pub, priv] = generateKeyPair<a.value>(cell);
      std::string pt = Str::strEncode(pub), st = Str::strEncode(priv);
      EXPECT_EQ(pt.size(), t.pubText);
      EXPECT_EQ(padding(pt), t.pubPad);
      EXPECT_EQ(st.size(), t.privText);
      EXPECT_EQ(padding(st), t.privPad);
      EXPECT_EQ(pt, Str::base64urlEncode(encodePubKeyDer(pub)));

      kit::json::Value pj = toJSON(pub), sj = toJSON(priv);
      EXPECT_EQ(pj.as_string(), pt);
      EXPECT_EQ(sj.as_string().size(), t.privJson);
      EXPECT_EQ(padding(sj.as_string()), t.privJsonPad);
      auto pback = parseJSON<PublicKey<a.value>>(pj);
      ASSERT_TRUE(pback);
      EXPECT_TRUE(*pback == pub);
      auto sback = parseJSON<PrivateKey<a.value>>(sj);
      ASSERT_TRUE(sback);
      EXPECT_TRUE(*sback == priv);
      // One base64url layer only is not the private key's JSON form.
      EXPECT_FALSE(parseJSON<PrivateKey<a.value>>(kit::json::Value(st)));
      auto back = Str::strDecode<PublicKey<a.value>>(encodePubKeyDer(pub));
      ASSERT_TRUE(back);
      EXPECT_TRUE(*back == pub);
    });
  }
}

TEST(KeyText, AlgorithmChecksAndTheirTexts) {
  RandomCell cell(seeded(16));
  auto ed25519 = generateKeyPair<A::Ed25519>(cell);
  auto x448 = generateKeyPair<A::X448>(cell);
  auto ed448 = generateKeyPair<A::Ed448>(cell);
  auto x25519 = generateKeyPair<A::X25519>(cell);
  auto err = [](const auto& r) { return r ? std::string("ok") : r.error().text; };
  namespace P = Quillnet::Messaging::Parsers;

  std::string edText = Str::strEncode(ed25519.first);
  EXPECT_EQ(err(P::parseAll(&Str::strP<PublicKey<A::X25519>>, edText)), "Failed reading: bad algorithm");
  EXPECT_EQ(err(Str::strDecode<PublicKey<A::X25519>>(encodePubKeyDer(ed25519.first))), "bad algorithm");
  EXPECT_EQ(err(parseJSON<PublicKey<A::X25519>>(toJSON(ed25519.first))), "Failed reading: bad algorithm");
  EXPECT_EQ(err(parseJSON<PrivateKey<A::X25519>>(toJSON(ed25519.second))), "bad algorithm");
  EXPECT_EQ(err(P::parseAll(&Str::strP<APublicAuthKey>, Str::strEncode(x448.first))),
            "Failed reading: key does not support auth algorithms");
  EXPECT_EQ(err(P::parseAll(&Str::strP<APublicDhKey>, Str::strEncode(ed448.first))),
            "Failed reading: key does not support DH algorithms");
  EXPECT_EQ(err(P::parseAll(&Str::strP<APrivateAuthKey>, Str::strEncode(x25519.second))), "ok");
  EXPECT_EQ(err(P::parseAll(&Str::strP<APrivateAuthKey>, Str::strEncode(x448.second))),
            "Failed reading: key does not support auth algorithms");
  // strDecode wants DER bytes, not the text.
  EXPECT_FALSE(Str::strDecode<PublicKey<A::Ed25519>>(edText));
  // The parser stops after the token.
  const std::string withNext = edText + " next";
  P::Input in = withNext;
  ASSERT_TRUE(Str::strP<APublicAuthKey>(in));
  EXPECT_EQ(in, " next");

  for (const kit::json::Value& v : {kit::json::Value(5), kit::json::Value(nullptr)}) {
    auto r = parseJSON<PublicKey<A::Ed25519>>(v);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find("PublicKey"), std::string::npos);
    EXPECT_NE(r.error().text.find("String"), std::string::npos);
  }
}

TEST(KeyField, BlobsAndOtherColumns) {
  RandomCell cell(seeded(17));
  auto x448 = generateKeyPair<A::X448>(cell);
  std::string blob = toField(x448.second);
  EXPECT_EQ(blob, encodePrivKey(x448.second));

  auto sign = fromField<APrivateSignKey>({SqlType::Blob, blob});
  ASSERT_FALSE(sign);
  EXPECT_EQ(sign.error(), (ConversionFailure{"BLOB", "APrivateSignKey", "couldn't parse field: key does not support signature algorithms"}));
  auto typed = fromField<PrivateKey<A::X448>>({SqlType::Blob, blob});
  ASSERT_TRUE(typed);
  EXPECT_TRUE(*typed == x448.second);

  std::string text = Str::strEncode(x448.first);
  auto asText = fromField<PublicKey<A::X448>>({SqlType::Text, text});
  ASSERT_FALSE(asText);
  EXPECT_EQ(asText.error(), (ConversionFailure{"TEXT", "PublicKey 'X448", "expecting SQLBlob column type"}));
  auto asNull = fromField<APublicAuthKey>({SqlType::Null, {}});
  ASSERT_FALSE(asNull);
  EXPECT_EQ(asNull.error(), (ConversionFailure{"NULL", "APublicAuthKey", "expecting SQLBlob column type"}));

  auto auth = generateAuthKeyPair(AuthAlg(), cell);
  std::string two = toField(auth.first) + toField(auth.first);
  auto twoKeys = fromField<APublicAuthKey>({SqlType::Blob, two});
  ASSERT_FALSE(twoKeys);
  EXPECT_EQ(twoKeys.error().message, "couldn't parse field: more than one key");
  auto back = fromField<APrivateAuthKey>({SqlType::Blob, toField(auth.second)});
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == auth.second);
}

}  // namespace
