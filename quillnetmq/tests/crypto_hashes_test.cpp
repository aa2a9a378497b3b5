// Digests, key hashes, signed objects and certificate chains.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "Quillnet/Messaging/Crypto/Hashes.h"
#include "hex.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
namespace Enc = Quillnet::Messaging::Encoding;
namespace Str = Quillnet::Messaging::Encoding::String;
namespace P = Quillnet::Messaging::Parsers;

using Quillnet::Messaging::testing::unhex;

TEST(Hashes, StandardVectors) {
  struct Case {
    std::string (*f)(std::string_view);
    std::string input, digest;
  };
  const Case cases[] = {
      {sha256Hash, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {sha256Hash, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {sha512Hash, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {sha512Hash, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {sha3_256, "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
      {sha3_256, "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {sha3_384, "", "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f004"},
      {sha3_384, "abc", "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.f(c.input), unhex(c.digest)) << c.digest;
}

TEST(KeyHashForms, BinaryTextJsonAndDatabase) {
  KeyHash h{sha256Hash("server certificate")};
  auto bin = Enc::qmpEncode(h);
  ASSERT_TRUE(bin);
  EXPECT_EQ(bin->size(), 33u);
  EXPECT_EQ((*bin)[0], '\x20');
  EXPECT_EQ(Enc::qmpDecode<KeyHash>(*bin)->unKeyHash, h.unKeyHash);
  EXPECT_EQ(Enc::qmpDecode<KeyHash>(std::string(1, '\0'))->unKeyHash, "");
  EXPECT_EQ(Enc::qmpDecode<KeyHash>(bin->substr(0, 20)).error().text, "not enough input");

  std::string text = Str::strEncode(h);
  EXPECT_EQ(text.size(), 44u);
  EXPECT_EQ(text.back(), '=');
  EXPECT_EQ(*Str::strDecode<KeyHash>(text), h);
  EXPECT_EQ(Str::strDecode<KeyHash>(text + " x").error().text, "endOfInput");

  EXPECT_EQ(toJSON(h).as_string(), text);
  EXPECT_EQ(*parseKeyHashJSON(toJSON(h)), h);
  auto notString = parseKeyHashJSON(kit::json::Value(true));
  ASSERT_FALSE(notString);
  EXPECT_NE(notString.error().text.find("KeyHash"), std::string::npos);

  EXPECT_EQ(toField(h), text);  // the text, not the raw hash
  EXPECT_EQ(*keyHashFromField({SqlType::Blob, text}), h);
  auto asText = keyHashFromField({SqlType::Text, text});
  ASSERT_FALSE(asText);
  EXPECT_EQ(asText.error(), (ConversionFailure{"TEXT", "KeyHash", "expecting SQLBlob column type"}));
  auto badBlob = keyHashFromField({SqlType::Blob, "!!"});
  ASSERT_FALSE(badBlob);
  EXPECT_EQ(badBlob.error().message.rfind("couldn't parse field: Failed reading: ", 0), 0u);
}

TEST(KeyHashForms, DiagnosticText) {
  KeyHash h{std::string("a\x01", 2)};
  EXPECT_EQ(h.showsPrec(), "KeyHash {unKeyHash = \"a\\SOH\"}");
  EXPECT_EQ(h.showsPrec(11), "(KeyHash {unKeyHash = \"a\\SOH\"})");
}

// An Ed25519 certificate made with OpenSSL; `extra` bytes of subject name
// make the DER longer.
std::string makeCertificate(std::size_t extra = 0) {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(kctx);
  EVP_PKEY_keygen(kctx, &key);
  EVP_PKEY_CTX_free(kctx);
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
  for (std::size_t left = extra; left > 0;) {  // units are at most 64 characters
    std::string unit(std::min<std::size_t>(left, 60), 'u');
    X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(unit.c_str()), -1, -1, 0);
    left -= unit.size();
  }
  X509_NAME* issuer = X509_get_issuer_name(x);
  X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("issuer"), -1, -1, 0);
  X509_sign(x, key, nullptr);
  unsigned char* der = nullptr;
  int len = i2d_X509(x, &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

std::string withLength(const std::string& der) {
  return std::string{static_cast<char>(der.size() >> 8), static_cast<char>(der.size() & 0xff)} + der;
}

TEST(CertificateChains, LayoutAndRoundTrip) {
  std::string der;
  for (std::size_t extra = 0; extra < 300 && der.size() != 300; ++extra) der = makeCertificate(extra);
  ASSERT_EQ(der.size(), 300u);
  auto cert = Certificate::decode(der);
  ASSERT_TRUE(cert) << cert.error();
  CertificateChain chain{{*cert}};
  auto bin = encodeCertChain(chain);
  ASSERT_TRUE(bin);
  EXPECT_EQ(bin->size(), 303u);
  EXPECT_EQ(bin->substr(0, 3), std::string("\x01\x01\x2c"));
  EXPECT_EQ(bin->substr(3), der);
  auto back = P::parseAll(&certChainP, *bin);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, chain);

  CertificateChain two{{*cert, *Certificate::decode(makeCertificate(7))}};
  auto back2 = P::parseAll(&certChainP, *encodeCertChain(two));
  ASSERT_TRUE(back2);
  EXPECT_EQ(*back2, two);
  EXPECT_FALSE(encodeCertChain(CertificateChain{}));
}

TEST(CertificateChains, Failures) {
  std::string der = makeCertificate();
  std::string garbage = "\x01\x02\x03\x04\x05";
  auto bad = P::parseAll(&certChainP, "\x02" + withLength(der) + withLength(garbage));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text.rfind("Failed reading: (1,\"", 0), 0u) << bad.error().text;
  EXPECT_EQ(bad.error().text.back(), ')');
  EXPECT_EQ(P::parseAll(&certChainP, std::string(1, '\0')).error().text, "Failed reading: empty list");
  EXPECT_EQ(P::parseAll(&certChainP, "\x01" + withLength(der).substr(0, 100)).error().text, "not enough input");
}

TEST(SignedObjects, RoundTripKeepsTheExactBytes) {
  std::string der = makeCertificate();
  auto bin = Enc::qmpEncode(*SignedObject<Certificate>::decode(der));
  ASSERT_TRUE(bin);
  EXPECT_EQ(*bin, withLength(der));
  auto back = Enc::qmpDecode<SignedObject<Certificate>>(*bin);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->der(), der);
  auto bad = Enc::qmpDecode<SignedObject<Certificate>>(withLength("\x30\x03\x02\x01\x00"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text.rfind("Failed reading: ", 0), 0u);

  // A signed public key whose signature algorithm carries an unusual (but
  // valid DER) parameter a re-encoder might drop; the bytes stay as they are.
  std::string spki = unhex("302a300506032b6570032100") + std::string(32, '\x11');
  std::string alg = unhex("300a06032b65700403010203");
  std::string sig = unhex("034100") + std::string(64, '\x22');
  std::string body = spki + alg + sig;
  std::string signedKey = "\x30" + std::string(1, static_cast<char>(body.size())) + body;
  auto so = SignedObject<SignedPubKey>::decode(signedKey);
  ASSERT_TRUE(so) << so.error();
  EXPECT_EQ(so->object.signedData(), spki);
  EXPECT_EQ(so->object.signatureAlgorithm(), alg);
  EXPECT_TRUE(so->object.publicKey());
  auto soBin = Enc::qmpEncode(*so);
  EXPECT_EQ(soBin->size(), signedKey.size() + 2);
  EXPECT_EQ(Enc::qmpDecode<SignedObject<SignedPubKey>>(*soBin)->der(), signedKey);

  EXPECT_EQ(toField(*so), signedKey);
  EXPECT_TRUE(signedObjectFromField<SignedPubKey>({SqlType::Blob, signedKey}));
  auto notBlob = signedObjectFromField<Certificate>({SqlType::Integer, {}});
  ASSERT_FALSE(notBlob);
  EXPECT_EQ(notBlob.error(), (ConversionFailure{"INTEGER", "SignedObject Certificate", "expecting SQLBlob column type"}));
}

}  // namespace
