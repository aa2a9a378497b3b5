// Ratchet set-up and KEM parameters: binary and column forms, the link
// query string, the initial post-quantum option, the post-quantum switches
// and the version range.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Quillnet/Messaging/Crypto/KEM/KEM.h"
#include "Quillnet/Messaging/Crypto/KeyForms.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "Quillnet/Messaging/Crypto/Ratchet/PQ.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Params.h"
#include "hex.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
using namespace Quillnet::Messaging::Crypto::Ratchet;
namespace Enc = Quillnet::Messaging::Encoding;
namespace Str = Quillnet::Messaging::Encoding::String;
namespace Parsers = Quillnet::Messaging::Parsers;
using Quillnet::Messaging::testing::hex;

ChaChaDRG seeded(std::uint8_t fill) {
  std::array<std::uint8_t, ChaChaDRG::kSeedSize> seed;
  seed.fill(fill);
  return ChaChaDRG(seed);
}

// Keys of both algorithms and KEM values, made once.
struct Fixture {
  RandomCell cell{seeded(11)};
  PublicKey<Algorithm::X25519> a1 = generateKeyPair<Algorithm::X25519>(cell).first;
  PublicKey<Algorithm::X25519> a2 = generateKeyPair<Algorithm::X25519>(cell).first;
  PublicKey<Algorithm::X448> b1 = generateKeyPair<Algorithm::X448>(cell).first;
  PublicKey<Algorithm::X448> b2 = generateKeyPair<Algorithm::X448>(cell).first;
  KEMKeyPair kp = KEM::sntrup761Keypair(cell);
  std::pair<KEMCiphertext, KEMSharedKey> enc = KEM::sntrup761Enc(cell, kp.first);

  RKEMParams proposed() const { return RKParamsProposed{kp.first}; }
  RKEMParams accepted() const { return RKParamsAccepted{enc.first, kp.first}; }

  template <Algorithm A>
  E2ERatchetParams<A> params(Version v, std::optional<RKEMParams> kem) const {
    if constexpr (A == Algorithm::X25519) return {v, a1, a2, std::move(kem)};
    else return {v, b1, b2, std::move(kem)};
  }
  template <Algorithm A>
  E2ERatchetParamsUri<A> uri(Version min, Version max, std::optional<RKEMParams> kem) const {
    if constexpr (A == Algorithm::X25519) return {VersionRange::of(min, max), a1, a2, std::move(kem)};
    else return {VersionRange::of(min, max), b1, b2, std::move(kem)};
  }
};
const Fixture& fx() {
  static const Fixture f;
  return f;
}

std::string bin(const auto& v) { return Enc::qmpEncode(v).value(); }

template <class T>
std::string failure(const Parsers::Decoded<T>& r) {
  return r ? std::string("parsed") : r.error().text;
}

template <class P>
auto runAll(P p, std::string_view bytes) {
  return Parsers::parseAll(p, bytes);
}

// --- KEM parameters ---------------------------------------------------------------

TEST(KEMParams, BinaryFormsAndRoundTrips) {
  const auto& f = fx();
  const PrivRKEMParams privProposed = PrivateRKParamsProposed{f.kp};
  const PrivRKEMParams privAccepted = PrivateRKParamsAccepted{f.enc.first, f.enc.second, f.kp};
  struct Case {
    std::string name;
    std::string bytes;
    std::size_t size;
    char tag;
    RatchetKEMState state;
  };
  const std::vector<Case> cases = {
      {"proposed", bin(ARKP(f.proposed())), 1161, 'P', SRKSProposed},
      {"accepted", bin(ARKP(f.accepted())), 2202, 'A', SRKSAccepted},
      {"private proposed", bin(privProposed), 2926, 'P', SRKSProposed},
      {"private accepted", bin(privAccepted), 4000, 'A', SRKSAccepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bytes.size(), c.size);
    EXPECT_EQ(c.bytes.front(), c.tag);
    // The KEM value after the tag carries a 2-byte length.
    EXPECT_EQ(hex(c.bytes.substr(1, 2)), c.tag == 'P' ? "0486" : "040f");
  }
  // The plain variant and its state-carrying wrapper have one form.
  EXPECT_EQ(bin(f.accepted()), cases[1].bytes);

  auto pub = Enc::qmpDecode<ARKEMParams>(cases[1].bytes);
  ASSERT_TRUE(pub);
  EXPECT_EQ(pub->state(), SRKSAccepted);
  EXPECT_EQ(pub->params, f.accepted());
  EXPECT_EQ(Enc::qmpDecode<ARKEMParams>(cases[0].bytes)->params, f.proposed());

  auto priv = runAll([](Enc::Input& in) { return privRKEMParamsP(SRKSAccepted, in); }, cases[3].bytes);
  ASSERT_TRUE(priv);
  EXPECT_EQ(*priv, privAccepted);
  auto anyPriv = Enc::qmpDecode<APrivRKEMParams>(cases[2].bytes);
  ASSERT_TRUE(anyPriv);
  EXPECT_EQ(anyPriv->state(), SRKSProposed);
  EXPECT_EQ(anyPriv->params, privProposed);
}

TEST(KEMParams, ParserFailures) {
  const auto& f = fx();
  const std::string proposed = bin(ARKP(f.proposed()));
  const std::string privAccepted = bin(PrivRKEMParams(PrivateRKParamsAccepted{f.enc.first, f.enc.second, f.kp}));
  auto privAs = [](RatchetKEMState s) { return [s](Enc::Input& in) { return privRKEMParamsP(s, in); }; };
  // A public key of 100 bytes inside otherwise good parameters.
  const std::string shortKey = std::string("P\x00\x64", 3) + std::string(100, 'k');

  struct Case {
    std::string name;
    std::string got;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"lower-case tag", failure(Enc::qmpDecode<ARKEMParams>("p" + proposed.substr(1))), "Failed reading: bad ratchet KEM params"},
      {"unknown tag", failure(Enc::qmpDecode<ARKEMParams>("X")), "Failed reading: bad ratchet KEM params"},
      {"private unknown tag", failure(Enc::qmpDecode<APrivRKEMParams>("a" + privAccepted.substr(1))), "Failed reading: bad APrivRKEMParams"},
      {"accepted read as proposed", failure(runAll(privAs(SRKSProposed), privAccepted)), "Failed reading: bad ratchet KEM state"},
      {"proposed read as accepted",
       failure(runAll(privAs(SRKSAccepted), bin(PrivRKEMParams(PrivateRKParamsProposed{f.kp})))),
       "Failed reading: bad ratchet KEM state"},
      {"short KEM key", failure(Enc::qmpDecode<ARKEMParams>(shortKey)), "Failed reading: KEMPublicKey must be 1158 bytes, got 100"},
      {"truncated", failure(Enc::qmpDecode<ARKEMParams>(proposed.substr(0, 500))), "not enough input"},
      {"trailing byte", failure(Enc::qmpDecode<ARKEMParams>(proposed + "0")), "endOfInput"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(KEMParams, ColumnForms) {
  const auto& f = fx();
  const PrivRKEMParams privProposed = PrivateRKParamsProposed{f.kp};
  const PrivRKEMParams privAccepted = PrivateRKParamsAccepted{f.enc.first, f.enc.second, f.kp};

  // Written as BLOBs of exactly the binary form, and read back.
  const DB::SQLData pub = ARKP(f.accepted()).toField();
  ASSERT_TRUE(std::holds_alternative<DB::SQLBlob>(pub));
  EXPECT_EQ(std::get<DB::SQLBlob>(pub).bytes, bin(f.accepted()));
  auto pubBack = ARKEMParams::fromField(pub);
  ASSERT_TRUE(pubBack);
  EXPECT_EQ(pubBack->params, f.accepted());

  const DB::SQLData priv = toField(privProposed);
  EXPECT_EQ(std::get<DB::SQLBlob>(priv).bytes, bin(privProposed));
  auto privBack = privRKEMParamsFromField(SRKSProposed, priv);
  ASSERT_TRUE(privBack);
  EXPECT_EQ(*privBack, privProposed);

  struct Case {
    std::string name;
    DB::FieldResult<PrivRKEMParams> got;
    std::string sqlType;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"accepted read as proposed", privRKEMParamsFromField(SRKSProposed, toField(privAccepted)), "BLOB",
       "couldn't parse field: Failed reading: bad ratchet KEM state"},
      {"byte appended", privRKEMParamsFromField(SRKSProposed, DB::SQLBlob{bin(privProposed) + "x"}), "BLOB",
       "couldn't parse field: endOfInput"},
      {"not a BLOB", privRKEMParamsFromField(SRKSProposed, DB::SQLData(std::string("text"))), "TEXT",
       "expecting SQLBlob column type"},
      {"NULL", privRKEMParamsFromField(SRKSProposed, DB::SQLNull{}), "NULL", "expecting SQLBlob column type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.got);
    EXPECT_EQ(c.got.error().errSQLType, c.sqlType);
    EXPECT_EQ(c.got.error().errTargetType, "PrivRKEMParams");
    EXPECT_EQ(c.got.error().errMessage, c.message);
  }
  auto badPub = ARKEMParams::fromField(DB::SQLBlob{"Z"});
  ASSERT_FALSE(badPub);
  EXPECT_EQ(badPub.error().errMessage, "couldn't parse field: Failed reading: bad ratchet KEM params");
}

// --- set-up parameters ------------------------------------------------------------

template <Algorithm A>
void checkSizesFirstBytesAndRoundTrips() {
  SCOPED_TRACE(algorithmName(A));
  const auto& f = fx();
  const std::size_t x = A == Algorithm::X25519 ? 0 : 48;  // two X448 keys are 48 bytes longer
  struct Case {
    std::string name;
    E2ERatchetParams<A> p;
    std::size_t size;
    std::string tail;  // the bytes after the keys, up to the KEM value
  };
  const std::vector<Case> cases = {
      {"v2", f.params<A>(2, std::nullopt), 92 + x, ""},
      {"v3 without KEM", f.params<A>(3, std::nullopt), 93 + x, "0"},
      {"v3 proposed", f.params<A>(3, f.proposed()), 1254 + x, "1P"},
      {"v3 accepted", f.params<A>(3, f.accepted()), 2295 + x, "1A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string b = bin(c.p);
    EXPECT_EQ(b.size(), c.size);
    EXPECT_EQ(hex(b.substr(0, 2)), c.p.e2eVersion == 2 ? "0002" : "0003");
    EXPECT_EQ(static_cast<unsigned char>(b[2]), A == Algorithm::X25519 ? 44 : 68) << "DER length of key 1";
    EXPECT_EQ(b.substr(92 + x, c.tail.size()), c.tail);

    auto typed = runAll([s = c.p.state()](Enc::Input& in) { return e2eRatchetParamsP<A>(s, in); }, b);
    ASSERT_TRUE(typed) << typed.error().text;
    EXPECT_EQ(*typed, c.p);
    auto any = Enc::qmpDecode<AnyE2ERatchetParams>(b);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->algorithm(), A);
    EXPECT_EQ(any->state, c.p.state());
    EXPECT_EQ(bin(*any), b);
  }
}

template <Algorithm A>
void checkLinkVariantSizesAndRoundTrips() {
  SCOPED_TRACE(algorithmName(A));
  const auto& f = fx();
  const std::size_t x = A == Algorithm::X25519 ? 0 : 48;
  struct Case {
    std::string name;
    E2ERatchetParamsUri<A> p;
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {"2-2 without KEM", f.uri<A>(2, 2, std::nullopt), 95 + x},
      {"2-3 proposed", f.uri<A>(2, 3, f.proposed()), 1256 + x},
      {"2-3 accepted", f.uri<A>(2, 3, f.accepted()), 2297 + x},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string b = bin(c.p);
    EXPECT_EQ(b.size(), c.size);
    EXPECT_EQ(hex(b.substr(0, 4)), c.p.e2eVersionRange.maxVersion() == 2 ? "00020002" : "00020003");
    // The optional-value byte is there whatever the range.
    EXPECT_EQ(b[94 + x], c.p.e2eKEM ? '1' : '0');
    auto typed = runAll([s = c.p.state()](Enc::Input& in) { return e2eRatchetParamsUriP<A>(s, in); }, b);
    ASSERT_TRUE(typed) << typed.error().text;
    EXPECT_EQ(*typed, c.p);
  }
}

TEST(SetUpParams, SizesFirstBytesAndRoundTrips) {
  checkSizesFirstBytesAndRoundTrips<Algorithm::X25519>();
  checkSizesFirstBytesAndRoundTrips<Algorithm::X448>();
}

TEST(SetUpParams, LinkVariantSizesAndRoundTrips) {
  checkLinkVariantSizesAndRoundTrips<Algorithm::X25519>();
  checkLinkVariantSizesAndRoundTrips<Algorithm::X448>();
}

TEST(SetUpParamsEdges, Version2DropsKEMParameters) {
  const auto& f = fx();
  const std::string b = bin(f.params<Algorithm::X25519>(2, f.accepted()));
  EXPECT_EQ(b.size(), 92u);
  auto any = Enc::qmpDecode<AnyE2ERatchetParams>(b);
  ASSERT_TRUE(any);
  EXPECT_EQ(any->state, SRKSProposed);
  EXPECT_FALSE(std::get<0>(any->params).e2eKEM);
}

TEST(SetUpParamsEdges, StateAndAlgorithmChecks) {
  const auto& f = fx();
  auto e2e = [](RatchetKEMState s) { return [s](Enc::Input& in) { return e2eRatchetParamsP<Algorithm::X448>(s, in); }; };
  auto uri = [](RatchetKEMState s) { return [s](Enc::Input& in) { return e2eRatchetParamsUriP<Algorithm::X448>(s, in); }; };
  const std::string none = bin(f.params<Algorithm::X448>(3, std::nullopt));
  const std::string proposed = bin(f.params<Algorithm::X448>(3, f.proposed()));
  const std::string accepted = bin(f.params<Algorithm::X448>(3, f.accepted()));
  const std::string uriProposed = bin(f.uri<Algorithm::X448>(2, 3, f.proposed()));

  // No KEM parameters: either state.
  EXPECT_TRUE(runAll(e2e(SRKSAccepted), none));
  EXPECT_TRUE(runAll(e2e(SRKSProposed), none));
  EXPECT_TRUE(runAll(e2e(SRKSAccepted), accepted));

  // Mixed key algorithms: the key check comes before the invalid byte that follows.
  const std::string mixed = bin(Version{3}) + bin(f.a1) + bin(f.b2) + "\xff";
  const std::string mixedUri = bin(VersionRange::of(2, 3)) + bin(f.a1) + bin(f.b2) + "\xff";
  // A non-DH key where a DH key belongs.
  RandomCell cell(seeded(12));
  const auto ed = generateKeyPair<Algorithm::Ed25519>(cell).first;
  const std::string edKey = bin(Version{3}) + bin(ed) + bin(f.a2) + "0";

  std::string badMaybe = none;
  badMaybe.back() = '2';

  const std::vector<std::pair<std::string, std::string>> cases = {
      {failure(runAll(e2e(SRKSAccepted), proposed)), "Failed reading: bad ratchet KEM state"},
      {failure(runAll(e2e(SRKSProposed), accepted)), "Failed reading: bad ratchet KEM state"},
      {failure(runAll(uri(SRKSAccepted), uriProposed)), "Failed reading: bad ratchet KEM state"},
      {failure(Enc::qmpDecode<AnyE2ERatchetParams>(mixed)), "Failed reading: bad e2e params: different key algorithms"},
      {failure(Enc::qmpDecode<AnyE2ERatchetParamsUri>(mixedUri)), "Failed reading: bad e2e params: different key algorithms"},
      {failure(Enc::qmpDecode<AnyE2ERatchetParams>(edKey)), "Failed reading: key does not support DH algorithms"},
      {failure(Enc::qmpDecode<AnyE2ERatchetParams>(badMaybe)), "Failed reading: invalid Maybe tag"},
      {failure(Enc::qmpDecode<AE2ERatchetParams<Algorithm::X25519>>(proposed)), "Failed reading: bad algorithm"},
      {failure(Enc::qmpDecode<AE2ERatchetParamsUri<Algorithm::X25519>>(uriProposed)), "Failed reading: bad algorithm"},
      {failure(Enc::qmpDecode<AnyE2ERatchetParamsUri>(bin(Version{3}) + bin(Version{2}) + uriProposed.substr(4))),
       "Failed reading: invalid version range"},
      {failure(Enc::qmpDecode<AnyE2ERatchetParams>(proposed.substr(0, 200))), "not enough input"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// --- link query strings -----------------------------------------------------------

std::vector<std::string> pairKeys(const std::string& qs) {
  std::vector<std::string> keys;
  std::size_t at = 0;
  while (at <= qs.size()) {
    const std::size_t end = std::min(qs.find('&', at), qs.size());
    const std::string pair = qs.substr(at, end - at);
    keys.push_back(pair.substr(0, pair.find('=')));
    at = end + 1;
  }
  return keys;
}

std::string valueOf(const std::string& qs, const std::string& key) {
  const std::size_t at = qs.find(key + "=");
  if (at == std::string::npos) return "<absent>";
  const std::size_t from = at + key.size() + 1;
  return qs.substr(from, qs.find('&', from) - from);
}

Parsers::Decoded<AnyE2ERatchetParamsUri> linkDecode(std::string_view text) {
  return Str::strDecode<AnyE2ERatchetParamsUri>(text);
}

TEST(LinkText, PairsInOrderAndReadBack) {
  const auto& f = fx();
  struct Case {
    std::string name;
    E2ERatchetParamsUri<Algorithm::X448> p;
    std::vector<std::string> keys;
    std::string v;
    RatchetKEMState state;
  };
  const std::vector<Case> cases = {
      {"proposed", f.uri<Algorithm::X448>(2, 3, f.proposed()), {"v", "x3dh", "kem_key"}, "2-3", SRKSProposed},
      {"accepted", f.uri<Algorithm::X448>(2, 3, f.accepted()), {"v", "x3dh", "kem_ct", "kem_key"}, "2-3", SRKSAccepted},
      {"no KEM", f.uri<Algorithm::X448>(2, 3, std::nullopt), {"v", "x3dh"}, "2-3", SRKSProposed},
      {"3-3", f.uri<Algorithm::X448>(3, 3, f.proposed()), {"v", "x3dh", "kem_key"}, "3", SRKSProposed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Str::strEncode(c.p);
    EXPECT_EQ(pairKeys(text), c.keys);
    EXPECT_EQ(valueOf(text, "v"), c.v);
    EXPECT_EQ(valueOf(text, "x3dh"), Str::strEncode(c.p.e2eDHKey1) + "," + Str::strEncode(c.p.e2eDHKey2));
    EXPECT_EQ(valueOf(text, "kem_key"), c.p.e2eKEM ? Str::strEncode(f.kp.first) : "<absent>");
    EXPECT_EQ(valueOf(text, "kem_ct"), c.state == SRKSAccepted ? Str::strEncode(f.enc.first) : "<absent>");

    auto any = linkDecode(text);
    ASSERT_TRUE(any) << any.error().text;
    EXPECT_EQ(any->algorithm(), Algorithm::X448);
    EXPECT_EQ(any->state, c.state);
    EXPECT_EQ(std::get<1>(any->params), c.p);
    auto typed = Str::strDecode<AE2ERatchetParamsUri<Algorithm::X448>>(text);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->params, c.p);
  }
}

TEST(LinkText, RangeWithoutKEMVersionCarriesNoKEM) {
  const auto& f = fx();
  const auto p = f.uri<Algorithm::X448>(2, 2, f.accepted());
  const std::string text = Str::strEncode(p);
  EXPECT_EQ(pairKeys(text), (std::vector<std::string>{"v", "x3dh"}));
  EXPECT_EQ(valueOf(text, "v"), "2");
  // Even KEM pairs present in the text are not looked at below version 3.
  auto back = linkDecode(text + "&kem_key=!!!&kem_ct=" + Str::strEncode(f.enc.first));
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_FALSE(std::get<1>(back->params).e2eKEM);
}

TEST(LinkText, ReadingRules) {
  const auto& f = fx();
  const std::string keys = Str::strEncode(f.b1) + "," + Str::strEncode(f.b2);
  const std::string kemKey = Str::strEncode(f.kp.first);
  const std::string kemCt = Str::strEncode(f.enc.first);
  auto kemOf = [](const Parsers::Decoded<AnyE2ERatchetParamsUri>& r) -> std::string {
    if (!r) return "failed: " + r.error().text;
    const auto& kem = std::visit([](const auto& p) { return p.e2eKEM; }, r->params);
    if (!kem) return "none";
    return kemState(*kem) == SRKSAccepted ? "accepted" : "proposed";
  };
  struct Case {
    std::string name;
    std::string text;
    std::string kem;
  };
  const std::vector<Case> cases = {
      {"any order", "x3dh=" + keys + "&kem_key=" + kemKey + "&v=2-3", "proposed"},
      {"semicolons and a leading ?", "?v=2-3;x3dh=" + keys + ";kem_ct=" + kemCt + ";kem_key=" + kemKey, "accepted"},
      {"kem_ct without kem_key", "v=2-3&x3dh=" + keys + "&kem_ct=" + kemCt, "none"},
      {"empty kem_key", "v=2-3&x3dh=" + keys + "&kem_key=", "none"},
      {"kem_key without =", "v=2-3&x3dh=" + keys + "&kem_key", "none"},
      {"empty kem_ct", "v=2-3&x3dh=" + keys + "&kem_key=" + kemKey + "&kem_ct=", "proposed"},
      {"percent-escaped key name", "v=2-3&x3dh=" + keys + "&kem%5Fkey=" + kemKey, "proposed"},
      {"first v counts", "v=2-3&x3dh=" + keys + "&kem_key=" + kemKey + "&v=2", "proposed"},
      {"later v ignored", "v=2&x3dh=" + keys + "&kem_key=" + kemKey + "&v=2-3", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(kemOf(linkDecode(c.text)), c.kem) << c.name;

  // The parameters end at a space or line feed.
  for (const std::string end : {" rest", "\nrest"}) {
    const std::string text = "v=2-3&x3dh=" + keys + end;
    Enc::Input in = text;
    auto r = Str::strP<AnyE2ERatchetParamsUri>(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(in, end);
  }
}

TEST(LinkText, Failures) {
  const auto& f = fx();
  const std::string keys = Str::strEncode(f.b1) + "," + Str::strEncode(f.b2);
  const std::string k1 = Str::strEncode(f.b1);
  // A base64url text of a 100-byte key: a good token of the wrong size.
  const std::string shortKey = Str::base64urlEncode(std::string(100, 'k'));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x3dh=" + keys, "Failed reading: no qs param v"},
      {"v=2-3", "Failed reading: no qs param x3dh"},
      {"v=3-2&x3dh=" + keys, "Failed reading: Failed reading: invalid version range"},
      {"v=2-3x&x3dh=" + keys, "Failed reading: endOfInput"},
      {"v=2-3&x3dh=" + k1, "Failed reading: bad e2e params"},
      {"v=2-3&x3dh=" + keys + "," + k1, "Failed reading: bad e2e params"},
      {"v=2-3&x3dh=" + Str::strEncode(f.a1) + "," + k1, "Failed reading: bad e2e params: different key algorithms"},
      {"v=2-3&x3dh=" + keys + "&kem_key=" + Str::strEncode(f.kp.first) + "*", "Failed reading: endOfInput"},
      {"v=2-3&x3dh=" + keys + "&kem_key=" + shortKey, "Failed reading: endOfInput"},
      {"v=2-3&x3dh=" + keys + "&kem_key=" + Str::strEncode(f.kp.first) + "&kem_ct=" + shortKey,
       "Failed reading: endOfInput"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(failure(linkDecode(text)), want) << text.substr(0, 60);

  const std::string x448 = "v=2-3&x3dh=" + keys;
  EXPECT_EQ(failure(Str::strDecode<AE2ERatchetParamsUri<Algorithm::X25519>>(x448)), "Failed reading: bad algorithm");
}

TEST(LinkText, DiagnosticTexts) {
  const auto& f = fx();
  const auto none = f.uri<Algorithm::X448>(2, 3, std::nullopt);
  const std::string k1 = f.b1.showsPrec(11);
  const std::string k2 = f.b2.showsPrec(11);
  EXPECT_EQ(none.showsPrec(),
            "E2ERatchetParamsUri (VRange {minVersion = Version 2, maxVersion = Version 3}) " + k1 + " " + k2 + " Nothing");
  EXPECT_EQ(none.showsPrec(11), "(" + none.showsPrec() + ")");

  const auto accepted = f.uri<Algorithm::X448>(2, 3, f.accepted());
  const std::string kem = "RKParamsAccepted " + f.enc.first.showsPrec(11) + " " + f.kp.first.showsPrec(11);
  EXPECT_EQ(showsPrec(f.accepted()), kem);
  EXPECT_EQ(showsPrec(f.proposed(), 11), "(RKParamsProposed " + f.kp.first.showsPrec(11) + ")");
  const std::string text = accepted.showsPrec();
  const std::string just = " (Just (" + kem + "))";
  ASSERT_GT(text.size(), just.size());
  EXPECT_EQ(text.substr(text.size() - just.size()), just);
}

// --- initial post-quantum option ---------------------------------------------------

TEST(InitialKeysText, TokensAndReading) {
  const std::vector<std::pair<InitialKeys, std::string>> cases = {
      {IKUsePQ{}, "pq=invitation"}, {IKPQOn, "pq=enable"}, {IKPQOff, "pq=disable"}};
  for (const auto& [v, text] : cases) {
    EXPECT_EQ(Str::strEncode(v), text);
    auto back = Str::strDecode<InitialKeys>(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, v);
  }
  // The literal does not look past itself, but a whole-input decode does.
  std::string text = "pq=invitationXY";
  Enc::Input in = text;
  auto r = Str::strP<InitialKeys>(in);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, InitialKeys(IKUsePQ{}));
  EXPECT_EQ(in, "XY");
  EXPECT_FALSE(Str::strDecode<InitialKeys>(text));
  EXPECT_FALSE(Str::strDecode<InitialKeys>("pq=maybe"));
}

// --- post-quantum switches -----------------------------------------------------------

TEST(PQSwitches, TokenReading) {
  struct Case {
    std::string input;
    std::optional<bool> on;  // nothing: fails with "Failed reading: bad PQEncryption"
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"pq=enable", true, ""},
      {"pq=disable", false, ""},
      {"pq=enable more", true, " more"},
      {"pq=disable x", false, " x"},
      {"pq=enablex", std::nullopt, ""},
      {"pq=enable\n", std::nullopt, ""},
      {"pq=invitation", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Enc::Input in = c.input;
    auto r = Str::strP<PQSupport>(in);
    if (!c.on) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), "Failed reading: bad PQEncryption");
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->supportPQ, *c.on);
    EXPECT_EQ(in, c.rest);
  }
  EXPECT_EQ(Str::strEncode(PQSupport{true}), "pq=enable");
  EXPECT_EQ(Str::strEncode(PQEncryption{false}), "pq=disable");
}

TEST(PQSwitches, JSONColumnAndDiagnosticForms) {
  EXPECT_EQ(PQSupport::parseJSON(kit::json::Value(true))->supportPQ, true);
  EXPECT_EQ(PQEncryption::parseJSON(kit::json::Value(false))->enablePQ, false);
  EXPECT_TRUE(PQEncryption{true}.toJSON().as_bool());
  EXPECT_EQ(PQSupport::parseJSON(kit::json::Value("true")).error().text,
            "parsing PQSupport failed, expected Bool, but encountered String");
  EXPECT_EQ(PQEncryption::parseJSON(kit::json::Value(1)).error().text,
            "parsing PQEncryption failed, expected Bool, but encountered Number");

  EXPECT_EQ(PQSupport{true}.toField(), DB::SQLData(std::int64_t{1}));
  EXPECT_EQ(PQEncryption{false}.toField(), DB::SQLData(std::int64_t{0}));
  EXPECT_EQ(PQSupport::fromField(DB::SQLData(std::int64_t{1}))->supportPQ, true);
  EXPECT_EQ(PQEncryption::fromField(DB::SQLData(std::int64_t{0}))->enablePQ, false);
  auto two = PQEncryption::fromField(DB::SQLData(std::int64_t{2}));
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().errMessage, "bool must be 0 or 1, got 2");
  auto text = PQSupport::fromField(DB::SQLData(std::string("1")));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().errMessage, "expecting an SQLInteger column type");
  EXPECT_EQ(text.error().errSQLType, "TEXT");

  EXPECT_EQ(PQEncryption{true}.showsPrec(), "PQEncryption {enablePQ = True}");
  EXPECT_EQ(PQEncryption{true}.showsPrec(11), "(PQEncryption {enablePQ = True})");
  EXPECT_EQ(PQSupport{false}.showsPrec(), "PQSupport {supportPQ = False}");
}

// --- version range ---------------------------------------------------------------------

TEST(VersionRangeForms, TextAndBinary) {
  EXPECT_EQ(Str::strEncode(VersionRange::of(2, 3)), "2-3");
  EXPECT_EQ(Str::strEncode(VersionRange::of(3, 3)), "3");
  EXPECT_EQ(hex(bin(VersionRange::of(2, 3))), "00020003");
  EXPECT_EQ(*Str::strDecode<VersionRange>("4"), VersionRange::of(4, 4));
  EXPECT_EQ(*Str::strDecode<VersionRange>("1-65535"), VersionRange::of(1, 65535));
  EXPECT_EQ(failure(Str::strDecode<VersionRange>("3-2")), "Failed reading: invalid version range");
  EXPECT_EQ(failure(Enc::qmpDecode<VersionRange>(std::string("\x00\x03\x00\x02", 4))), "Failed reading: invalid version range");
  EXPECT_FALSE(VersionRange::make(3, 2));
  EXPECT_EQ(VersionRange::of(2, 3).showsPrec(11), "(VRange {minVersion = Version 2, maxVersion = Version 3})");
}

}  // namespace
