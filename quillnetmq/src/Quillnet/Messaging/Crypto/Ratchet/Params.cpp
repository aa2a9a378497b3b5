#include "Quillnet/Messaging/Crypto/Ratchet/Params.h"

#include <stdexcept>
#include <type_traits>
#include <vector>

#include "Quillnet/Messaging/Crypto/KeyForms.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

namespace {

std::string atPrec(int prec, std::string s) { return prec >= 11 ? "(" + s + ")" : s; }

constexpr std::uint8_t kTagProposed = 'P';
constexpr std::uint8_t kTagAccepted = 'A';

constexpr std::string_view kBadKEMState = "bad ratchet KEM state";
constexpr std::string_view kDifferentAlgorithms = "bad e2e params: different key algorithms";

// Runs a binary parser over a whole BLOB for a column reader.
template <class T, class P>
kit::Expected<T, std::string> wholeBlob(P&& p, std::string_view bytes) {
  auto r = Parsers::parseAll(std::forward<P>(p), bytes);
  if (!r) return std::move(r).error().text;
  return std::move(r).value();
}

}  // namespace

// ---- versions --------------------------------------------------------------------

std::string showVersion(Version v) { return "Version " + std::to_string(v); }

std::optional<VersionRange> VersionRange::make(Version min, Version max) {
  if (min > max) return std::nullopt;
  return VersionRange(min, max);
}

VersionRange VersionRange::of(Version min, Version max) {
  auto r = make(min, max);
  if (!r) throw std::invalid_argument("VersionRange: minimum above maximum");
  return *r;
}

std::string VersionRange::showsPrec(int prec) const {
  return atPrec(prec, "VRange {minVersion = " + showVersion(min_) + ", maxVersion = " + showVersion(max_) + "}");
}

// ---- KEM parameters --------------------------------------------------------------

RatchetKEMState kemState(const RKEMParams& p) noexcept {
  return std::holds_alternative<RKParamsProposed>(p) ? RatchetKEMState::RKSProposed : RatchetKEMState::RKSAccepted;
}

RatchetKEMState kemState(const PrivRKEMParams& p) noexcept {
  return std::holds_alternative<PrivateRKParamsProposed>(p) ? RatchetKEMState::RKSProposed
                                                            : RatchetKEMState::RKSAccepted;
}

std::string showsPrec(const RKEMParams& p, int prec) {
  if (const auto* proposed = std::get_if<RKParamsProposed>(&p))
    return atPrec(prec, "RKParamsProposed " + proposed->k.showsPrec(11));
  const auto& accepted = std::get<RKParamsAccepted>(p);
  return atPrec(prec, "RKParamsAccepted " + accepted.ct.showsPrec(11) + " " + accepted.k.showsPrec(11));
}

DB::SQLData ARKEMParams::toField() const { return DB::SQLBlob{Encoding::qmpEncode(*this).value()}; }

DB::FieldResult<ARKEMParams> ARKEMParams::fromField(const DB::SQLData& f) {
  return DB::blobFieldDecoder<ARKEMParams>(
      "ARKEMParams", [](std::string_view b) { return wholeBlob<ARKEMParams>(&Encoding::qmpP<ARKEMParams>, b); }, f);
}

DB::SQLData toField(const PrivRKEMParams& p) { return DB::SQLBlob{Encoding::qmpEncode(p).value()}; }

Result<PrivRKEMParams> privRKEMParamsP(RatchetKEMState expected, Input& in) {
  QN_TRY(a, Encoding::qmpP<APrivRKEMParams>(in));
  if (a.state() != expected) return Parsers::failReading(kBadKEMState);
  return std::move(a.params);
}

DB::FieldResult<PrivRKEMParams> privRKEMParamsFromField(RatchetKEMState expected, const DB::SQLData& f) {
  return DB::blobFieldDecoder<PrivRKEMParams>(
      "PrivRKEMParams",
      [expected](std::string_view b) {
        return wholeBlob<PrivRKEMParams>([expected](Input& in) { return privRKEMParamsP(expected, in); }, b);
      },
      f);
}

// ---- set-up parameters -------------------------------------------------------------

namespace {

// The two DH keys of a record, checked to share one algorithm.
struct DhKeyPairRead {
  APublicDhKey k1;
  APublicDhKey k2;
};

Result<DhKeyPairRead> dhKeysP(Input& in) {
  QN_TRY(k1, Encoding::qmpP<APublicDhKey>(in));
  QN_TRY(k2, Encoding::qmpP<APublicDhKey>(in));
  if (k1.algorithm() != k2.algorithm()) return Parsers::failReading(kDifferentAlgorithms);
  return DhKeyPairRead{std::move(k1), std::move(k2)};
}

std::optional<RKEMParams> paramsOf(std::optional<ARKEMParams> a) {
  if (!a) return std::nullopt;
  return std::move(a->params);
}

// A record of the keys' algorithm, in the variant of the "Any" wrapper.
template <template <Algorithm> class Rec, class Head>
std::variant<Rec<Algorithm::X25519>, Rec<Algorithm::X448>> withKeys(Head head, const DhKeyPairRead& keys,
                                                                     std::optional<RKEMParams> kem) {
  if (const auto* k1 = keys.k1.get<Algorithm::X25519>())
    return Rec<Algorithm::X25519>{head, *k1, *keys.k2.get<Algorithm::X25519>(), std::move(kem)};
  return Rec<Algorithm::X448>{head, *keys.k1.get<Algorithm::X448>(), *keys.k2.get<Algorithm::X448>(), std::move(kem)};
}

// The record of algorithm A out of an "Any" result, or "bad algorithm".
template <Algorithm A, class Rec, class AnyVariant>
Result<Rec> pickAlgorithm(AnyVariant&& params) {
  if (auto* p = std::get_if<Rec>(&params)) return std::move(*p);
  return Parsers::failReading(kBadAlgorithm);
}

// The expected state check shared by both record kinds: a record without KEM
// parameters is accepted for either state.
template <class Rec>
Result<Rec> checkState(RatchetKEMState expected, Rec rec) {
  if (rec.e2eKEM && kemState(*rec.e2eKEM) != expected) return Parsers::failReading(kBadKEMState);
  return rec;
}

}  // namespace

template <Algorithm A>
Result<AE2ERatchetParams<A>> ae2eRatchetParamsP(Input& in) {
  QN_TRY(any, Encoding::qmpP<AnyE2ERatchetParams>(in));
  QN_TRY(rec, (pickAlgorithm<A, E2ERatchetParams<A>>(std::move(any.params))));
  return AE2ERatchetParams<A>{any.state, std::move(rec)};
}

template <Algorithm A>
Result<E2ERatchetParams<A>> e2eRatchetParamsP(RatchetKEMState expected, Input& in) {
  QN_TRY(a, ae2eRatchetParamsP<A>(in));
  return checkState(expected, std::move(a.params));
}

template <Algorithm A>
Result<AE2ERatchetParamsUri<A>> ae2eRatchetParamsUriP(Input& in) {
  QN_TRY(any, Encoding::qmpP<AnyE2ERatchetParamsUri>(in));
  QN_TRY(rec, (pickAlgorithm<A, E2ERatchetParamsUri<A>>(std::move(any.params))));
  return AE2ERatchetParamsUri<A>{any.state, std::move(rec)};
}

template <Algorithm A>
Result<E2ERatchetParamsUri<A>> e2eRatchetParamsUriP(RatchetKEMState expected, Input& in) {
  QN_TRY(a, ae2eRatchetParamsUriP<A>(in));
  return checkState(expected, std::move(a.params));
}

template <Algorithm A>
std::string E2ERatchetParamsUri<A>::showsPrec(int prec) const {
  std::string kem = e2eKEM ? "(Just " + Ratchet::showsPrec(*e2eKEM, 11) + ")" : "Nothing";
  return atPrec(prec, "E2ERatchetParamsUri " + e2eVersionRange.showsPrec(11) + " " + e2eDHKey1.showsPrec(11) + " " +
                          e2eDHKey2.showsPrec(11) + " " + kem);
}

template Result<AE2ERatchetParams<Algorithm::X25519>> ae2eRatchetParamsP(Input&);
template Result<AE2ERatchetParams<Algorithm::X448>> ae2eRatchetParamsP(Input&);
template Result<E2ERatchetParams<Algorithm::X25519>> e2eRatchetParamsP(RatchetKEMState, Input&);
template Result<E2ERatchetParams<Algorithm::X448>> e2eRatchetParamsP(RatchetKEMState, Input&);
template Result<AE2ERatchetParamsUri<Algorithm::X25519>> ae2eRatchetParamsUriP(Input&);
template Result<AE2ERatchetParamsUri<Algorithm::X448>> ae2eRatchetParamsUriP(Input&);
template Result<E2ERatchetParamsUri<Algorithm::X25519>> e2eRatchetParamsUriP(RatchetKEMState, Input&);
template Result<E2ERatchetParamsUri<Algorithm::X448>> e2eRatchetParamsUriP(RatchetKEMState, Input&);
template struct E2ERatchetParamsUri<Algorithm::X25519>;
template struct E2ERatchetParamsUri<Algorithm::X448>;

// ---- link query strings -------------------------------------------------------------

namespace {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "+" reads as a space; "%XY" as the byte XY; a "%" without two hex digits stays.
std::string urlDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The query string up to the first space or line feed, split into pairs in
// order: a leading "?" skipped, pairs separated by "&" or ";" (empty ones
// dropped), key and value split at the first "=".
QueryParams queryStringP(Input& in) {
  std::string_view qs = Parsers::takeTill(in, [](std::uint8_t b) { return b == ' ' || b == '\n'; });
  if (!qs.empty() && qs.front() == '?') qs.remove_prefix(1);
  QueryParams out;
  while (!qs.empty()) {
    const std::size_t end = qs.find_first_of("&;");
    const std::string_view pair = qs.substr(0, end);
    qs = end == std::string_view::npos ? std::string_view() : qs.substr(end + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) out.emplace_back(urlDecode(pair), std::string());
    else out.emplace_back(urlDecode(pair.substr(0, eq)), urlDecode(pair.substr(eq + 1)));
  }
  return out;
}

const std::string* queryParamStr(std::string_view key, const QueryParams& qs) {
  for (const auto& [k, v] : qs)
    if (k == key) return &v;
  return nullptr;
}

// A required parameter whose whole value reads with p.
template <class P>
Result<Parsers::ParsedT<P>> queryParamParser(P p, std::string_view key, const QueryParams& qs) {
  const std::string* v = queryParamStr(key, qs);
  if (!v) return Parsers::failReading("no qs param " + std::string(key));
  auto r = Parsers::parseAll(p, *v);
  if (!r) return Parsers::failReading(r.error().text);
  return std::move(r).value();
}

// An optional parameter of a type with a text form: absent, or empty and
// not a value, gives nothing; a value that does not read whole fails with
// "Failed reading: endOfInput".
template <class T>
Result<std::optional<T>> queryParam_(std::string_view key, const QueryParams& qs) {
  const std::string* v = queryParamStr(key, qs);
  if (!v) return std::optional<T>{};
  auto r = Parsers::parseAll(&Encoding::String::StrCodec<std::optional<T>>::parse, *v);
  if (!r) return Parsers::failReading(r.error().text);
  return std::move(r).value();
}

}  // namespace

}  // namespace Quillnet::Messaging::Crypto::Ratchet

namespace Quillnet::Messaging::Encoding {

using namespace Crypto::Ratchet;  // NOLINT: the records of this file
using Crypto::Algorithm;
using Crypto::APublicDhKey;

void Codec<VersionRange>::encode(const VersionRange& v, Writer& w) {
  qmpWrite(w, v.minVersion(), v.maxVersion());
}

Result<VersionRange> Codec<VersionRange>::parse(Input& in) {
  QN_TRY(min, qmpP<Version>(in));
  QN_TRY(max, qmpP<Version>(in));
  auto r = VersionRange::make(min, max);
  if (!r) return Parsers::failReading("invalid version range");
  return *r;
}

void Codec<RKEMParams>::encode(const RKEMParams& v, Writer& w) {
  if (const auto* p = std::get_if<RKParamsProposed>(&v)) {
    w.byte(kTagProposed);
    qmpWrite(w, p->k);
    return;
  }
  const auto& a = std::get<RKParamsAccepted>(v);
  w.byte(kTagAccepted);
  qmpWrite(w, a.ct, a.k);
}

Result<ARKEMParams> Codec<ARKEMParams>::parse(Input& in) {
  QN_TRY(tag, Parsers::anyWord8(in));
  if (tag == kTagProposed) {
    QN_TRY(k, qmpP<KEMPublicKey>(in));
    return ARKP(RKParamsProposed{std::move(k)});
  }
  if (tag == kTagAccepted) {
    QN_TRY(ct, qmpP<KEMCiphertext>(in));
    QN_TRY(k, qmpP<KEMPublicKey>(in));
    return ARKP(RKParamsAccepted{std::move(ct), std::move(k)});
  }
  return Parsers::failReading("bad ratchet KEM params");
}

void Codec<PrivRKEMParams>::encode(const PrivRKEMParams& v, Writer& w) {
  if (const auto* p = std::get_if<PrivateRKParamsProposed>(&v)) {
    w.byte(kTagProposed);
    qmpWrite(w, p->kp.first, p->kp.second);
    return;
  }
  const auto& a = std::get<PrivateRKParamsAccepted>(v);
  w.byte(kTagAccepted);
  qmpWrite(w, a.ct, a.ss, a.kp.first, a.kp.second);
}

Result<APrivRKEMParams> Codec<APrivRKEMParams>::parse(Input& in) {
  QN_TRY(tag, Parsers::anyWord8(in));
  if (tag == kTagProposed) {
    QN_TRY(pk, qmpP<KEMPublicKey>(in));
    QN_TRY(sk, qmpP<KEMSecretKey>(in));
    return APRKP(PrivateRKParamsProposed{{std::move(pk), std::move(sk)}});
  }
  if (tag == kTagAccepted) {
    QN_TRY(ct, qmpP<KEMCiphertext>(in));
    QN_TRY(ss, qmpP<KEMSharedKey>(in));
    QN_TRY(pk, qmpP<KEMPublicKey>(in));
    QN_TRY(sk, qmpP<KEMSecretKey>(in));
    return APRKP(PrivateRKParamsAccepted{std::move(ct), std::move(ss), {std::move(pk), std::move(sk)}});
  }
  return Parsers::failReading("bad APrivRKEMParams");
}

template <Algorithm A>
void Codec<E2ERatchetParams<A>>::encode(const E2ERatchetParams<A>& v, Writer& w) {
  qmpWrite(w, v.e2eVersion, v.e2eDHKey1, v.e2eDHKey2);
  // Below the KEM version nothing follows the keys, whatever the record holds.
  if (v.e2eVersion >= pqRatchetE2EEncryptVersion) qmpWrite(w, v.e2eKEM);
}

template <Algorithm A>
void Codec<E2ERatchetParamsUri<A>>::encode(const E2ERatchetParamsUri<A>& v, Writer& w) {
  qmpWrite(w, v.e2eVersionRange, v.e2eDHKey1, v.e2eDHKey2, v.e2eKEM);
}

template struct Codec<E2ERatchetParams<Algorithm::X25519>>;
template struct Codec<E2ERatchetParams<Algorithm::X448>>;
template struct Codec<E2ERatchetParamsUri<Algorithm::X25519>>;
template struct Codec<E2ERatchetParamsUri<Algorithm::X448>>;

void Codec<AnyE2ERatchetParams>::encode(const AnyE2ERatchetParams& v, Writer& w) {
  std::visit([&w](const auto& p) { qmpWrite(w, p); }, v.params);
}

Result<AnyE2ERatchetParams> Codec<AnyE2ERatchetParams>::parse(Input& in) {
  QN_TRY(version, qmpP<Version>(in));
  QN_TRY(keys, dhKeysP(in));
  std::optional<ARKEMParams> kem;
  if (version >= pqRatchetE2EEncryptVersion) {
    QN_TRY(k, qmpP<std::optional<ARKEMParams>>(in));
    kem = std::move(k);
  }
  const RatchetKEMState state = kem ? kem->state() : RatchetKEMState::RKSProposed;
  return AnyE2ERatchetParams{state, withKeys<E2ERatchetParams>(version, keys, paramsOf(std::move(kem)))};
}

void Codec<AnyE2ERatchetParamsUri>::encode(const AnyE2ERatchetParamsUri& v, Writer& w) {
  std::visit([&w](const auto& p) { qmpWrite(w, p); }, v.params);
}

Result<AnyE2ERatchetParamsUri> Codec<AnyE2ERatchetParamsUri>::parse(Input& in) {
  QN_TRY(range, qmpP<VersionRange>(in));
  QN_TRY(keys, dhKeysP(in));
  QN_TRY(kem, qmpP<std::optional<ARKEMParams>>(in));
  const RatchetKEMState state = kem ? kem->state() : RatchetKEMState::RKSProposed;
  return AnyE2ERatchetParamsUri{state, withKeys<E2ERatchetParamsUri>(range, keys, paramsOf(std::move(kem)))};
}

}  // namespace Quillnet::Messaging::Encoding

namespace Quillnet::Messaging::Encoding::String {

using namespace Crypto::Ratchet;  // NOLINT: the records of this file
using Crypto::Algorithm;
using Crypto::APublicDhKey;

std::string StrCodec<VersionRange>::encode(const VersionRange& v) {
  if (v.minVersion() == v.maxVersion()) return strEncode(v.minVersion());
  return strEncode(v.minVersion()) + "-" + strEncode(v.maxVersion());
}

Result<VersionRange> StrCodec<VersionRange>::parse(Input& in) {
  QN_TRY(min, strP<Version>(in));
  Version max = min;
  if (!in.empty() && in.front() == '-') {
    Input rest = in.substr(1);
    if (auto second = strP<Version>(rest)) {
      max = *second;
      in = rest;
    }
  }
  auto r = VersionRange::make(min, max);
  if (!r) return Parsers::failReading("invalid version range");
  return *r;
}

std::string StrCodec<InitialKeys>::encode(const InitialKeys& v) {
  if (const auto* link = std::get_if<IKLinkPQ>(&v)) return strEncode(link->support);
  return "pq=invitation";
}

Result<InitialKeys> StrCodec<InitialKeys>::parse(Input& in) {
  auto linkPQ = [](Input& i) -> Result<InitialKeys> {
    QN_TRY(s, strP<PQSupport>(i));
    return InitialKeys(IKLinkPQ{s});
  };
  auto usePQ = [](Input& i) -> Result<InitialKeys> {
    QN_TRY(lit, Parsers::string(i, "pq=invitation"));
    (void)lit;
    return InitialKeys(IKUsePQ{});
  };
  return Parsers::alt(linkPQ, usePQ)(in);
}

template <Algorithm A>
std::string StrCodec<E2ERatchetParamsUri<A>>::encode(const E2ERatchetParamsUri<A>& v) {
  std::string out = "v=" + strEncode(v.e2eVersionRange) + "&x3dh=" + strEncode(v.e2eDHKey1) + "," +
                    strEncode(v.e2eDHKey2);
  if (v.e2eKEM && v.e2eVersionRange.maxVersion() >= pqRatchetE2EEncryptVersion) {
    if (const auto* a = std::get_if<RKParamsAccepted>(&*v.e2eKEM)) {
      out += "&kem_ct=" + strEncode(a->ct);
      out += "&kem_key=" + strEncode(a->k);
    } else {
      out += "&kem_key=" + strEncode(std::get<RKParamsProposed>(*v.e2eKEM).k);
    }
  }
  return out;
}

template struct StrCodec<E2ERatchetParamsUri<Algorithm::X25519>>;
template struct StrCodec<E2ERatchetParamsUri<Algorithm::X448>>;

std::string StrCodec<AnyE2ERatchetParamsUri>::encode(const AnyE2ERatchetParamsUri& v) {
  return std::visit([](const auto& p) { return strEncode(p); }, v.params);
}

Result<AnyE2ERatchetParamsUri> StrCodec<AnyE2ERatchetParamsUri>::parse(Input& in) {
  const QueryParams qs = queryStringP(in);
  QN_TRY(range, queryParamParser(&strP<VersionRange>, "v", qs));
  QN_TRY(keyList, queryParamParser(&strP<NonEmpty<APublicDhKey>>, "x3dh", qs));
  if (keyList.size() != 2) return Parsers::failReading("bad e2e params");
  const DhKeyPairRead keys{keyList.items()[0], keyList.items()[1]};
  if (keys.k1.algorithm() != keys.k2.algorithm()) return Parsers::failReading(kDifferentAlgorithms);
  std::optional<RKEMParams> kem;
  if (range.maxVersion() >= pqRatchetE2EEncryptVersion) {
    QN_TRY(k, queryParam_<KEMPublicKey>("kem_key", qs));
    if (k) {
      QN_TRY(ct, queryParam_<KEMCiphertext>("kem_ct", qs));
      if (ct) kem = RKParamsAccepted{std::move(*ct), std::move(*k)};
      else kem = RKParamsProposed{std::move(*k)};
    }
  }
  const RatchetKEMState state = kem ? kemState(*kem) : RatchetKEMState::RKSProposed;
  return AnyE2ERatchetParamsUri{state, withKeys<E2ERatchetParamsUri>(range, keys, std::move(kem))};
}

template <Algorithm A>
Result<AE2ERatchetParamsUri<A>> StrCodec<AE2ERatchetParamsUri<A>>::parse(Input& in) {
  QN_TRY(any, strP<AnyE2ERatchetParamsUri>(in));
  QN_TRY(rec, (pickAlgorithm<A, E2ERatchetParamsUri<A>>(std::move(any.params))));
  return AE2ERatchetParamsUri<A>{any.state, std::move(rec)};
}

template struct StrCodec<AE2ERatchetParamsUri<Algorithm::X25519>>;
template struct StrCodec<AE2ERatchetParamsUri<Algorithm::X448>>;

}  // namespace Quillnet::Messaging::Encoding::String
