#include "Quillnet/Messaging/Crypto/Ratchet/State.h"

#include <charconv>
#include <utility>

#include "Quillnet/Messaging/Crypto/KeyForms.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "kit/json/read.h"
#include "kit/secret.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

namespace Str = Encoding::String;
namespace DB = Agent::Store::SQLite::DB;
using Parsers::Decoded;
using Parsers::DecodeError;

std::string RatchetKEMAccepted::showsPrec(int prec) const {
  std::string s = "RatchetKEMAccepted {rcPQRr = ";
  s += rcPQRr.showsPrec(0);
  s += ", rcPQRss = ";
  s += KEM::kSharedKeyShown;
  s += ", rcPQRct = ";
  s += rcPQRct.showsPrec(0);
  s += "}";
  return prec >= 11 ? "(" + s + ")" : s;
}

// --- writing ------------------------------------------------------------------------

namespace {

void appendNumber(std::string& out, std::uint64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  out.append(buf, end);
}

// A member key with its opening quote-colon, e.g. `,"rcAD":`.
void member(std::string& out, std::string_view key, bool first = false) {
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

// base64url needs no escaping inside a JSON string.
void stringValue(std::string& out, std::string_view text) {
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

void bytesValue(std::string& out, std::string_view bytes) {
  out.push_back('"');
  out.append(Str::base64urlEncode(bytes));
  out.push_back('"');
}

void boolValue(std::string& out, bool b) { out.append(b ? "true" : "false"); }

void writeAccepted(std::string& out, const RatchetKEMAccepted& a) {
  out.push_back('{');
  member(out, "rcPQRr", true);
  stringValue(out, Str::strEncode(a.rcPQRr));
  member(out, "rcPQRss");
  std::string ss = Str::strEncode(a.rcPQRss);
  stringValue(out, ss);
  kit::wipe(ss);
  member(out, "rcPQRct");
  stringValue(out, Str::strEncode(a.rcPQRct));
  out.push_back('}');
}

void writeKEM(std::string& out, const RatchetKEM& k) {
  out.push_back('{');
  member(out, "rcPQRs", true);
  out.push_back('[');
  stringValue(out, Str::strEncode(k.rcPQRs.first));
  out.push_back(',');
  std::string sk = Str::strEncode(k.rcPQRs.second);
  stringValue(out, sk);
  kit::wipe(sk);
  out.push_back(']');
  if (k.rcKEMs) {
    member(out, "rcKEMs");
    writeAccepted(out, *k.rcKEMs);
  }
  out.push_back('}');
}

// The private key as the key forms write it in JSON: base64url of its text form.
template <Algorithm A>
void privateKeyValue(std::string& out, const PrivateKey<A>& k) {
  std::string text = Str::strEncode(k);
  std::string outer = Str::base64urlEncode(text);
  kit::wipe(text);
  stringValue(out, outer);
  kit::wipe(outer);
}

}  // namespace

template <Algorithm A>
std::string toEncoding(const Ratchet<A>& r) {
  std::string out;
  out.reserve(r.rcKEM ? 6400 : 640);
  out.push_back('{');
  member(out, "rcVersion", true);
  out.push_back('[');
  appendNumber(out, r.rcVersion.current);
  out.push_back(',');
  appendNumber(out, r.rcVersion.maxSupported);
  out.push_back(']');
  member(out, "rcAD");
  bytesValue(out, r.rcAD);
  member(out, "rcDHRs");
  privateKeyValue(out, r.rcDHRs);
  if (r.rcKEM) {
    member(out, "rcKEM");
    writeKEM(out, *r.rcKEM);
  }
  member(out, "rcSupportKEM");
  boolValue(out, r.rcSupportKEM.supportPQ);
  member(out, "rcEnableKEM");
  boolValue(out, r.rcEnableKEM.enablePQ);
  member(out, "rcSndKEM");
  boolValue(out, r.rcSndKEM.enablePQ);
  member(out, "rcRcvKEM");
  boolValue(out, r.rcRcvKEM.enablePQ);
  member(out, "rcRK");
  bytesValue(out, r.rcRK.unKey());
  if (r.rcSnd) {
    member(out, "rcSnd");
    out.push_back('{');
    member(out, "rcDHRr", true);
    stringValue(out, Str::strEncode(r.rcSnd->rcDHRr));
    member(out, "rcCKs");
    bytesValue(out, r.rcSnd->rcCKs.unKey());
    member(out, "rcHKs");
    bytesValue(out, r.rcSnd->rcHKs.unKey());
    out.push_back('}');
  }
  if (r.rcRcv) {
    member(out, "rcRcv");
    out.push_back('{');
    member(out, "rcCKr", true);
    bytesValue(out, r.rcRcv->rcCKr.unKey());
    member(out, "rcHKr");
    bytesValue(out, r.rcRcv->rcHKr.unKey());
    out.push_back('}');
  }
  member(out, "rcNs");
  appendNumber(out, r.rcNs);
  member(out, "rcNr");
  appendNumber(out, r.rcNr);
  member(out, "rcPN");
  appendNumber(out, r.rcPN);
  member(out, "rcNHKs");
  bytesValue(out, r.rcNHKs.unKey());
  member(out, "rcNHKr");
  bytesValue(out, r.rcNHKr.unKey());
  out.push_back('}');
  return out;
}

// --- reading ------------------------------------------------------------------------

namespace {

using kit::json::Value;

DecodeError jsonError(const std::string& path, std::string_view message) {
  return DecodeError("Error in " + path + ": " + std::string(message));
}

DecodeError mismatch(const std::string& path, std::string_view type, std::string_view expected, const Value& v) {
  return jsonError(path, "parsing " + std::string(type) + " failed, expected " + std::string(expected) +
                             ", but encountered " + std::string(Str::jsonKindName(v)));
}

// A JSON object being read: members looked up by key, failures with paths.
class Obj {
 public:
  static Decoded<Obj> open(std::string path, std::string_view record, const Value& v) {
    if (!v.is_object()) return mismatch(path, record, "Object", v);
    return Obj(std::move(path), record, v.as_object());
  }

  const Value* find(std::string_view key) const { return kit::json::find(*o_, key); }
  Decoded<const Value*> required(std::string_view key) const {
    const Value* v = find(key);
    if (!v) return jsonError(path_, "parsing " + record_ + " failed, key \"" + std::string(key) + "\" not found");
    return v;
  }
  // Present and not null, or nothing.
  const Value* optional(std::string_view key) const {
    const Value* v = find(key);
    return v && !v->is_null() ? v : nullptr;
  }
  std::string at(std::string_view key) const { return path_ + "." + std::string(key); }

 private:
  Obj(std::string path, std::string_view record, const kit::json::Object& o)
      : path_(std::move(path)), record_(record), o_(&o) {}
  std::string path_;
  std::string record_;
  const kit::json::Object* o_;
};

// A reader's own failure text, placed at the value's path.
template <class T>
Decoded<T> at(const std::string& path, Decoded<T> r) {
  if (!r) return jsonError(path, r.error().text);
  return r;
}

// A whole number in [0, max].
Decoded<std::uint64_t> boundedNumber(const std::string& path, std::string_view type, std::uint64_t max,
                                     const Value& v) {
  if (!v.is_number()) return mismatch(path, type, "Number", v);
  const bool inRange = (v.is_int() && v.as_int() >= 0 && static_cast<std::uint64_t>(v.as_int()) <= max) ||
                       (v.is_uint() && v.as_uint() <= max);
  if (!inRange) {
    std::string text = v.is_int() ? std::to_string(v.as_int())
                       : v.is_uint() ? std::to_string(v.as_uint())
                                     : v.as_number().text;
    return jsonError(path, "parsing " + std::string(type) +
                               " failed, value is either floating or will cause over or underflow " + text);
  }
  return v.is_int() ? static_cast<std::uint64_t>(v.as_int()) : v.as_uint();
}

Decoded<Version> versionAt(const std::string& path, const Value& v) {
  QN_TRY(n, boundedNumber(path, "Version", 0xFFFF, v));
  return static_cast<Version>(n);
}

Decoded<std::uint32_t> word32At(const std::string& path, const Value& v) {
  QN_TRY(n, boundedNumber(path, "Word32", 0xFFFFFFFFu, v));
  return static_cast<std::uint32_t>(n);
}

Decoded<bool> flagAt(const Obj& o, std::string_view key) {
  const Value* v = o.find(key);
  if (!v) return false;
  if (!v->is_bool()) return mismatch(o.at(key), "Bool", "Boolean", *v);
  return v->as_bool();
}

Decoded<Key> keyAt(const Obj& o, std::string_view key) {
  QN_TRY(v, o.required(key));
  return at(o.at(key), keyFromJSON(*v));
}

Decoded<RatchetVersions> versionsAt(const std::string& path, const Value& v) {
  if (v.is_array() && v.as_array().size() == 2) {
    auto cur = versionAt(path + "[0]", v.as_array()[0]);
    auto max = versionAt(path + "[1]", v.as_array()[1]);
    if (cur && max) return RatchetVersions{*cur, *max};
  }
  // The object form, whose failure is the one reported.
  QN_TRY(o, Obj::open(path, "RatchetVersions", v));
  QN_TRY(cv, o.required("current"));
  QN_TRY(cur, versionAt(o.at("current"), *cv));
  QN_TRY(mv, o.required("maxSupported"));
  QN_TRY(max, versionAt(o.at("maxSupported"), *mv));
  return RatchetVersions{cur, max};
}

template <class T>
Decoded<T> kemAt(const Obj& o, std::string_view key) {
  QN_TRY(v, o.required(key));
  return at(o.at(key), T::parseJSON(*v));
}

Decoded<RatchetKEMAccepted> acceptedAt(const std::string& path, const Value& v) {
  QN_TRY(o, Obj::open(path, "RatchetKEMAccepted", v));
  QN_TRY(pk, kemAt<KEM::KEMPublicKey>(o, "rcPQRr"));
  QN_TRY(ss, kemAt<KEM::KEMSharedKey>(o, "rcPQRss"));
  QN_TRY(ct, kemAt<KEM::KEMCiphertext>(o, "rcPQRct"));
  return RatchetKEMAccepted{std::move(pk), std::move(ss), std::move(ct)};
}

Decoded<RatchetKEM> kemStateAt(const std::string& path, const Value& v) {
  QN_TRY(o, Obj::open(path, "RatchetKEM", v));
  QN_TRY(pairV, o.required("rcPQRs"));
  const std::string pairPath = o.at("rcPQRs");
  if (!pairV->is_array()) return mismatch(pairPath, "(KEMPublicKey, KEMSecretKey)", "Array", *pairV);
  const auto& items = pairV->as_array();
  if (items.size() != 2) {
    return jsonError(pairPath, "parsing (KEMPublicKey, KEMSecretKey) failed, expected Array of length 2, but encountered Array of length " +
                                   std::to_string(items.size()));
  }
  QN_TRY(pk, at(pairPath + "[0]", KEM::KEMPublicKey::parseJSON(items[0])));
  QN_TRY(sk, at(pairPath + "[1]", KEM::KEMSecretKey::parseJSON(items[1])));
  std::optional<RatchetKEMAccepted> accepted;
  if (const Value* a = o.optional("rcKEMs")) {
    QN_TRY(acc, acceptedAt(o.at("rcKEMs"), *a));
    accepted = std::move(acc);
  }
  return RatchetKEM{KEM::KEMKeyPair{std::move(pk), std::move(sk)}, std::move(accepted)};
}

template <Algorithm A>
Decoded<SndRatchet<A>> sndAt(const std::string& path, const Value& v) {
  QN_TRY(o, Obj::open(path, "SndRatchet", v));
  QN_TRY(dv, o.required("rcDHRr"));
  QN_TRY(dhr, at(o.at("rcDHRr"), Str::strParseJSON<PublicKey<A>>("PublicKey", *dv)));
  QN_TRY(ck, keyAt(o, "rcCKs"));
  QN_TRY(hk, keyAt(o, "rcHKs"));
  return SndRatchet<A>{std::move(dhr), std::move(ck), std::move(hk)};
}

Decoded<RcvRatchet> rcvAt(const std::string& path, const Value& v) {
  QN_TRY(o, Obj::open(path, "RcvRatchet", v));
  QN_TRY(ck, keyAt(o, "rcCKr"));
  QN_TRY(hk, keyAt(o, "rcHKr"));
  return RcvRatchet{std::move(ck), std::move(hk)};
}

}  // namespace

Decoded<RatchetVersions> parseRatchetVersionsJSON(const Value& v) { return versionsAt("$", v); }

template <Algorithm A>
Decoded<Ratchet<A>> parseRatchetJSON(const Value& v) {
  QN_TRY(o, Obj::open("$", "Ratchet", v));
  QN_TRY(verV, o.required("rcVersion"));
  QN_TRY(versions, versionsAt(o.at("rcVersion"), *verV));
  QN_TRY(adV, o.required("rcAD"));
  QN_TRY(ad, at(o.at("rcAD"), Str::Str::parseJSON(*adV)));
  QN_TRY(dhsV, o.required("rcDHRs"));
  QN_TRY(dhs, at(o.at("rcDHRs"), parseJSON<PrivateKey<A>>(*dhsV)));
  std::optional<RatchetKEM> kem;
  if (const Value* k = o.optional("rcKEM")) {
    QN_TRY(ks, kemStateAt(o.at("rcKEM"), *k));
    kem = std::move(ks);
  }
  QN_TRY(support, flagAt(o, "rcSupportKEM"));
  QN_TRY(enable, flagAt(o, "rcEnableKEM"));
  QN_TRY(sndKEM, flagAt(o, "rcSndKEM"));
  QN_TRY(rcvKEM, flagAt(o, "rcRcvKEM"));
  QN_TRY(rk, keyAt(o, "rcRK"));
  std::optional<SndRatchet<A>> snd;
  if (const Value* s = o.optional("rcSnd")) {
    QN_TRY(sr, sndAt<A>(o.at("rcSnd"), *s));
    snd = std::move(sr);
  }
  std::optional<RcvRatchet> rcv;
  if (const Value* r = o.optional("rcRcv")) {
    QN_TRY(rr, rcvAt(o.at("rcRcv"), *r));
    rcv = std::move(rr);
  }
  QN_TRY(nsV, o.required("rcNs"));
  QN_TRY(ns, word32At(o.at("rcNs"), *nsV));
  QN_TRY(nrV, o.required("rcNr"));
  QN_TRY(nr, word32At(o.at("rcNr"), *nrV));
  QN_TRY(pnV, o.required("rcPN"));
  QN_TRY(pn, word32At(o.at("rcPN"), *pnV));
  QN_TRY(nhks, keyAt(o, "rcNHKs"));
  QN_TRY(nhkr, keyAt(o, "rcNHKr"));
  return Ratchet<A>{versions,
                    std::move(ad.bytes),
                    std::move(dhs),
                    std::move(kem),
                    PQSupport{support},
                    PQEncryption{enable},
                    PQEncryption{sndKEM},
                    PQEncryption{rcvKEM},
                    std::move(rk),
                    std::move(snd),
                    std::move(rcv),
                    ns,
                    nr,
                    pn,
                    std::move(nhks),
                    std::move(nhkr)};
}

template <Algorithm A>
DB::SQLData toField(const Ratchet<A>& r) {
  return DB::SQLBlob{toEncoding(r)};
}

template <Algorithm A>
DB::FieldResult<Ratchet<A>> ratchetFromField(const DB::SQLData& f) {
  return DB::blobFieldDecoder<Ratchet<A>>(
      "Ratchet", [](std::string_view bytes) -> kit::Expected<Ratchet<A>, std::string> {
        auto doc = kit::json::parse(bytes);
        if (!doc) return "Error in $: " + doc.error().text();
        auto r = parseRatchetJSON<A>(*doc);
        if (!r) return std::move(r).error().text;
        return std::move(r).value();
      },
      f);
}

#define QN_RATCHET_STATE(A)                                                                   \
  template std::string toEncoding(const Ratchet<A>&);                                        \
  template Decoded<Ratchet<A>> parseRatchetJSON<A>(const Value&);                             \
  template DB::SQLData toField(const Ratchet<A>&);                                            \
  template DB::FieldResult<Ratchet<A>> ratchetFromField<A>(const DB::SQLData&);
QN_RATCHET_STATE(Algorithm::X25519)
QN_RATCHET_STATE(Algorithm::X448)
#undef QN_RATCHET_STATE

}  // namespace Quillnet::Messaging::Crypto::Ratchet
