// The double ratchet: key derivation, wire and stored forms, encryption and
// decryption rules, the key agreement, and two parties talking in-process.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Quillnet/Messaging/Crypto/Hkdf.h"
#include "Quillnet/Messaging/Crypto/KEM/KEM.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Agreement.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Ratchet.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "hex.h"
#include "kit/json/read.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
using namespace Quillnet::Messaging::Crypto::Ratchet;
namespace DB = Quillnet::Messaging::Agent::Store::SQLite::DB;
namespace P = Quillnet::Messaging::Parsers;
namespace Str = Quillnet::Messaging::Encoding::String;
namespace RT = Quillnet::Messaging::Crypto::Ratchet;
using Quillnet::Messaging::testing::hex;
using Quillnet::Messaging::testing::unhex;
constexpr Algorithm X25519 = Algorithm::X25519;
constexpr Algorithm X448 = Algorithm::X448;

std::shared_ptr<RandomCell> testRng(std::uint8_t seed = 7) {
  std::array<std::uint8_t, ChaChaDRG::kSeedSize> s{};
  s.fill(seed);
  return std::make_shared<RandomCell>(ChaChaDRG(s));
}

Key key(std::uint8_t b) { return Key(std::string(32, static_cast<char>(b))); }

template <Algorithm A>
PrivateKey<A> privKeyOf(std::uint8_t b) {
  std::array<std::uint8_t, PrivateKey<A>::kSize> raw{};
  raw.fill(b);
  return PrivateKey<A>(std::span<const std::uint8_t, PrivateKey<A>::kSize>(raw));
}

template <Algorithm A>
PublicKey<A> pubKeyOf(std::uint8_t b) {
  typename PublicKey<A>::Bytes raw{};
  raw.fill(b);
  return PublicKey<A>(raw);
}

KEM::KEMPublicKey kemPub(char b) { return KEM::KEMPublicKey(std::string(KEM::kPublicKeySize, b)); }
KEM::KEMCiphertext kemCt(char b) { return KEM::KEMCiphertext(std::string(KEM::kCiphertextSize, b)); }

// --- key derivation -----------------------------------------------------------------------

TEST(RatchetKdf, Hkdf3IsThreeThirdsOfOneOutput) {
  const std::string salt = "salt", ikm = unhex("0b0b0b0b0b0b0b0b0b0b0b"), info = "info";
  const auto parts = hkdf3(salt, ikm, info);
  const kit::Secret whole = hkdf(salt, ikm, info, 96);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parts[i].size(), 32u);
    EXPECT_EQ(parts[i].view(), whole.view().substr(32 * i, 32));
  }
  EXPECT_EQ(parts[0].view(), hkdf(salt, ikm, info, 32).view());
}

TEST(RatchetKdf, ChainStepSlicesTheChainDerivation) {
  const Key ck = key(0x42);
  const ChainStep step = chainStepKdf(ck);
  const kit::Secret out = hkdf(std::string(64, '\0'), ck.unKey(), "QuillnetChainRatchet", 96);
  EXPECT_EQ(step.nextChainKey.unKey(), out.view().substr(0, 32));
  EXPECT_EQ(step.messageKey.unKey(), out.view().substr(32, 32));
  EXPECT_EQ(step.messageIV.unIV, out.view().substr(64, 16));
  EXPECT_EQ(step.headerIV.unIV, out.view().substr(80, 16));
}

TEST(RatchetKdf, RootStepAppendsTheKemSecretRaw) {
  auto g = testRng();
  const auto [pubA, privA] = generateKeyPair<X448>(*g);
  const auto [pubB, privB] = generateKeyPair<X448>(*g);
  const Key rk = key(9);
  const std::string ss(32, 's');
  const auto ab = rootKdf(rk, pubB, privA, ss).value();
  const auto ba = rootKdf(rk, pubA, privB, ss).value();
  EXPECT_EQ(ab.rootKey, ba.rootKey);
  EXPECT_EQ(ab.chainKey, ba.chainKey);
  EXPECT_EQ(ab.nextHeaderKey, ba.nextHeaderKey);
  const auto dh = dhSharedSecret(pubB, privA).value();
  const kit::Secret out = hkdf(rk.unKey(), std::string(dh.view()) + ss, "QuillnetRootRatchet", 96);
  EXPECT_EQ(ab.rootKey.unKey(), out.view().substr(0, 32));
  EXPECT_EQ(ab.chainKey.unKey(), out.view().substr(32, 32));
  EXPECT_EQ(ab.nextHeaderKey.unKey(), out.view().substr(64, 32));
  const auto without = rootKdf(rk, pubB, privA, std::nullopt).value();
  EXPECT_NE(without.rootKey, ab.rootKey);
}

// --- header and message formats ----------------------------------------------------------

template <Algorithm A>
MsgHeader<A> sampleHeader(std::optional<ARKEMParams> kem = std::nullopt) {
  return MsgHeader<A>{3, pubKeyOf<A>(0x11), std::move(kem), 0x01020304, 0x0A0B0C0D};
}

TEST(RatchetFormats, HeaderSizesByVersionAndKem) {
  const ARKEMParams proposed = ARKP(RKParamsProposed{kemPub('p')});
  const ARKEMParams accepted = ARKP(RKParamsAccepted{kemCt('c'), kemPub('p')});
  struct Case {
    Version v;
    std::optional<ARKEMParams> kem;
    std::size_t x25519, x448;
  };
  const std::vector<Case> cases = {
      {2, std::nullopt, 55, 79}, {2, proposed, 55, 79},   {3, std::nullopt, 56, 80},
      {3, proposed, 1217, 1241}, {3, accepted, 2258, 2282}, {4, std::nullopt, 56, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(encodeMsgHeader(c.v, sampleHeader<X25519>(c.kem)).size(), c.x25519);
    EXPECT_EQ(encodeMsgHeader(c.v, sampleHeader<X448>(c.kem)).size(), c.x448);
  }
  // Version 3 puts "0" between the key and the previous chain length.
  const std::string v3 = encodeMsgHeader(3, sampleHeader<X25519>());
  EXPECT_EQ(hex(v3.substr(0, 3)), "00032c");
  EXPECT_EQ(hex(v3.substr(47)), "30010203040a0b0c0d");
}

TEST(RatchetFormats, HeaderReadsBackInItsVersion) {
  const ARKEMParams accepted = ARKP(RKParamsAccepted{kemCt('c'), kemPub('p')});
  for (Version v : {Version{2}, Version{3}}) {
    const auto h = sampleHeader<X448>(accepted);
    const std::string bytes = encodeMsgHeader(v, h) + "extra";
    P::Input in = bytes;
    auto back = msgHeaderP<X448>(v, in).value();
    EXPECT_EQ(in, "extra");
    EXPECT_EQ(back.hdrKEM.has_value(), v >= 3);  // version 2 carries no KEM field
    EXPECT_EQ(back.hdrDHRs, h.hdrDHRs);
    EXPECT_EQ(back.hdrNs, h.hdrNs);
  }
}

TEST(RatchetFormats, HeaderParseFailures) {
  auto parse = [](Version v, const std::string& bytes) {
    P::Input in = bytes;
    auto r = msgHeaderP<X25519>(v, in);
    return r ? std::string("ok") : r.error().text();
  };
  // A version-2 header read at version 3 takes hdrPN's first byte as the KEM tag.
  EXPECT_EQ(parse(3, encodeMsgHeader(2, sampleHeader<X25519>())), "Failed reading: invalid Maybe tag");
  // Read at version 2 a version-3 header's "0" becomes hdrPN's first byte.
  {
    const std::string v3 = encodeMsgHeader(3, sampleHeader<X25519>());
    P::Input in = v3;
    EXPECT_EQ(msgHeaderP<X25519>(2, in)->hdrPN, 0x30010203u);
  }
  EXPECT_EQ(parse(2, unhex("0003") + std::string(1, '\0') + std::string(8, '\0')).rfind("Failed reading: ", 0), 0u);
  EXPECT_EQ(parse(3, encodeMsgHeader(3, sampleHeader<X448>())), "Failed reading: bad algorithm");
  EXPECT_EQ(parse(3, encodeMsgHeader(3, sampleHeader<X25519>()).substr(0, 50)), "not enough input");
}

TEST(RatchetFormats, HeaderPaddedLength) {
  EXPECT_EQ(headerPaddedLength(2, true), 88u);
  EXPECT_EQ(headerPaddedLength(3, false), 88u);
  EXPECT_EQ(headerPaddedLength(3, true), 2310u);
  EXPECT_EQ(headerPaddedLength(5, true), 2310u);
}

TEST(RatchetFormats, VersionedBytes) {
  struct Case {
    std::string input;
    std::string expected;  // "!" + failure text
  };
  const std::vector<Case> cases = {
      {unhex("000a") + std::string(10, 'x'), std::string(10, 'x')},
      {unhex("20") + std::string(32, 'y'), std::string(32, 'y')},
      {unhex("1fff") + std::string(8191, 'z'), std::string(8191, 'z')},
      {"", "!not enough input"},
      {unhex("05"), "!not enough input"},
      {unhex("20") + "short", "!not enough input"},
  };
  for (const auto& c : cases) {
    P::Input in = c.input;
    auto r = versionedBytesP(in);
    EXPECT_EQ(r ? std::string(*r) : "!" + r.error().text(), c.expected) << hex(c.input.substr(0, 4));
  }
  EXPECT_EQ(hex(encodeVersionedBytes(2, std::string(88, 'a')).substr(0, 1)), "58");
  EXPECT_EQ(hex(encodeVersionedBytes(3, std::string(2310, 'a')).substr(0, 2)), "0906");
}

TEST(RatchetFormats, EncryptedHeaderAndMessage) {
  struct Case {
    Version v;
    std::size_t body, total;
    std::string prefix;
  };
  for (const Case& c : std::vector<Case>{{2, 88, 123, "58"}, {3, 88, 124, "0058"}, {3, 2310, 2346, "0906"}}) {
    const EncMessageHeader h{c.v, IV{std::string(16, 'i')}, AuthTag{}, std::string(c.body, 'b')};
    const std::string bytes = encodeEncMessageHeader(h);
    EXPECT_EQ(bytes.size(), c.total);
    EXPECT_EQ(hex(bytes.substr(34, c.prefix.size() / 2)), c.prefix);
    P::Input in = bytes;
    EXPECT_EQ(encMessageHeaderP(in).value(), h);
    // The message: the encrypted header behind its prefix, the tag, the body.
    const EncRatchetMessage m{bytes, AuthTag{}, ""};
    const std::string msg = encodeRatchetMessage(c.v, m);
    EXPECT_EQ(msg.size(), (c.v >= 3 ? 2 : 1) + c.total + 16);
    P::Input min = msg;
    EXPECT_EQ(ratchetMessageP(min).value(), m);  // an empty body reads
  }
  // The version field is not consulted when reading.
  const EncMessageHeader odd{4, IV{std::string(16, 'i')}, AuthTag{}, std::string(88, 'b')};
  std::string bytes = encodeEncMessageHeader(odd);
  bytes[1] = 0;
  P::Input in = bytes;
  EXPECT_EQ(encMessageHeaderP(in)->encHdrVersion, 0);
}

// --- message keys ----------------------------------------------------------------------------------

TEST(RatchetMessageKeys, MessageKeyForms) {
  const MessageKey mk{key(0xAA), IV{std::string(16, '\x0b')}};
  const std::string bytes = std::get<DB::SQLBlob>(toField(mk)).bytes;
  EXPECT_EQ(hex(bytes), "20" + std::string(64, 'a') + "10" + hex(std::string(16, '\x0b')));
  EXPECT_EQ(messageKeyFromField(DB::SQLBlob{bytes}).value(), mk);
  const MessageKey empty = messageKeyFromField(DB::SQLBlob{std::string(2, '\0')}).value();
  EXPECT_TRUE(empty.mkAesKey.unKey().empty() && empty.mkIV.unIV.empty());
  EXPECT_EQ(messageKeyFromField(DB::SQLBlob{bytes + "x"}).error().errMessage, "couldn't parse field: endOfInput");
  EXPECT_EQ(messageKeyFromField(DB::SQLData(std::string("text"))).error().errMessage, "expecting SQLBlob column type");
  EXPECT_EQ(messageKeyFromField(DB::SQLData(std::int64_t{5})).error().errMessage, "expecting SQLBlob column type");
}

TEST(RatchetMessageKeys, MsgEncryptKeyForm) {
  const MsgEncryptKey<X448> k{2, MessageKey{key(1), IV{std::string(16, 'v')}}, std::string(112, 'd'),
                              std::string(124, 'h')};
  const std::string bytes = std::get<DB::SQLBlob>(toField(k)).bytes;
  EXPECT_EQ(bytes.size(), 2 + 1 + 112 + 50 + 2 + 124u);
  EXPECT_EQ(hex(bytes.substr(0, 3)), "000270");
  EXPECT_EQ(hex(bytes.substr(115, 1)), "20");
  EXPECT_EQ(hex(bytes.substr(165, 2)), "007c");  // a 2-byte length even at version 2
  EXPECT_EQ(msgEncryptKeyFromField<X448>(DB::SQLBlob{bytes}).value(), k);
  EXPECT_EQ(msgEncryptKeyFromField<X448>(DB::SQLBlob{bytes.substr(0, 200)}).error().errMessage,
            "couldn't parse field: not enough input");
}

TEST(RatchetMessageKeys, SkippedKeysOrderAndUnion) {
  const MessageKey k1{key(1), IV{}}, k2{key(2), IV{}}, k5{key(5), IV{}};
  const SkippedMsgKeys left{{Key(unhex("01")), {{1, k1}}}};
  const SkippedMsgKeys right{{Key(unhex("01")), {{2, k2}}}, {Key(unhex("02")), {{5, k5}}}};
  const SkippedMsgKeys expected{{Key(unhex("01")), {{1, k1}}}, {Key(unhex("02")), {{5, k5}}}};
  EXPECT_EQ(unionSkippedKeys(left, right), expected);

  const SkippedMsgKeys order{{Key(unhex("0100")), {}}, {Key(unhex("00ff")), {}}, {Key(unhex("00")), {}},
                             {Key(unhex("ff")), {}}};
  std::vector<std::string> seen;
  for (const auto& [hk, _] : order) seen.push_back(hex(hk.unKey()));
  EXPECT_EQ(seen, (std::vector<std::string>{"00", "00ff", "0100", "ff"}));
  EXPECT_TRUE(std::holds_alternative<SMDNoChange>(changeOfKeys({})));
}

// --- stored form ---------------------------------------------------------------------------------------

RT::Ratchet<X25519> fixedState() {
  return RT::Ratchet<X25519>{RatchetVersions{2, 3},
                         std::string(unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                                           "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f")),
                         privKeyOf<X25519>(1),
                         std::nullopt,
                         PQSupport{true},
                         PQEncryption{false},
                         PQEncryption{false},
                         PQEncryption{true},
                         key(3),
                         SndRatchet<X25519>{pubKeyOf<X25519>(2), key(4), key(5)},
                         RcvRatchet{key(6), key(7)},
                         4294967295u,
                         7,
                         0,
                         key(8),
                         key(9)};
}

constexpr std::string_view kFixedDocument =
    R"({"rcVersion":[2,3],"rcAD":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0-Pw==",)"
    R"("rcDHRs":"TUM0Q0FRQXdCUVlESzJWdUJDSUVJQUVCQVFFQkFRRUJBUUVCQVFFQkFRRUJBUUVCQVFFQkFRRUJBUUVCQVFFQg==",)"
    R"("rcSupportKEM":true,"rcEnableKEM":false,"rcSndKEM":false,"rcRcvKEM":true,)"
    R"("rcRK":"AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=",)"
    R"("rcSnd":{"rcDHRr":"MCowBQYDK2VuAyEAAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=",)"
    R"("rcCKs":"BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=","rcHKs":"BQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU="},)"
    R"("rcRcv":{"rcCKr":"BgYGBgYGBgYGBgYGBgYGBgYGBgYGBgYGBgYGBgYGBgY=","rcHKr":"BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc="},)"
    R"("rcNs":4294967295,"rcNr":7,"rcPN":0,)"
    R"("rcNHKs":"CAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg=","rcNHKr":"CQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQk="})";

template <Algorithm A = X25519>
std::string readError(std::string_view doc) {
  auto r = ratchetFromField<A>(DB::SQLBlob{std::string(doc)});
  return r ? "ok" : r.error().errMessage;
}

template <Algorithm A = X25519>
RT::Ratchet<A> readDoc(std::string_view doc) {
  return ratchetFromField<A>(DB::SQLBlob{std::string(doc)}).value();
}

// The document with `from` replaced by `to` (which must occur once).
std::string edit(std::string_view doc, std::string_view from, std::string_view to) {
  std::string s(doc);
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(RatchetStoredForm, ExactDocument) {
  const auto r = fixedState();
  EXPECT_EQ(toEncoding(r), kFixedDocument);
  EXPECT_EQ(std::get<DB::SQLBlob>(toField(r)).bytes, kFixedDocument);
  EXPECT_EQ(readDoc(kFixedDocument), r);
}

TEST(RatchetStoredForm, OptionalMembersAndDefaults) {
  auto r = fixedState();
  r.rcSnd.reset();
  r.rcRcv.reset();
  const std::string doc = toEncoding(r);
  EXPECT_EQ(doc.find("\"rcSnd\""), std::string::npos);
  EXPECT_EQ(doc.find("\"rcRcv\""), std::string::npos);
  EXPECT_EQ(doc.find("rcKEM\""), std::string::npos);
  EXPECT_NE(doc.find(R"("rcSupportKEM":true,"rcEnableKEM":false,"rcSndKEM":false,"rcRcvKEM":true,)"), std::string::npos);

  // Missing flags read as false and are written again.
  const std::string noFlags =
      edit(kFixedDocument, R"("rcSupportKEM":true,"rcEnableKEM":false,"rcSndKEM":false,"rcRcvKEM":true,)", "");
  const auto back = readDoc(noFlags);
  EXPECT_FALSE(back.rcSupportKEM.supportPQ || back.rcEnableKEM.enablePQ || back.rcSndKEM.enablePQ ||
               back.rcRcvKEM.enablePQ);
  EXPECT_NE(toEncoding(back).find(R"("rcSupportKEM":false,"rcEnableKEM":false,"rcSndKEM":false,"rcRcvKEM":false)"),
            std::string::npos);

  // Other accepted shapes.
  EXPECT_EQ(readDoc(edit(kFixedDocument, "[2,3]", R"({"current":2,"maxSupported":3})")), fixedState());
  EXPECT_EQ(toEncoding(readDoc(edit(kFixedDocument, "[2,3]", R"({"maxSupported":3,"current":2})"))), kFixedDocument);
  EXPECT_FALSE(readDoc(edit(kFixedDocument, R"("rcSnd":{)", R"("rcSnd":null,"x":{)")).rcSnd.has_value());
  EXPECT_EQ(readDoc(edit(kFixedDocument, R"("rcNr":7,)", R"("rcNr":7,"unknown":[1,{}],)")), fixedState());
  // Members in another order.
  EXPECT_EQ(readDoc(R"({"rcNHKr":"CQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQk=",)" + std::string(kFixedDocument.substr(1))),
            fixedState());
}

TEST(RatchetStoredForm, ReadFailures) {
  struct Case {
    std::string from, to, error;
  };
  const std::vector<Case> cases = {
      {R"("rcSupportKEM":true)", R"("rcSupportKEM":null)",
       "couldn't parse field: Error in $.rcSupportKEM: parsing Bool failed, expected Boolean, but encountered Null"},
      {"[2,3]", "[2,3,3]",
       "couldn't parse field: Error in $.rcVersion: parsing RatchetVersions failed, expected Object, but encountered "
       "Array"},
      {"4294967295", "4294967296",
       "couldn't parse field: Error in $.rcNs: parsing Word32 failed, value is either floating or will cause over or "
       "underflow 4294967296"},
      {"4294967295", "-1",
       "couldn't parse field: Error in $.rcNs: parsing Word32 failed, value is either floating or will cause over or "
       "underflow -1"},
      {"[2,3]", "[2,65536]",
       "couldn't parse field: Error in $.rcVersion: parsing RatchetVersions failed, expected Object, but encountered "
       "Array"},
      {R"("rcNr":7,)", "",
       "couldn't parse field: Error in $: parsing Ratchet failed, key \"rcNr\" not found"},
      {R"("rcCKs":"BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=",)", "",
       "couldn't parse field: Error in $.rcSnd: parsing SndRatchet failed, key \"rcCKs\" not found"},
      {R"("rcRK":"AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=")", R"("rcRK":3)",
       "couldn't parse field: Error in $.rcRK: parsing Key failed, expected String, but encountered Number"},
      {R"("rcRcv":{)", R"("rcRcv":[],"x":{)",
       "couldn't parse field: Error in $.rcRcv: parsing RcvRatchet failed, expected Object, but encountered Array"},
  };
  for (const auto& c : cases) EXPECT_EQ(readError(edit(kFixedDocument, c.from, c.to)), c.error) << c.to;
  // Keys of another DH algorithm, and documents that are not objects.
  EXPECT_NE(readError<X448>(kFixedDocument).find("couldn't parse field: Error in $.rcDHRs: "), std::string::npos);
  EXPECT_EQ(readError("[]"),
            "couldn't parse field: Error in $: parsing Ratchet failed, expected Object, but encountered Array");
  EXPECT_EQ(readError("{").rfind("couldn't parse field: ", 0), 0u);
  EXPECT_EQ(ratchetFromField<X25519>(DB::SQLData(std::string(kFixedDocument))).error().errMessage,
            "expecting SQLBlob column type");
}

TEST(RatchetStoredForm, KemStateMembers) {
  auto g = testRng();
  auto kp = KEM::sntrup761Keypair(*g);
  auto r = fixedState();
  r.rcKEM = RatchetKEM{kp, std::nullopt};
  const std::string pk = Str::strEncode(kp.first), sk = Str::strEncode(kp.second);
  const std::string alone = R"("rcKEM":{"rcPQRs":[")" + pk + R"(",")" + sk + R"("]},"rcSupportKEM")";
  EXPECT_NE(toEncoding(r).find(alone), std::string::npos);
  EXPECT_EQ(readDoc(toEncoding(r)), r);

  auto [ct, ss] = KEM::sntrup761Enc(*g, kp.first);
  r.rcKEM->rcKEMs = RatchetKEMAccepted{kp.first, ss, ct};
  const std::string doc = toEncoding(r);
  EXPECT_NE(doc.find(R"("],"rcKEMs":{"rcPQRr":")" + pk + R"(","rcPQRss":")" + Str::strEncode(ss) +
                     R"(","rcPQRct":")" + Str::strEncode(ct) + R"("}},"rcSupportKEM")"),
            std::string::npos);
  EXPECT_EQ(readDoc(doc), r);
  // A public key of the wrong size is refused where it is read.
  EXPECT_NE(readError(edit(doc, "\"rcPQRs\":[\"" + pk, "\"rcPQRs\":[\"" + pk.substr(8))).find("$.rcKEM.rcPQRs[0]"),
            std::string::npos);
  EXPECT_NE(readError(edit(doc, "\"rcPQRs\":[\"" + pk + "\",", "\"rcPQRs\":[")).find("length 2"), std::string::npos);
}

TEST(RatchetStoredForm, AcceptedKemTextHidesTheSharedKey) {
  auto g = testRng();
  auto kp = KEM::sntrup761Keypair(*g);
  auto [ct, ss] = KEM::sntrup761Enc(*g, kp.first);
  const RatchetKEMAccepted a{kp.first, ss, ct};
  const std::string text = a.showsPrec();
  EXPECT_EQ(text.rfind("RatchetKEMAccepted {rcPQRr = KEMPublicKey \"", 0), 0u);
  EXPECT_NE(text.find(", rcPQRss = KEMSharedKey <scrubbed-bytes>, rcPQRct = KEMCiphertext \""), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(a.showsPrec(11), "(" + text + ")");
  EXPECT_EQ(text.find(Str::strEncode(ss)), std::string::npos);
  EXPECT_EQ(text.find(std::string(ss.view())), std::string::npos);
}

// --- initialisation ------------------------------------------------------------------------------------

RatchetInitParams initParams(std::optional<RatchetKEMAccepted> kem = std::nullopt) {
  return RatchetInitParams{std::string(112, 'a'), key(1), key(2), key(3), std::move(kem)};
}

TEST(RatchetInit, BothSidesMirrorEachOther) {
  auto g = testRng();
  const auto [rcvPub, rcvPriv] = generateKeyPair<X448>(*g);
  const auto sndPriv = generateKeyPair<X448>(*g).second;
  auto kp = KEM::sntrup761Keypair(*g);
  auto [ct, ss] = KEM::sntrup761Enc(*g, kp.first);
  const RatchetKEMAccepted agreed{kp.first, ss, ct};
  const RatchetVersions vs{3, 3};

  const auto snd = initSndRatchet(vs, rcvPub, sndPriv, initParams(agreed), kp).value();
  const auto rcv = newRcvRatchet(vs, rcvPriv, initParams(agreed), kp, PQSupport{true});
  EXPECT_EQ(rcv.rcNHKr, snd.rcSnd->rcHKs);
  EXPECT_EQ(rcv.rcNHKs, snd.rcNHKr);
  const auto step = rootKdf(rcv.rcRK, publicKey(snd.rcDHRs), rcv.rcDHRs, ss.view()).value();
  EXPECT_EQ(step.rootKey, snd.rcRK);
  EXPECT_EQ(step.chainKey, snd.rcSnd->rcCKs);
  EXPECT_EQ(step.nextHeaderKey, snd.rcNHKs);
  EXPECT_TRUE(snd.rcSndKEM.enablePQ);
  EXPECT_FALSE(rcv.rcSnd || rcv.rcRcv || rcv.rcSndKEM.enablePQ);

  // Only proposed: the key pair without an accepted state.
  const auto proposed = initSndRatchet(vs, rcvPub, sndPriv, initParams(), kp).value();
  EXPECT_TRUE(proposed.rcKEM && !proposed.rcKEM->rcKEMs);
  EXPECT_TRUE(proposed.rcSupportKEM.supportPQ && proposed.rcEnableKEM.enablePQ && !proposed.rcSndKEM.enablePQ);
  const auto plain = initSndRatchet(vs, rcvPub, sndPriv, initParams(), std::nullopt).value();
  EXPECT_FALSE(plain.rcKEM || plain.rcSupportKEM.supportPQ || plain.rcEnableKEM.enablePQ || plain.rcRcvKEM.enablePQ);
  const auto supportOnly = newRcvRatchet(vs, rcvPriv, initParams(), std::nullopt, PQSupport{true});
  EXPECT_TRUE(supportOnly.rcSupportKEM.supportPQ && supportOnly.rcEnableKEM.enablePQ && !supportOnly.rcKEM);
}

// --- two parties ------------------------------------------------------------------------------------------

template <Algorithm A>
struct Party {
  RT::Ratchet<A> r;
  SkippedMsgKeys skipped;

  void apply(const SkippedKeysChange& c) {
    if (const auto* rm = std::get_if<SMDRemove>(&c)) {
      auto it = skipped.find(rm->headerKey);
      ASSERT_NE(it, skipped.end());
      ASSERT_EQ(it->second.erase(rm->msgN), 1u);
      if (it->second.empty()) skipped.erase(it);
    } else if (const auto* add = std::get_if<SMDAdd>(&c)) {
      ASSERT_FALSE(add->keys.empty());
      for (const auto& [hk, keys] : add->keys)
        for (const auto& [n, mk] : keys) skipped[hk][n] = mk;
    }
  }
  std::size_t skippedCount() const {
    std::size_t n = 0;
    for (const auto& [_, keys] : skipped) n += keys.size();
    return n;
  }
};

template <Algorithm A>
std::string send(Party<A>& p, std::string_view body, std::optional<PQEncryption> pq = std::nullopt,
                 Version supported = currentE2EEncryptVersion) {
  auto h = rcEncryptHeader(p.r, pq, supported);
  EXPECT_TRUE(h) << (h ? "" : h.error().show());
  if (!h) return {};
  p.r = h->second;
  auto m = rcEncryptMsg(h->first, 1024, body);
  EXPECT_TRUE(m);
  return m ? *m : std::string();
}

// The outcome's text, or its error's; applies the outcome to the party.
template <Algorithm A>
std::string receive(RandomCell& g, Party<A>& p, std::string_view msg) {
  auto out = rcDecrypt(g, p.r, p.skipped, msg);
  if (!out) return "failed: " + out.error().show();
  p.r = out->ratchet;
  p.apply(out->skipped);
  return out->message ? *out->message : "error: " + out->message.error().show();
}

// The stored form of the state and the skipped keys, read back.
template <Algorithm A>
void storeAndReload(Party<A>& p) {
  auto back = ratchetFromField<A>(toField(p.r));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p.r);
  p.r = std::move(back).value();
  SkippedMsgKeys reloaded;
  for (const auto& [hk, keys] : p.skipped)
    for (const auto& [n, mk] : keys) reloaded[hk][n] = messageKeyFromField(toField(mk)).value();
  p.skipped = std::move(reloaded);
}

struct Roles {
  bool inviterProposes = false;  // the side that receives first proposes a KEM
  bool joinerAccepts = false;    // the side that sends first accepts it
  bool joinerProposes = false;   // or proposes one of its own
};

// The side that receives first makes the invitation; the joining side
// answers with its parameters and sends first.
template <Algorithm A>
std::pair<Party<A>, Party<A>> connect(RandomCell& g, Roles s, Version v = 3) {
  const RatchetVersions vs{v, v};
  auto [q1, q2, qKEM, inviterParams] =
      generateE2EParams<A>(g, v, s.inviterProposes ? std::optional<KEMMode>(ProposeKEM{}) : std::nullopt);
  std::optional<KEMMode> joinMode;
  if (s.joinerAccepts && inviterParams.e2eKEM)
    joinMode = AcceptKEM{std::get<RKParamsProposed>(*inviterParams.e2eKEM).k};
  else if (s.joinerProposes)
    joinMode = ProposeKEM{};
  auto [p1, p2, pKEM, joinerParams] = generateE2EParams<A>(g, v, joinMode);
  std::optional<APrivRKEMParams> pKEMA;
  if (pKEM) pKEMA = APRKP(*pKEM);
  auto snd = pqX3dhSnd(p1, p2, pKEMA, inviterParams).value();
  std::optional<PrivateRKParamsProposed> qProposal;
  if (qKEM) qProposal = std::get<PrivateRKParamsProposed>(*qKEM);
  auto rcv = pqX3dhRcv(q1, q2, qProposal, joinerParams).value();
  EXPECT_EQ(snd.first.initAD, rcv.first.initAD);
  EXPECT_EQ(snd.first.initRootKey, rcv.first.initRootKey);
  const auto ratchetKey = generateKeyPair<A>(g).second;
  Party<A> joiner{initSndRatchet(vs, inviterParams.e2eDHKey2, ratchetKey, snd.first, snd.second).value(), {}};
  Party<A> inviter{newRcvRatchet(vs, q2, rcv.first, rcv.second, PQSupport{s.inviterProposes}), {}};
  return {std::move(joiner), std::move(inviter)};
}

TEST(RatchetConversation, WithoutKem) {
  auto g = testRng();
  auto [alice, bob] = connect<X448>(*g, Roles{});
  // The side that receives first cannot send before it has received.
  EXPECT_EQ(rcEncryptHeader(bob.r, std::nullopt, 3).error(), CryptoError::CERatchetState());
  for (int round = 0; round < 4; ++round) {
    EXPECT_EQ(receive(*g, bob, send(alice, "a" + std::to_string(round))), "a" + std::to_string(round));
    EXPECT_EQ(receive(*g, bob, send(alice, "b")), "b");
    EXPECT_EQ(receive(*g, alice, send(bob, "c" + std::to_string(round))), "c" + std::to_string(round));
  }
  EXPECT_FALSE(alice.r.rcKEM || bob.r.rcKEM || alice.r.rcSupportKEM.supportPQ);
  EXPECT_EQ(alice.skippedCount() + bob.skippedCount(), 0u);
}

TEST(RatchetConversation, EitherSideMayJoin) {
  // Whichever side makes the invitation, the joiner's message comes first
  // and both can then talk in any order.
  for (std::uint8_t seed : {1, 2}) {
    auto g = testRng(seed);
    auto [joiner, inviter] = connect<X25519>(*g, Roles{true, true, false});
    auto& first = seed == 1 ? joiner : inviter;
    auto& second = seed == 1 ? inviter : joiner;
    if (seed == 2) {
      EXPECT_EQ(receive(*g, inviter, send(joiner, "hello")), "hello");
    }
    const std::string m1 = send(first, "one"), m2 = send(first, "two");
    EXPECT_EQ(receive(*g, second, m1), "one");
    EXPECT_EQ(receive(*g, second, m2), "two");
    EXPECT_EQ(receive(*g, first, send(second, "three")), "three");
  }
}

TEST(RatchetConversation, OutOfOrderAcrossSeveralSteps) {
  auto g = testRng();
  auto [alice, bob] = connect<X448>(*g, Roles{true, true, false});
  // Three chains of Alice; Bob reads only the last message of each before
  // replying, so every earlier message waits under a skipped key.
  const std::vector<std::string> chain1 = {send(alice, "1.0"), send(alice, "1.1"), send(alice, "1.2")};
  EXPECT_EQ(receive(*g, bob, chain1[2]), "1.2");
  EXPECT_EQ(bob.skippedCount(), 2u);
  EXPECT_EQ(receive(*g, alice, send(bob, "reply1")), "reply1");
  const std::vector<std::string> chain2 = {send(alice, "2.0"), send(alice, "2.1")};
  EXPECT_EQ(receive(*g, bob, chain2[1]), "2.1");
  EXPECT_EQ(receive(*g, alice, send(bob, "reply2")), "reply2");
  const std::vector<std::string> chain3 = {send(alice, "3.0"), send(alice, "3.1")};
  EXPECT_EQ(receive(*g, bob, chain3[1]), "3.1");
  EXPECT_EQ(bob.skippedCount(), 4u);
  EXPECT_EQ(bob.skipped.size(), 3u);  // one header key per chain
  storeAndReload(bob);
  EXPECT_EQ(receive(*g, bob, chain2[0]), "2.0");
  EXPECT_EQ(receive(*g, bob, chain1[0]), "1.0");
  EXPECT_EQ(receive(*g, bob, chain3[0]), "3.0");
  EXPECT_EQ(receive(*g, bob, chain1[1]), "1.1");
  EXPECT_TRUE(bob.skipped.empty());
  // Read twice: the current chain reports a duplicate, an old chain's
  // header no longer opens.
  EXPECT_EQ(receive(*g, bob, chain3[1]), "error: CERatchetDuplicateMessage");
  EXPECT_EQ(receive(*g, bob, chain2[0]), "failed: CERatchetHeader");
  EXPECT_EQ(receive(*g, alice, send(bob, "done")), "done");
}

TEST(RatchetConversation, KemProposedAcceptedAndSwitched) {
  auto g = testRng();
  auto [alice, bob] = connect<X448>(*g, Roles{true, true, false});
  EXPECT_TRUE(alice.r.rcSndKEM.enablePQ);
  EXPECT_TRUE(bob.r.rcKEM && bob.r.rcKEM->rcKEMs);

  // Every step now decapsulates the peer's ciphertext and encapsulates anew.
  for (int i = 0; i < 2; ++i) {
    const std::string m = send(alice, "pq");
    EXPECT_GT(m.size(), 2364u);  // the post-quantum header size
    EXPECT_EQ(receive(*g, bob, m), "pq");
    EXPECT_EQ(receive(*g, alice, send(bob, "pq back")), "pq back");
    EXPECT_TRUE(alice.r.rcSndKEM.enablePQ && alice.r.rcRcvKEM.enablePQ);
  }
  storeAndReload(alice);

  // Alice switches post-quantum encryption off and passes that with every
  // message: her first header still carries her accepted parameters, but
  // her state drops them.
  const PQEncryption off{false}, on{true};
  EXPECT_EQ(receive(*g, bob, send(alice, "off", off)), "off");
  EXPECT_FALSE(alice.r.rcEnableKEM.enablePQ);
  EXPECT_TRUE(alice.r.rcKEM && !alice.r.rcKEM->rcKEMs);
  EXPECT_TRUE(bob.r.rcKEM && bob.r.rcKEM->rcKEMs);  // Bob still encapsulated to her new key
  EXPECT_EQ(receive(*g, alice, send(bob, "still pq")), "still pq");
  // Alice decapsulates Bob's secret but drops the KEM state.
  EXPECT_FALSE(alice.r.rcKEM.has_value());
  EXPECT_TRUE(alice.r.rcRcvKEM.enablePQ && !alice.r.rcSndKEM.enablePQ);
  EXPECT_EQ(receive(*g, bob, send(alice, "plain", off)), "plain");
  EXPECT_FALSE(bob.r.rcKEM.has_value());  // nothing offered: Bob's step drops his state
  EXPECT_FALSE(bob.r.rcEnableKEM.enablePQ || bob.r.rcSndKEM.enablePQ || bob.r.rcRcvKEM.enablePQ);
  EXPECT_EQ(receive(*g, alice, send(bob, "plain back")), "plain back");
  EXPECT_FALSE(alice.r.rcKEM || alice.r.rcSndKEM.enablePQ || alice.r.rcRcvKEM.enablePQ);
  EXPECT_TRUE(alice.r.rcSupportKEM.supportPQ && bob.r.rcSupportKEM.supportPQ);  // support stays on

  // Switched on again by both: the next receiving step proposes, the one
  // after it accepts, and then both chains use the KEM again.
  EXPECT_EQ(receive(*g, bob, send(alice, "on", on)), "on");
  EXPECT_EQ(receive(*g, alice, send(bob, "on too", on)), "on too");
  EXPECT_TRUE(alice.r.rcKEM && !alice.r.rcKEM->rcKEMs);
  EXPECT_EQ(receive(*g, bob, send(alice, "proposal")), "proposal");
  EXPECT_TRUE(bob.r.rcSndKEM.enablePQ && bob.r.rcKEM && bob.r.rcKEM->rcKEMs);
  EXPECT_EQ(receive(*g, alice, send(bob, "acceptance")), "acceptance");
  EXPECT_TRUE(alice.r.rcRcvKEM.enablePQ && alice.r.rcSndKEM.enablePQ);
  storeAndReload(bob);
  EXPECT_EQ(receive(*g, bob, send(alice, "end")), "end");
  EXPECT_TRUE(bob.r.rcRcvKEM.enablePQ && bob.r.rcSndKEM.enablePQ);
}

TEST(RatchetConversation, BothProposeThenKemStartsInTheRatchet) {
  auto g = testRng();
  auto [alice, bob] = connect<X25519>(*g, Roles{true, false, true});
  EXPECT_FALSE(bob.r.rcKEM.has_value());  // both proposed: nothing agreed, no key pair kept on the receiving side
  EXPECT_TRUE(alice.r.rcKEM && !alice.r.rcKEM->rcKEMs);
  EXPECT_EQ(receive(*g, bob, send(alice, "hi")), "hi");  // Bob accepts Alice's proposal in his step
  EXPECT_TRUE(bob.r.rcSndKEM.enablePQ);
  EXPECT_EQ(receive(*g, alice, send(bob, "ho")), "ho");
  EXPECT_TRUE(alice.r.rcRcvKEM.enablePQ && alice.r.rcSndKEM.enablePQ);
}

TEST(RatchetConversation, StoredFormMidConversationGivesTheSameResults) {
  auto g1 = testRng(3);
  auto [alice, bob] = connect<X448>(*g1, Roles{true, true, false});
  EXPECT_EQ(receive(*g1, bob, send(alice, "x")), "x");
  const std::string m1 = send(bob, "y1"), m2 = send(bob, "y2");
  Party<X448> reloaded = alice;
  storeAndReload(reloaded);
  // The same message, the same random draws: the same outcome and state.
  auto g2 = std::make_shared<RandomCell>(g1->snapshot());
  auto a = rcDecrypt(*g1, alice.r, alice.skipped, m2).value();
  auto b = rcDecrypt(*g2, reloaded.r, reloaded.skipped, m2).value();
  EXPECT_EQ(*a.message, "y2");
  EXPECT_EQ(*b.message, "y2");
  EXPECT_EQ(a.ratchet, b.ratchet);
  EXPECT_EQ(a.skipped, b.skipped);
  EXPECT_EQ(toEncoding(a.ratchet), toEncoding(b.ratchet));
  reloaded.r = b.ratchet;
  reloaded.apply(b.skipped);
  storeAndReload(reloaded);
  EXPECT_EQ(receive(*g2, reloaded, m1), "y1");
}

// --- encryption rules ------------------------------------------------------------------------------------

TEST(RatchetEncrypt, SameStateSameResult) {
  auto g = testRng();
  auto [alice, bob] = connect<X448>(*g, Roles{});
  alice.r.rcNs = 7;
  const auto h1 = rcEncryptHeader(alice.r, std::nullopt, 3).value();
  const auto h2 = rcEncryptHeader(h1.second, std::nullopt, 3).value();
  EXPECT_EQ(h1.second.rcNs, 8u);
  EXPECT_NE(h1.first.mekMessageKey, h2.first.mekMessageKey);
  EXPECT_EQ(rcEncryptHeader(alice.r, std::nullopt, 3).value().first, h1.first);
  // Body limits.
  EXPECT_TRUE(rcEncryptMsg(h1.first, 100, std::string(98, 'm')));
  EXPECT_EQ(rcEncryptMsg(h1.first, 100, std::string(99, 'm')).error(), CryptoError::CryptoLargeMsgError());
  EXPECT_EQ(rcEncryptMsg(h1.first, 70000, std::string(65534, 'm')).error(), CryptoError::CryptoLargeMsgError());
  const std::string msg = rcEncryptMsg(h1.first, 500, "body").value();
  EXPECT_EQ(msg.size(), 2 + 124 + 16 + 500u);
  EXPECT_EQ(hex(msg.substr(0, 2)), "007c");
}

TEST(RatchetEncrypt, VersionsAndSupport) {
  auto g = testRng();
  struct Case {
    Version current, maxSupported;
    bool support;
    std::optional<PQEncryption> pq;
    Version supported;
    std::size_t encHeader;
    Version announced;
    bool supportAfter, enableAfter;
  };
  const std::vector<Case> cases = {
      {2, 2, true, std::nullopt, 2, 123, 2, true, false},            // version 2: 88 even with support
      {3, 3, false, std::nullopt, 3, 124, 3, false, false},          // no post-quantum support
      {3, 3, false, PQEncryption{true}, 2, 2346, 3, true, true},     // switched on
      {2, 2, false, PQEncryption{true}, 2, 123, 3, false, true},     // announces 3, stays at 2
      {3, 3, false, std::nullopt, 2, 124, 3, false, false},          // never announces less than current
      {3, 3, true, PQEncryption{false}, 3, 2346, 3, true, false},    // support stays on
  };
  for (const auto& c : cases) {
    auto [alice, bob] = connect<X25519>(*g, Roles{});
    alice.r.rcVersion = RatchetVersions{c.current, c.maxSupported};
    alice.r.rcSupportKEM = PQSupport{c.support};
    const auto h = rcEncryptHeader(alice.r, c.pq, c.supported).value();
    EXPECT_EQ(h.first.mekEncHeader.size(), c.encHeader);
    EXPECT_EQ(h.second.rcVersion, (RatchetVersions{c.current, c.announced}));
    EXPECT_EQ(h.second.rcSupportKEM.supportPQ, c.supportAfter);
    EXPECT_EQ(h.second.rcEnableKEM.enablePQ, c.enableAfter);
    const std::string msg = rcEncryptMsg(h.first, 64, "x").value();
    EXPECT_EQ(hex(msg.substr(0, c.current >= 3 ? 2 : 1)), c.current >= 3 ? (c.encHeader == 124 ? "007c" : "092a") : "7b");
    // The receiver reads the announced version from the header.
    const auto out = rcDecrypt(*g, bob.r, {}, msg).value();
    EXPECT_EQ(*out.message, "x");
  }
}

TEST(RatchetEncrypt, KemHeaderNeedsThePostQuantumSize) {
  auto g = testRng();
  auto [alice, bob] = connect<X448>(*g, Roles{true, false, true});
  // Holding a KEM key pair while support is off: the header does not fit 88 bytes.
  alice.r.rcSupportKEM = PQSupport{false};
  alice.r.rcEnableKEM = PQEncryption{false};
  EXPECT_EQ(rcEncryptHeader(alice.r, std::nullopt, 3).error(), CryptoError::CryptoLargeMsgError());
}

// --- decryption rules --------------------------------------------------------------------------------------

class RatchetDecrypt : public ::testing::Test {
 protected:
  void SetUp() override {
    g = testRng();
    std::tie(alice, bob) = connect<X448>(*g, Roles{});
    // 30 messages of Alice's first chain; Bob reads the first ten.
    for (int i = 0; i < 30; ++i) chain.push_back(send(alice, "m" + std::to_string(i)));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(receive(*g, bob, chain[i]), "m" + std::to_string(i));
  }

  // A header of Alice's current chain claiming the number n (its body is
  // made with her chain key after message 29).
  std::string messageNumber(std::uint32_t n) {
    Party<X448> a = alice;
    a.r.rcNs = n;
    return send(a, "n" + std::to_string(n));
  }

  std::shared_ptr<RandomCell> g;
  Party<X448> alice{connect<X448>(*testRng(), Roles{}).first};
  Party<X448> bob{alice};
  std::vector<std::string> chain;
};

TEST_F(RatchetDecrypt, CountersOfTheCurrentChain) {
  ASSERT_EQ(bob.r.rcNr, 10u);
  auto out = rcDecrypt(*g, bob.r, {}, chain[10]).value();
  EXPECT_EQ(*out.message, "m10");
  EXPECT_EQ(out.ratchet.rcNr, 11u);
  EXPECT_TRUE(std::holds_alternative<SMDNoChange>(out.skipped));

  auto dup = rcDecrypt(*g, bob.r, {}, chain[9]).value();
  EXPECT_EQ(dup.message.error(), CryptoError::CERatchetDuplicateMessage());
  EXPECT_TRUE(std::holds_alternative<SMDNoChange>(dup.skipped));
  EXPECT_EQ(rcDecrypt(*g, bob.r, {}, chain[5]).value().message.error(), CryptoError::CERatchetEarlierMessage(4));

  auto skip = rcDecrypt(*g, bob.r, {}, chain[29]).value();
  EXPECT_EQ(*skip.message, "m29");
  EXPECT_EQ(skip.ratchet.rcNr, 30u);
  const auto& added = std::get<SMDAdd>(skip.skipped).keys;
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added.begin()->first, bob.r.rcRcv->rcHKr);
  EXPECT_EQ(added.begin()->second.size(), 19u);
  EXPECT_EQ(added.begin()->second.begin()->first, 10u);
  EXPECT_EQ(added.begin()->second.rbegin()->first, 28u);

  // A skipped key opens its message once; the state is not touched.
  auto late = rcDecrypt(*g, skip.ratchet, added, chain[15]).value();
  EXPECT_EQ(*late.message, "m15");
  EXPECT_EQ(late.ratchet, skip.ratchet);
  EXPECT_EQ(std::get<SMDRemove>(late.skipped).msgN, 15u);
}

TEST_F(RatchetDecrypt, SkipLimit) {
  // Bob stands at rcNr 10: message 522 skips 512 keys (10 to 521), 523 would skip 513.
  auto out = rcDecrypt(*g, bob.r, {}, messageNumber(522)).value();
  const auto& added = std::get<SMDAdd>(out.skipped).keys.begin()->second;
  EXPECT_EQ(added.size(), 512u);
  EXPECT_EQ(added.begin()->first, 10u);
  EXPECT_EQ(added.rbegin()->first, 521u);
  EXPECT_EQ(out.ratchet.rcNr, 523u);
  EXPECT_EQ(out.message.error(), CryptoError::AESDecryptError());  // made with another chain key
  // The skipped keys are those of the real messages.
  EXPECT_EQ(*rcDecrypt(*g, out.ratchet, std::get<SMDAdd>(out.skipped).keys, chain[20]).value().message, "m20");

  auto tooMany = rcDecrypt(*g, bob.r, {}, messageNumber(523)).value();
  EXPECT_EQ(tooMany.message.error(), CryptoError::CERatchetTooManySkipped(514));
  EXPECT_TRUE(std::holds_alternative<SMDNoChange>(tooMany.skipped));
  EXPECT_EQ(tooMany.ratchet, bob.r);
}

TEST_F(RatchetDecrypt, HugeGapIsRefusedWithoutDerivingKeys) {
  // A header claiming message 4294967280 of the current chain.
  auto out = rcDecrypt(*g, bob.r, {}, messageNumber(4294967280u)).value();
  EXPECT_EQ(out.message.error(), CryptoError::CERatchetTooManySkipped(4294967280u + 1 - 10));
  EXPECT_TRUE(std::holds_alternative<SMDNoChange>(out.skipped));
  EXPECT_EQ(out.ratchet, bob.r);
  // Counters wrap: 4294967295 + 1 is 0, below rcNr.
  EXPECT_EQ(rcDecrypt(*g, bob.r, {}, messageNumber(4294967295u)).value().message.error(),
            CryptoError::CERatchetEarlierMessage(10));

  // A new chain whose previous chain claims a huge length: refused outright.
  Party<X448> b = bob;
  b.r.rcNs = 0;
  Party<X448> a2 = alice;
  a2.r.rcNs = 600;
  EXPECT_EQ(receive(*g, a2, send(b, "step")), "step");  // Alice takes a step; her rcPN becomes 600
  const std::string next = send(a2, "next chain");
  EXPECT_EQ(rcDecrypt(*g, bob.r, {}, next).error(), CryptoError::CERatchetTooManySkipped(600 + 1 - 10));
}

TEST_F(RatchetDecrypt, BodyFailureStillMovesTheChain) {
  std::string bad = chain[10];
  bad.back() ^= 1;
  auto out = rcDecrypt(*g, bob.r, {}, bad).value();
  EXPECT_EQ(out.message.error(), CryptoError::AESDecryptError());
  EXPECT_EQ(out.ratchet.rcNr, 11u);
  EXPECT_EQ(*rcDecrypt(*g, out.ratchet, {}, chain[11]).value().message, "m11");

  // A changed encrypted header: its body does not authenticate.
  std::string hdr = chain[10];
  hdr[2 + 2 + 16] ^= 1;  // a byte of the header's tag
  EXPECT_EQ(rcDecrypt(*g, bob.r, {}, hdr).error(), CryptoError::CERatchetHeader());
}

TEST_F(RatchetDecrypt, MalformedMessagesChangeNothing) {
  EXPECT_EQ(rcDecrypt(*g, bob.r, {}, "").error().kind(), CryptoError::Kind::CryptoHeaderError);
  // One byte after the encrypted header's body.
  P::Input in = chain[10];
  auto m = ratchetMessageP(in).value();
  m.encMsgHeader.push_back('x');
  auto out = rcDecrypt(*g, bob.r, {}, encodeRatchetMessage(3, m));
  EXPECT_EQ(out.error(), CryptoError::CryptoHeaderError("endOfInput"));
}

TEST_F(RatchetDecrypt, VersionUpgrade) {
  struct Case {
    Version announced, expected;
  };
  for (const Case& c : std::vector<Case>{{3, 3}, {7, 3}, {2, 2}, {1, 2}}) {
    Party<X448> a = alice, b = bob;
    a.r.rcVersion = RatchetVersions{2, 2};
    b.r.rcVersion = RatchetVersions{2, 3};
    a.r.rcNs = 9;  // a duplicate: the upgrade stays in the returned state
    const auto h = rcEncryptHeader(a.r, std::nullopt, c.announced).value();
    ASSERT_EQ(h.second.rcVersion.maxSupported, std::max<Version>(2, c.announced));
    const std::string msg = rcEncryptMsg(h.first, 64, "v").value();
    auto out = rcDecrypt(*g, b.r, {}, msg).value();
    EXPECT_EQ(out.message.error(), CryptoError::CERatchetDuplicateMessage());
    EXPECT_EQ(out.ratchet.rcVersion, (RatchetVersions{std::max<Version>(2, c.expected), 3})) << c.announced;
  }
}

TEST_F(RatchetDecrypt, SkippedHeaderKeyWithoutTheNumber) {
  // Bob holds skipped keys of Alice's first chain, then Alice moves on.
  EXPECT_EQ(receive(*g, bob, chain[11]), "m11");
  auto skip = rcDecrypt(*g, bob.r, {}, chain[14]).value();
  bob.r = skip.ratchet;
  bob.apply(skip.skipped);
  EXPECT_EQ(receive(*g, alice, send(bob, "reply")), "reply");
  EXPECT_EQ(receive(*g, bob, send(alice, "new chain")), "new chain");
  // Message 12 of the old chain still opens with its skipped key; message 11
  // was read: its header opens under the old key, whose keys lack it, and
  // the ratchet's own keys are not tried after that.
  EXPECT_EQ(receive(*g, bob, chain[12]), "m12");
  EXPECT_EQ(rcDecrypt(*g, bob.r, bob.skipped, chain[11]).error(), CryptoError::CERatchetHeader());
  EXPECT_EQ(receive(*g, bob, chain[13]), "m13");
}

TEST_F(RatchetDecrypt, AcceptedKemWithoutKemStateFails) {
  auto g2 = testRng(9);
  auto [pqAlice, pqBob] = connect<X448>(*g2, Roles{true, true, false});
  (void)pqAlice;
  // Alice's next message carries accepted parameters; give Bob no KEM state.
  const std::string m = send(pqAlice, "kem");
  RT::Ratchet<X448> noKEM = pqBob.r;
  noKEM.rcKEM.reset();
  EXPECT_EQ(rcDecrypt(*g2, noKEM, {}, m).error(), CryptoError::CERatchetKEMState());
  EXPECT_EQ(*rcDecrypt(*g2, pqBob.r, {}, m).value().message, "kem");
}

// --- key agreement ---------------------------------------------------------------------------------------------

TEST(RatchetAgreement, ParametersByVersionAndMode) {
  auto g = testRng();
  const auto peerKey = KEM::sntrup761Keypair(*g).first;
  for (const KEMMode& mode : std::vector<KEMMode>{ProposeKEM{}, AcceptKEM{peerKey}}) {
    auto [k1, k2, priv, pub] = generateE2EParams<X448>(*g, 2, mode);
    EXPECT_FALSE(priv || pub.e2eKEM);
    EXPECT_NE(publicKey(k1), publicKey(k2));
  }
  auto [k1, k2, priv, pub] = generateE2EParams<X448>(*g, 3, KEMMode(AcceptKEM{peerKey}));
  const auto& accepted = std::get<RKParamsAccepted>(*pub.e2eKEM);
  const auto& privAccepted = std::get<PrivateRKParamsAccepted>(*priv);
  EXPECT_EQ(accepted.ct, privAccepted.ct);
  EXPECT_EQ(accepted.k, privAccepted.kp.first);
  EXPECT_EQ(accepted.k.view().size(), 1158u);
  EXPECT_EQ(privAccepted.ss.view().size(), 32u);
  EXPECT_NE(accepted.k, peerKey);

  // The receiving side's parameters rebuilt from its kept keys.
  auto [q1, q2, qPriv, qPub] = generateE2EParams<X448>(*g, 3, KEMMode(ProposeKEM{}));
  const auto proposal = std::get<PrivateRKParamsProposed>(*qPriv);
  EXPECT_EQ(mkRcvE2ERatchetParams<X448>(3, q1, q2, proposal), qPub);
  EXPECT_TRUE(mkRcvE2ERatchetParams<X448>(2, q1, q2, proposal).e2eKEM.has_value());
}

TEST(RatchetAgreement, BothSidesDeriveTheSameKeys) {
  auto g = testRng();
  for (bool kem : {false, true}) {
    auto [q1, q2, qPriv, qPub] =
        generateE2EParams<X25519>(*g, 3, kem ? std::optional<KEMMode>(ProposeKEM{}) : std::nullopt);
    std::optional<KEMMode> mode;
    if (kem) mode = AcceptKEM{std::get<RKParamsProposed>(*qPub.e2eKEM).k};
    auto [p1, p2, pPriv, pPub] = generateE2EParams<X25519>(*g, 3, mode);
    std::optional<APrivRKEMParams> pA;
    if (pPriv) pA = APRKP(*pPriv);
    std::optional<PrivateRKParamsProposed> qP;
    if (qPriv) qP = std::get<PrivateRKParamsProposed>(*qPriv);
    const auto snd = pqX3dhSnd(p1, p2, pA, qPub).value();
    const auto rcv = pqX3dhRcv(q1, q2, qP, pPub).value();
    EXPECT_EQ(snd.first.initAD.size(), 64u);
    EXPECT_EQ(snd.first.initAD, pubKeyBytes(publicKey(p1)) + pubKeyBytes(qPub.e2eDHKey1));
    EXPECT_EQ(snd.first.initAD, rcv.first.initAD);
    EXPECT_EQ(snd.first.initRootKey, rcv.first.initRootKey);
    EXPECT_EQ(snd.first.initSndHK, rcv.first.initSndHK);
    EXPECT_EQ(snd.first.initRcvNHK, rcv.first.initRcvNHK);
    ASSERT_EQ(snd.first.initKEM.has_value(), kem);
    ASSERT_EQ(rcv.first.initKEM.has_value(), kem);
    if (kem) {
      EXPECT_EQ(snd.first.initKEM->rcPQRss, rcv.first.initKEM->rcPQRss);
      EXPECT_EQ(snd.first.initKEM->rcPQRct, rcv.first.initKEM->rcPQRct);
      EXPECT_EQ(snd.first.initKEM->rcPQRr, std::get<RKParamsProposed>(*qPub.e2eKEM).k);
      EXPECT_EQ(rcv.first.initKEM->rcPQRr, std::get<RKParamsAccepted>(*pPub.e2eKEM).k);
    }
    // Swapping the keys of one side's parameters changes everything derived.
    auto swapped = qPub;
    std::swap(swapped.e2eDHKey1, swapped.e2eDHKey2);
    const auto other = pqX3dhSnd(p1, p2, pA, swapped).value();
    EXPECT_NE(other.first.initAD, snd.first.initAD);
    EXPECT_NE(other.first.initRootKey, snd.first.initRootKey);
    EXPECT_NE(other.first.initSndHK, snd.first.initSndHK);
    EXPECT_NE(other.first.initRcvNHK, snd.first.initRcvNHK);
  }
}

TEST(RatchetAgreement, DeriveInputKeyMaterial) {
  auto g = testRng();
  const auto [pa, sa] = generateKeyPair<X448>(*g);
  const auto [pb, sb] = generateKeyPair<X448>(*g);
  const auto dh = dhSharedSecret(pb, sa).value();
  auto kp = KEM::sntrup761Keypair(*g);
  auto [ct, ss] = KEM::sntrup761Enc(*g, kp.first);
  for (bool kem : {false, true}) {
    std::optional<RatchetKEMAccepted> acc;
    if (kem) acc = RatchetKEMAccepted{kp.first, ss, ct};
    const auto p = pqX3dhDerive(pa, pb, dh, dh, dh, acc);
    std::string ikm = std::string(dh.view()) + std::string(dh.view()) + std::string(dh.view());
    if (kem) ikm += std::string(ss.view());
    EXPECT_EQ(ikm.size(), kem ? 200u : 168u);
    const kit::Secret out = hkdf(std::string(64, '\0'), ikm, "QuillnetX3DH", 96);
    EXPECT_EQ(p.initSndHK.unKey(), out.view().substr(0, 32));
    EXPECT_EQ(p.initRcvNHK.unKey(), out.view().substr(32, 32));
    EXPECT_EQ(p.initRootKey.unKey(), out.view().substr(64, 32));
    EXPECT_EQ(p.initAD.size(), 112u);
  }
}

TEST(RatchetAgreement, KemStateMismatches) {
  auto g = testRng();
  auto [q1, q2, qPriv, qPub] = generateE2EParams<X448>(*g, 3, KEMMode(ProposeKEM{}));
  auto [p1, p2, pPriv, pPub] =
      generateE2EParams<X448>(*g, 3, KEMMode(AcceptKEM{std::get<RKParamsProposed>(*qPub.e2eKEM).k}));
  const auto pA = APRKP(*pPriv);
  // The sending side accepted, but the peer's parameters carry no proposal.
  auto noKEM = qPub;
  noKEM.e2eKEM.reset();
  EXPECT_EQ(pqX3dhSnd(p1, p2, std::optional(pA), noKEM).error(), CryptoError::CERatchetKEMState());
  // ... which at version 2 is no error and agrees on no KEM.
  noKEM.e2eVersion = 2;
  const auto v2 = pqX3dhSnd(p1, p2, std::optional(pA), noKEM).value();
  EXPECT_FALSE(v2.first.initKEM || v2.second);
  // The peer accepted, but this side did not propose.
  EXPECT_EQ(pqX3dhRcv<X448>(q1, q2, std::nullopt, pPub).error(), CryptoError::CERatchetKEMState());
  // Both proposed: nothing agreed, no key pair.
  auto [r1, r2, rPriv, rPub] = generateE2EParams<X448>(*g, 3, KEMMode(ProposeKEM{}));
  const auto both = pqX3dhRcv(q1, q2, std::get<PrivateRKParamsProposed>(*qPriv), rPub).value();
  EXPECT_FALSE(both.first.initKEM || both.second);
}

}  // namespace
