#include "Quillnet/Messaging/Crypto/Box.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <limits>
#include <string>
#include <vector>
#include "hex.h"

namespace {

using namespace Quillnet::Messaging;
using namespace Quillnet::Messaging::Crypto;

using Quillnet::Messaging::testing::unhex;
using Quillnet::Messaging::testing::hex;
const unsigned char* u8(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

template <Algorithm A>
PrivateKey<A> privateKey(std::string_view raw) {
  return PrivateKey<A>(std::span<const std::uint8_t, PrivateKey<A>::kSize>(
      reinterpret_cast<const std::uint8_t*>(raw.data()), PrivateKey<A>::kSize));
}
template <Algorithm A>
PublicKey<A> publicKeyOf(std::string_view raw) {
  return PublicKey<A>(std::span<const std::uint8_t, PublicKey<A>::kSize>(
      reinterpret_cast<const std::uint8_t*>(raw.data()), PublicKey<A>::kSize));
}
using X25519Pub = PublicKey<Algorithm::X25519>;
using X25519Priv = PrivateKey<Algorithm::X25519>;

SbKey key(char c) { return unsafeSbKey(std::string(32, c)); }

// The example of the NaCl paper (Alice and Bob, RFC 7748 keys).
const std::string aliceSk = unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const std::string alicePk = unhex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const std::string bobSk = unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const std::string bobPk = unhex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const std::string naclNonce = unhex("69696ee955b62b73cd62bda875fc73d68219e0036b7a0b37");
const std::string naclMessage = unhex(
    "be075fc53c81f2d5cf141316ebeb0c7b5228c52a4c62cbd44b66849b64244ffce5ecbaaf33bd751a1ac728d45e6c61296cdc3c01233561f4"
    "1db66cce314adb310e3be8250c46f06dceea3a7fa1348057e2f6556ad6b1318a024a838f21af1fde048977eb48f59ffd4924ca1c60902e52"
    "f0a089bc76897040e082f937763848645e0705");
const std::string naclBox = unhex(
    "f3ffc7703f9400e52a7dfb4b3d3305d98e993b9f48681273c29650ba32fc76ce48332ea7164d96a4476fb8c531a1186ac0dfc17c98dce87b"
    "4da7f011ec48c97271d2c20f9b928fe2270d6fb863d51738b48eeee314a7cc8ab932164548e526ae90224368517acfeabd6bb3732bc0e9da"
    "99832b61ca01b6de56244a9e88d5f9b37973f622a43d14a6599b1f654cb45a74e355a5");

TEST(DhSecret, Rfc7748AndNaclBox) {
  const auto s = dhSharedSecret(publicKeyOf<Algorithm::X25519>(bobPk), privateKey<Algorithm::X25519>(aliceSk));
  ASSERT_TRUE(s);
  EXPECT_EQ(hex(s->view()), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  const auto s2 = dhSharedSecret(publicKeyOf<Algorithm::X25519>(alicePk), privateKey<Algorithm::X25519>(bobSk));
  ASSERT_TRUE(s2);
  EXPECT_EQ(*s, *s2);
  EXPECT_EQ(hex(cryptoBox(*s, cbNonce(naclNonce), naclMessage)), hex(naclBox));
  auto opened = sbDecryptNoPad_(*s2, cbNonce(naclNonce), naclBox);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, naclMessage);
}

TEST(DhSecret, X448Rfc7748) {
  const std::string alice = unhex(
      "9a8f4925d1519f5775cf46b04b5800d4ee9ee8bae8bc5565d498c28dd9c9baf574a9419744897391006382a6f127ab1d9ac2d8c0a598726b");
  const std::string bobPub = unhex(
      "3eb7a829b0cd20f5bcfc0b599b6feccf6da4627107bdb0d4f345b43027d8b972fc3e34fb4232a13ca706dcb57aec3dae07bdc1c67bf33609");
  const auto s = dhSharedSecret(publicKeyOf<Algorithm::X448>(bobPub), privateKey<Algorithm::X448>(alice));
  ASSERT_TRUE(s);
  EXPECT_EQ(hex(s->view()),
            "07fff4181ac6cc95ec1c16a94a0f74d12da232ce40a77552281d282bb60c0b56fd2464c335543936521c24403085d59a449a5037514a879d");
}

// Low-order points give an all-zero X25519/X448 output; it never becomes a key.
TEST(DhSecret, LowOrderPublicKeysAreRefused) {
  const auto sk = privateKey<Algorithm::X25519>(aliceSk);
  std::string one(32, '\0');
  one[0] = 1;
  for (const std::string& pk : {std::string(32, '\0'), one}) {
    auto s = dhSharedSecret(publicKeyOf<Algorithm::X25519>(pk), sk);
    ASSERT_FALSE(s) << hex(pk);
    EXPECT_EQ(s.error(), CryptoError::CBDecryptError());
    EXPECT_FALSE(cbAuthenticate(publicKeyOf<Algorithm::X25519>(pk), sk, cbNonce(""), "m"));
  }
  const auto sk448 = privateKey<Algorithm::X448>(std::string(56, '\x33'));
  EXPECT_FALSE(dhSharedSecret(publicKeyOf<Algorithm::X448>(std::string(56, '\0')), sk448));
}

// With random keys the crypto box equals libsodium's crypto_box in combined form.
TEST(CryptoBox, InteroperatesWithCryptoBox) {
  for (std::size_t len : {0u, 1u, 16u, 63u, 64u, 65u, 1000u}) {
    std::array<unsigned char, 32> apk{}, ask{}, bpk{}, bsk{};
    crypto_box_keypair(apk.data(), ask.data());
    crypto_box_keypair(bpk.data(), bsk.data());
    std::string m(len, '\0'), n(24, '\0');
    randombytes_buf(m.data(), m.size());
    randombytes_buf(n.data(), n.size());
    std::string expected(len + crypto_box_MACBYTES, '\0');
    ASSERT_EQ(crypto_box_easy(reinterpret_cast<unsigned char*>(expected.data()), u8(m), m.size(), u8(n), bpk.data(),
                              ask.data()),
              0);
    auto s = dhSharedSecret(X25519Pub(bpk), X25519Priv(std::span<const std::uint8_t, 32>(ask)));
    ASSERT_TRUE(s);
    EXPECT_EQ(cryptoBox(*s, cbNonce(n), m), expected) << len;
    auto back = sbDecryptNoPad_(*s, cbNonce(n), expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
  }
}

// The secret box keys XSalsa20 with HSalsa20(K, 0^16), not with K, and puts
// the Poly1305 tag of the ciphertext in front.
TEST(SecretBox, LayoutMatchesDirectComputation) {
  const std::string k = unhex("1b27556473e985d462cd51197a9a46c76009549eac6474f206c4ee0844f68389");
  const SbKey sk = unsafeSbKey(k);
  const std::string nonce = naclNonce;
  for (std::size_t len : {0u, 1u, 31u, 32u, 33u, 131u, 200u}) {
    const std::string m = naclMessage.substr(0, std::min<std::size_t>(len, naclMessage.size())) +
                          std::string(len > naclMessage.size() ? len - naclMessage.size() : 0, 'x');
    std::array<unsigned char, 32> k1{};
    const std::array<unsigned char, 16> zero{};
    crypto_core_hsalsa20(k1.data(), zero.data(), u8(k), nullptr);
    std::string ks(32 + len, '\0');
    crypto_stream_xsalsa20(reinterpret_cast<unsigned char*>(ks.data()), ks.size(), u8(nonce), k1.data());
    std::string c(len, '\0');
    for (std::size_t i = 0; i < len; ++i) c[i] = static_cast<char>(m[i] ^ ks[32 + i]);
    std::string tag(16, '\0');
    crypto_onetimeauth_poly1305(reinterpret_cast<unsigned char*>(tag.data()), u8(c), c.size(), u8(ks));

    EXPECT_EQ(hex(cryptoBox(sk, cbNonce(nonce), m)), hex(tag + c)) << len;
    const auto [polyKey, xored] = xSalsa20(sk, cbNonce(nonce), m);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(polyKey.data()), 32), ks.substr(0, 32));
    EXPECT_EQ(xored, c);

    // NaCl secretbox under HSalsa20(K, 0^16) agrees; under K itself it does not.
    std::string underK1(len + 16, '\0'), underK(len + 16, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(underK1.data()), u8(m), len, u8(nonce), k1.data());
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(underK.data()), u8(m), len, u8(nonce), u8(k));
    EXPECT_EQ(underK1, tag + c);
    EXPECT_NE(underK, tag + c);
  }
}

TEST(SecretBox, TamperingFails) {
  const SbKey k = key('k');
  const CbNonce n = cbNonce("nonce");
  auto box = sbEncrypt(k, n, "hello", 64);
  ASSERT_TRUE(box);
  ASSERT_EQ(box->size(), 80u);
  EXPECT_EQ(*sbDecrypt(k, n, *box), "hello");
  const auto err = CryptoError::CBDecryptError();
  for (std::size_t bit = 0; bit < box->size() * 8; bit += 37) {
    std::string bad = *box;
    bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
    EXPECT_EQ(sbDecrypt(k, n, bad).error(), err) << bit;
  }
  EXPECT_EQ(sbDecrypt(key('K'), n, *box).error(), err);
  EXPECT_EQ(sbDecrypt(k, cbNonce("nonce2"), *box).error(), err);
  EXPECT_EQ(sbDecryptNoPad_(k, n, box->substr(0, 15)).error(), err);
  EXPECT_EQ(sbDecryptNoPad_(k, n, "").error(), err);
}

TEST(SecretBox, EmptyBoxes) {
  const SbKey k = key('e');
  const CbNonce n = cbNonce("");
  const std::string box = cryptoBox(k, n, "");
  ASSERT_EQ(box.size(), 16u);
  EXPECT_EQ(*sbDecryptNoPad_(k, n, box), "");
  EXPECT_EQ(sbDecrypt(k, n, box).error(), CryptoError::CryptoInvalidMsgError());
  // An authentic box whose plaintext claims more than it holds.
  EXPECT_EQ(sbDecrypt(k, n, cryptoBox(k, n, std::string("\x00\x05" "abc", 5))).error(),
            CryptoError::CryptoInvalidMsgError());
}

TEST(CryptoBox, PaddedRoundTrip) {
  const auto s = dhSharedSecret(publicKeyOf<Algorithm::X25519>(bobPk), privateKey<Algorithm::X25519>(aliceSk));
  ASSERT_TRUE(s);
  const CbNonce n = cbNonce(naclNonce);
  auto box = cbEncrypt(*s, n, "queue message", 100);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->size(), 116u);
  EXPECT_EQ(*sbDecryptNoPad_(*s, n, *box), *pad("queue message", 100));
  EXPECT_EQ(*cbDecrypt(*s, n, *box), "queue message");
  EXPECT_EQ(cbEncrypt(*s, n, "queue message", 14).error(), CryptoError::CryptoLargeMsgError());
}

TEST(CryptoBox, AuthenticatorIsSymmetric) {
  const CbNonce n = cbNonce(naclNonce);
  auto ab = cbAuthenticate(publicKeyOf<Algorithm::X25519>(bobPk), privateKey<Algorithm::X25519>(aliceSk), n, "tx");
  auto ba = cbAuthenticate(publicKeyOf<Algorithm::X25519>(alicePk), privateKey<Algorithm::X25519>(bobSk), n, "tx");
  ASSERT_TRUE(ab);
  ASSERT_TRUE(ba);
  EXPECT_EQ(ab->size(), 80u);
  EXPECT_EQ(*ab, *ba);
  // The box of the SHA-512 digest of the message.
  std::array<unsigned char, 64> d{};
  crypto_hash_sha512(d.data(), u8("tx"), 2);
  const auto s = dhSharedSecret(publicKeyOf<Algorithm::X25519>(bobPk), privateKey<Algorithm::X25519>(aliceSk));
  EXPECT_EQ(*sbDecryptNoPad_(*s, n, *ab), std::string(reinterpret_cast<const char*>(d.data()), 64));
}

TEST(Padding, Layouts) {
  EXPECT_EQ(*pad("hello", 7), std::string("\x00\x05hello", 7));
  EXPECT_EQ(*pad("hello", 10), std::string("\x00\x05hello###", 10));
  EXPECT_EQ(*pad("", 2), std::string("\x00\x00", 2));
  EXPECT_EQ(pad("hello", 6).error(), CryptoError::CryptoLargeMsgError());
  EXPECT_EQ(pad("", 1).error(), CryptoError::CryptoLargeMsgError());
  // The length prefix holds at most 65533: a longer message is refused, never cut.
  const std::string largest(maxMsgLen, 'a');
  auto p = pad(largest, 65535);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->substr(0, 2), "\xff\xfd");
  EXPECT_EQ(p->size(), 65535u);
  for (std::size_t len : {65535u, 65536u, 70000u, 1u << 20})
    EXPECT_EQ(pad(std::string(maxMsgLen + 1, 'a'), len).error(), CryptoError::CryptoLargeMsgError());
  EXPECT_EQ(pad(std::string(65536, 'a'), 65538).error(), CryptoError::CryptoLargeMsgError());
  // A negative padded length is too small, not a huge size.
  for (std::int64_t len : {std::int64_t{-1}, std::int64_t{-2}, std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_EQ(pad("", len).error(), CryptoError::CryptoLargeMsgError()) << len;
    EXPECT_EQ(sbEncrypt(key('p'), cbNonce(""), "", len).error(), CryptoError::CryptoLargeMsgError()) << len;
  }
}

TEST(Padding, UnPad) {
  struct Case {
    std::string padded;
    bool ok;
    std::string msg;
  };
  const std::vector<Case> cases = {
      {"", false, ""},
      {"\x00", false, ""},
      {std::string("\x00\x00", 2), true, ""},
      {std::string("\x00\x05" "abc", 5), false, ""},
      {std::string("\x00\x02" "ab", 4) + "0123456789", true, "ab"},
      {std::string("\xff\xff", 2) + std::string(65534, 'z'), false, ""},
      {std::string("\xff\xff", 2) + std::string(65535, 'z'), true, std::string(65535, 'z')},
  };
  for (const auto& c : cases) {
    auto r = unPad(c.padded);
    EXPECT_EQ(r.ok(), c.ok) << hex(c.padded.substr(0, 8));
    if (r) EXPECT_EQ(*r, c.msg);
    else EXPECT_EQ(r.error(), CryptoError::CryptoInvalidMsgError());
  }
  for (std::size_t n : {0u, 1u, 100u, 1000u})
    for (std::size_t extra : {0u, 1u, 50u}) EXPECT_EQ(*unPad(*pad(std::string(n, 'm'), n + 2 + extra)), std::string(n, 'm'));
}

TEST(CbNonce, FromBytesAndForms) {
  EXPECT_EQ(cbNonce("0123456789").bytes(), std::string("0123456789") + std::string(14, '\0'));
  EXPECT_EQ(cbNonce(std::string(30, 'n')).bytes(), std::string(24, 'n'));
  const CbNonce n = cbNonce(naclNonce);
  EXPECT_EQ(*Encoding::qmpEncode(n), naclNonce);
  EXPECT_EQ(*Encoding::qmpDecode<CbNonce>(naclNonce), n);
  EXPECT_EQ(Encoding::qmpDecode<CbNonce>(naclNonce.substr(0, 23)).error().text, "not enough input");

  const std::string text = Encoding::String::strEncode(n);
  EXPECT_EQ(text.size(), 32u);
  EXPECT_EQ(*Encoding::String::strDecode<CbNonce>(text), n);
  EXPECT_FALSE(Encoding::String::strDecode<CbNonce>(text + " x"));
  // A text form of 5 bytes is padded like cbNonce.
  EXPECT_EQ(*Encoding::String::strDecode<CbNonce>("YWJjZGU="), cbNonce("abcde"));
  EXPECT_EQ(*cbNonceFromJSON(cbNonceToJSON(n)), n);
  std::string nuls;
  for (int i = 0; i < 22; ++i) nuls += "\\NUL";
  EXPECT_EQ(showCbNonce(cbNonce("a\"")), "CryptoBoxNonce {unCbNonce = \"a\\\"" + nuls + "\"}");
  EXPECT_EQ(showCbNonce(n, 11).front(), '(');
}

TEST(CbNonce, RandomDrawsAdvanceTheCell) {
  const std::array<std::uint8_t, ChaChaDRG::kSeedSize> seed{1, 2, 3};
  RandomCell a{ChaChaDRG(seed)}, b{ChaChaDRG(seed)};
  const CbNonce first = randomCbNonce(a);
  EXPECT_NE(randomCbNonce(a), first);
  EXPECT_EQ(randomCbNonce(b), first);
}

TEST(SbKey, LengthAndForms) {
  EXPECT_EQ(sbKey(std::string(31, 'k')).error(), "SbKey: invalid length");
  EXPECT_EQ(sbKey(std::string(33, 'k')).error(), "SbKey: invalid length");
  EXPECT_THROW((void)unsafeSbKey("short"), std::invalid_argument);
  const SbKey k = key('\xfb');
  const std::string text = Encoding::String::strEncode(k);
  EXPECT_EQ(text.size(), 44u);
  EXPECT_EQ(text.back(), '=');
  EXPECT_EQ(*Encoding::String::strDecode<SbKey>(text), k);
  EXPECT_EQ(*sbKeyFromJSON(sbKeyToJSON(k)), k);
  for (std::size_t n : {31u, 33u}) {
    const std::string t = Encoding::String::base64urlEncode(std::string(n, 'k'));
    EXPECT_EQ(Encoding::String::strDecode<SbKey>(t).error().text, "Failed reading: SbKey: invalid length");
    EXPECT_EQ(sbKeyFromJSON(kit::json::Value(t)).error().text, "Failed reading: SbKey: invalid length");
  }
  EXPECT_EQ(showSbKey(k), "SecretBoxKey {unSbKey = <scrubbed-bytes>}");
  EXPECT_EQ(showSbKey(k, 11), "(SecretBoxKey {unSbKey = <scrubbed-bytes>})");
}

TEST(DhSecret, ByteAndTextForms) {
  for (std::size_t n : {0u, 31u, 33u, 55u, 57u})
    EXPECT_EQ(dhSecretFromBytes(std::string(n, 's')).error(), "CryptoError_SharedSecretSizeInvalid") << n;
  EXPECT_EQ(dhSecretFromBytes(std::string(32, 's'))->algorithm(), SX25519);
  EXPECT_EQ(dhSecretFromBytes(std::string(56, 's'))->algorithm(), SX448);
  EXPECT_EQ(dhSecretFromBytesOf<Algorithm::X25519>(std::string(56, 's')).error(), "bad algorithm");

  const auto s = dhSecretFromBytesOf<Algorithm::X25519>(std::string(32, 's'));
  ASSERT_TRUE(s);
  EXPECT_EQ(dhBytes(*s).view(), std::string(32, 's'));
  const std::string text = Encoding::String::strEncode(*s);
  EXPECT_EQ(text, Encoding::String::base64urlEncode(std::string(32, 's')));
  EXPECT_EQ(*Encoding::String::strDecode<DhSecretX25519>(std::string(32, 's')), *s);
  auto parsed = Parsers::parseAll(&Encoding::String::strP<ADhSecret>, text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->view(), std::string(32, 's'));
  auto wrong = Parsers::parseAll(&Encoding::String::strP<ADhSecret>,
                                           Encoding::String::base64urlEncode(std::string(33, 's')));
  EXPECT_EQ(wrong.error().text, "Failed reading: CryptoError_SharedSecretSizeInvalid");
}

TEST(DhSecret, DatabaseForm) {
  const auto s = dhSecretFromBytesOf<Algorithm::X448>(std::string(56, 'x'));
  ASSERT_TRUE(s);
  const std::string blob = toField(*s);
  EXPECT_EQ(blob, std::string(56, 'x'));  // the raw bytes, nothing added
  auto back = dhSecretFromField<Algorithm::X448>({SqlType::Blob, blob});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *s);

  struct Case {
    FieldValue field;
    ConversionFailure failure;
  };
  const std::string x25519(32, 'y');
  const Case cases[] = {
      {{SqlType::Blob, x25519}, {"BLOB", "DhSecret 'X448", "couldn't parse field: bad algorithm"}},
      {{SqlType::Blob, blob.substr(1)},
       {"BLOB", "DhSecret 'X448", "couldn't parse field: CryptoError_SharedSecretSizeInvalid"}},
      {{SqlType::Text, blob}, {"TEXT", "DhSecret 'X448", "expecting SQLBlob column type"}},
      {{SqlType::Null, {}}, {"NULL", "DhSecret 'X448", "expecting SQLBlob column type"}},
  };
  for (const auto& c : cases) {
    auto r = dhSecretFromField<Algorithm::X448>(c.field);
    ASSERT_FALSE(r) << c.failure.message;
    EXPECT_EQ(r.error(), c.failure);
  }
  EXPECT_TRUE(dhSecretFromField<Algorithm::X25519>({SqlType::Blob, x25519}));
}

}  // namespace
