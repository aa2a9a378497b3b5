// sntrup761 KEM values (binary, text and JSON forms, size checks, scrubbed
// texts), the KEM operations over the shared random generator, and the
// hybrid secret.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Hashes.h"
#include "Quillnet/Messaging/Crypto/KEM/KEM.h"
#include "Quillnet/Messaging/Crypto/KEM/Types.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "hex.h"
#include "kit/json/value.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
using namespace Quillnet::Messaging::Crypto::KEM;
namespace Enc = Quillnet::Messaging::Encoding;
namespace Str = Quillnet::Messaging::Encoding::String;
using Quillnet::Messaging::testing::hex;

ChaChaDRG seeded(std::uint8_t fill) {
  std::array<std::uint8_t, ChaChaDRG::kSeedSize> seed;
  seed.fill(fill);
  return ChaChaDRG(seed);
}

// One key pair and one encapsulation, made once for the whole program.
struct Material {
  RandomCell cell{seeded(7)};
  KEMKeyPair kp = sntrup761Keypair(cell);
  std::pair<KEMCiphertext, KEMSharedKey> enc = sntrup761Enc(cell, kp.first);
};
const Material& material() {
  static const Material m;
  return m;
}

// The four forms of one value, with their expected shapes.
struct FormCase {
  std::string name;
  std::string binary;          // qmpEncode
  std::size_t binarySize;
  std::string firstBytesHex;   // of the binary form
  std::string text;            // strEncode
  std::size_t textSize;
  std::size_t padding;         // "=" at the end of the text
  kit::json::Value json;       // toJSON
  std::function<bool()> roundTrips;  // binary, text and JSON readers give the value back
};

std::vector<FormCase> formCases() {
  const auto& m = material();
  const auto& pk = m.kp.first;
  const auto& sk = m.kp.second;
  const auto& ct = m.enc.first;
  const auto& ss = m.enc.second;
  auto all = [](const auto& v) {
    using T = std::remove_cvref_t<decltype(v)>;
    return [v] {
      auto b = Enc::qmpDecode<T>(Enc::qmpEncode(v).value());
      auto t = Str::strDecode<T>(Str::strEncode(v));
      auto j = T::parseJSON(v.toJSON());
      return b && t && j && *b == v && *t == v && *j == v;
    };
  };
  return {
      {"public key", Enc::qmpEncode(pk).value(), 1160, "0486", Str::strEncode(pk), 1544, 0, pk.toJSON(), all(pk)},
      {"secret key", Enc::qmpEncode(sk).value(), 1765, "06e3", Str::strEncode(sk), 2352, 1, sk.toJSON(), all(sk)},
      {"ciphertext", Enc::qmpEncode(ct).value(), 1041, "040f", Str::strEncode(ct), 1388, 2, ct.toJSON(), all(ct)},
      {"shared key", Enc::qmpEncode(ss).value(), 33, "20", Str::strEncode(ss), 44, 1, ss.toJSON(), all(ss)},
  };
}

TEST(KEMValues, FormsHaveTheirSizesAndReadBack) {
  for (const auto& c : formCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.binary.size(), c.binarySize);
    EXPECT_EQ(hex(c.binary.substr(0, c.firstBytesHex.size() / 2)), c.firstBytesHex);
    EXPECT_EQ(c.text.size(), c.textSize);
    const auto firstPad = c.text.find('=');
    EXPECT_EQ(firstPad == std::string::npos ? 0 : c.text.size() - firstPad, c.padding);
    EXPECT_EQ(c.text.find_first_of("+/"), std::string::npos) << "base64url alphabet";
    ASSERT_TRUE(c.json.is_string());
    EXPECT_EQ(c.json.as_string(), c.text);
    EXPECT_TRUE(c.roundTrips());
  }
}

TEST(KEMValues, ReadersLeaveWhatFollowsTheValue) {
  const auto& pk = material().kp.first;
  std::string bytes = Enc::qmpEncode(pk).value() + "rest";
  Enc::Input in = bytes;
  auto r = Enc::qmpP<KEMPublicKey>(in);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, pk);
  EXPECT_EQ(in, "rest");

  std::string text = Str::strEncode(material().enc.second) + " rest";
  Enc::Input tin = text;
  auto s = Str::strP<KEMSharedKey>(tin);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, material().enc.second);
  EXPECT_EQ(tin, " rest");
}

// Every decoder refuses a value of any other size before a value is made,
// so no short key or ciphertext from a peer can reach the primitive.
TEST(KEMValues, DecodersRefuseWrongSizes) {
  struct Case {
    std::string name;
    std::size_t size;
    std::function<std::string(std::size_t)> binary;  // a form holding n bytes
    std::function<std::string(std::string_view)> readBinary;
    std::function<std::string(std::string_view)> readText;
    std::function<std::string(const kit::json::Value&)> readJSON;
  };
  auto large = [](std::size_t n) {
    return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xff)} + std::string(n, 'x');
  };
  auto small = [](std::size_t n) { return std::string(1, static_cast<char>(n)) + std::string(n, 'x'); };
  auto errors = [](auto t) {
    using T = decltype(t);
    return std::make_tuple(
        std::function<std::string(std::string_view)>([](std::string_view b) {
          auto r = Enc::qmpDecode<T>(b);
          return r ? std::string("accepted") : r.error().text;
        }),
        std::function<std::string(std::string_view)>([](std::string_view s) {
          auto r = Str::strDecode<T>(s);
          return r ? std::string("accepted") : r.error().text;
        }),
        std::function<std::string(const kit::json::Value&)>([](const kit::json::Value& v) {
          auto r = T::parseJSON(v);
          return r ? std::string("accepted") : r.error().text;
        }));
  };
  std::vector<Case> cases;
  auto add = [&](std::string name, std::size_t size, auto fn, auto readers) {
    cases.push_back({std::move(name), size, fn, std::get<0>(readers), std::get<1>(readers), std::get<2>(readers)});
  };
  add("KEMPublicKey", 1158, large, errors(material().kp.first));
  add("KEMSecretKey", 1763, large, errors(material().kp.second));
  add("KEMCiphertext", 1039, large, errors(material().enc.first));
  add("KEMSharedKey", 32, small, errors(material().enc.second));

  for (const auto& c : cases) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{100}, c.size - 1, c.size + 1}) {
      SCOPED_TRACE(c.name + " of " + std::to_string(n) + " bytes");
      const std::string want = "Failed reading: " + c.name + " must be " + std::to_string(c.size) + " bytes, got " +
                               std::to_string(n);
      EXPECT_EQ(c.readBinary(c.binary(n)), want);
      if (n == 0) continue;  // an empty text is no token at all
      const std::string text = Str::base64urlEncode(std::string(n, 'x'));
      EXPECT_EQ(c.readText(text), want);
      EXPECT_EQ(c.readJSON(kit::json::Value(text)), want);
    }
    // The right size reads.
    EXPECT_EQ(c.readBinary(c.binary(c.size)), "accepted") << c.name;
  }
}

TEST(KEMValues, MalformedInputFailsWithTheSharedParserTexts) {
  // A length that promises more than the input holds.
  EXPECT_EQ(Enc::qmpDecode<KEMPublicKey>(std::string("\x04\x86" "abc", 5)).error().text, "not enough input");
  EXPECT_EQ(Enc::qmpDecode<KEMSharedKey>(std::string("\x20" "abc")).error().text, "not enough input");
  // Bytes after a whole value.
  EXPECT_EQ(Enc::qmpDecode<KEMSharedKey>(Enc::qmpEncode(material().enc.second).value() + "x").error().text,
            "endOfInput");
  // Text that is not a base64url token.
  EXPECT_EQ(Str::strDecode<KEMCiphertext>("").error().text, "not enough input");
  EXPECT_EQ(Str::strDecode<KEMCiphertext>("*abc").error().text, "Failed reading: takeWhile1");
  EXPECT_EQ(Str::strDecode<KEMSharedKey>(Str::strEncode(material().enc.second) + "!").error().text, "endOfInput");
}

TEST(KEMValues, JSONOfAnotherKindNamesTheType) {
  const std::vector<std::pair<kit::json::Value, std::string>> kinds = {
      {kit::json::Value(5), "Number"}, {kit::json::Value(kit::json::Object{}), "Object"}, {kit::json::Value(), "Null"}};
  for (const auto& [v, kind] : kinds) {
    EXPECT_EQ(KEMPublicKey::parseJSON(v).error().text, "parsing KEMPublicKey failed, expected String, but encountered " + kind);
    EXPECT_EQ(KEMSecretKey::parseJSON(v).error().text, "parsing KEMSecretKey failed, expected String, but encountered " + kind);
    EXPECT_EQ(KEMCiphertext::parseJSON(v).error().text, "parsing KEMCiphertext failed, expected String, but encountered " + kind);
    EXPECT_EQ(KEMSharedKey::parseJSON(v).error().text, "parsing KEMSharedKey failed, expected String, but encountered " + kind);
  }
}

TEST(KEMValues, DiagnosticTextsNeverShowSecrets) {
  const auto& m = material();
  EXPECT_EQ(m.enc.second.showsPrec(), "KEMSharedKey <scrubbed-bytes>");
  EXPECT_EQ(m.kp.second.showsPrec(), "KEMSecretKey <scrubbed-bytes>");
  EXPECT_EQ(m.kp.second.showsPrec(11), "(KEMSecretKey <scrubbed-bytes>)");

  const std::string pk = m.kp.first.showsPrec();
  EXPECT_EQ(pk.rfind("KEMPublicKey \"", 0), 0u) << pk;
  EXPECT_EQ(pk.back(), '"');
  const std::string nested = m.enc.first.showsPrec(11);
  EXPECT_EQ(nested.rfind("(KEMCiphertext \"", 0), 0u) << nested.substr(0, 40);
  EXPECT_EQ(nested.substr(nested.size() - 2), "\")");
  // Escaped: no raw control bytes in the text.
  for (char c : pk) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
}

TEST(KEMValues, BuildingAValueOfTheWrongSizeIsAFault) {
  EXPECT_THROW(KEMPublicKey(std::string(100, 'x')), std::invalid_argument);
  EXPECT_THROW(KEMCiphertext(std::string(1040, 'x')), std::invalid_argument);
  EXPECT_THROW(KEMSecretKey(std::string_view("short")), std::invalid_argument);
  EXPECT_THROW(KEMSharedKey(kit::Secret(std::string(31, 'k'))), std::invalid_argument);
  EXPECT_NO_THROW(KEMSharedKey(std::string_view(std::string(32, 'k'))));
}

// --- operations ----------------------------------------------------------------

TEST(KEMOperations, EncapsulationsDifferAndDecapsulateToTheirKeys) {
  RandomCell cell(seeded(1));
  const auto [pk, sk] = sntrup761Keypair(cell);
  EXPECT_EQ(pk.view().size(), 1158u);
  EXPECT_EQ(sk.view().size(), 1763u);

  const auto e1 = sntrup761Enc(cell, pk);
  const auto e2 = sntrup761Enc(cell, pk);
  EXPECT_NE(e1.first, e2.first);
  EXPECT_FALSE(e1.second == e2.second);
  EXPECT_TRUE(sntrup761Dec(e1.first, sk) == e1.second);
  EXPECT_TRUE(sntrup761Dec(e2.first, sk) == e2.second);

  // Another key pair's secret key gets a different key, without error.
  const auto other = sntrup761Keypair(cell);
  EXPECT_FALSE(sntrup761Dec(e1.first, other.second) == e1.second);
}

TEST(KEMOperations, AlteredCiphertextGivesAnotherKeyEveryTime) {
  const auto& m = material();
  for (std::size_t at : {std::size_t{0}, std::size_t{500}, std::size_t{1038}}) {
    std::string bytes = m.enc.first.bytes();
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    const KEMCiphertext altered(bytes);
    const KEMSharedKey k1 = sntrup761Dec(altered, m.kp.second);
    const KEMSharedKey k2 = sntrup761Dec(altered, m.kp.second);
    EXPECT_EQ(k1.view().size(), 32u);
    EXPECT_FALSE(k1 == m.enc.second) << "byte " << at;
    EXPECT_TRUE(k1 == k2) << "byte " << at;
  }
}

// The primitive draws through the cell: each of its calls is one draw, so
// the cell ends where the same pattern of draws leaves it, and equal cells
// give equal results.
TEST(KEMOperations, RandomBytesComeFromTheCellOneDrawPerCall) {
  RandomCell a(seeded(9));
  RandomCell b(seeded(9));
  const auto kpA = sntrup761Keypair(a);
  const auto kpB = sntrup761Keypair(b);
  EXPECT_EQ(kpA.first, kpB.first);
  EXPECT_TRUE(kpA.second == kpB.second);

  RandomCell enc(a.snapshot());
  RandomCell replay(a.snapshot());
  const auto e = sntrup761Enc(enc, kpA.first);
  std::array<std::uint8_t, 4> four{};
  for (int i = 0; i < 761; ++i) replay.draw(four);
  EXPECT_TRUE(enc.snapshot() == replay.snapshot()) << "encapsulation draws 761 values of 4 bytes";

  // Decapsulation draws nothing and needs no generator.
  EXPECT_TRUE(sntrup761Dec(e.first, kpA.second) == e.second);
}

TEST(KEMOperations, ConcurrentUsersOfOneCellGetDistinctKeys) {
  RandomCell cell(seeded(3));
  std::vector<std::string> keys(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2; ++i) keys[static_cast<std::size_t>(t * 2 + i)] = sntrup761Keypair(cell).first.bytes();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
}

// --- hybrid secret ---------------------------------------------------------------

TEST(KEMHybridSecret, BothSidesAgreeOnDHThenKEM) {
  RandomCell cell(seeded(5));
  const auto [alicePub, alicePriv] = generateKeyPair<Algorithm::X25519>(cell);
  const auto [bobPub, bobPriv] = generateKeyPair<Algorithm::X25519>(cell);
  const auto& shared = material().enc.second;

  auto alice = kemHybridSecret(bobPub, alicePriv, shared);
  auto bob = kemHybridSecret(alicePub, bobPriv, shared);
  ASSERT_TRUE(alice && bob);
  EXPECT_EQ(alice->size(), 32u);
  EXPECT_TRUE(*alice == *bob);

  // SHA3-256 over the X25519 secret first, then the KEM key.
  auto dh = dhSharedSecret(bobPub, alicePriv);
  ASSERT_TRUE(dh);
  EXPECT_EQ(hex(alice->view()), hex(sha3_256(std::string(dh->view()) + std::string(shared.view()))));

  // Another KEM key changes the secret.
  auto other = kemHybridSecret(bobPub, alicePriv, sntrup761Enc(cell, material().kp.first).second);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other == *alice);
}

TEST(KEMHybridSecret, LowOrderPeerKeyIsRefused) {
  RandomCell cell(seeded(6));
  const auto own = generateKeyPair<Algorithm::X25519>(cell).second;
  std::array<std::uint8_t, 32> zero{};  // the all-zero point has order 1
  auto r = kemHybridSecret(PublicKey<Algorithm::X25519>(zero), own, material().enc.second);
  EXPECT_FALSE(r);
}

}  // namespace
