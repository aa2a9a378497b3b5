// Ratchet set-up parameters and KEM parameters: the records two agents
// exchange to set up a connection's double ratchet, their binary forms (in
// agent messages and ratchet headers), their column forms (the agent keeps
// the KEM parameters in BLOB columns until the key agreement is done), the
// link text form, and the connection's initial post-quantum option.
//
// Typing: the DH algorithm of a record's keys is a template parameter
// (X25519 or X448); the KEM state (proposed or accepted) is carried at run
// time. A parser given an expected state or algorithm checks it and fails
// with the texts below; "A" records carry the state found, "Any" records the
// state and the algorithm found.
//
// Binary forms (integers big-endian):
// - RKEMParams / ARKEMParams: "P", public key | "A", ciphertext, public key
//   (1161 / 2202 bytes); the KEM values each with a 2-byte length;
// - PrivRKEMParams / APrivRKEMParams: "P", public key, secret key |
//   "A", ciphertext, shared key (1-byte length), public key, secret key
//   (2926 / 4000 bytes);
// - E2ERatchetParams: version (2 bytes), two DH keys (a length byte and the
//   DER form each), then, only from version 3 on, "0" or "1" and the KEM
//   parameters;
// - E2ERatchetParamsUri: version range (4 bytes), two DH keys, then always
//   "0" or "1" and the KEM parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "Quillnet/Messaging/Crypto/KEM/Types.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Ratchet/PQ.h"
#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "Quillnet/Messaging/Parsers.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

using KEM::KEMCiphertext;
using KEM::KEMKeyPair;
using KEM::KEMPublicKey;
using KEM::KEMSecretKey;
using KEM::KEMSharedKey;
using Parsers::Input;
using Parsers::Result;

// ---- versions --------------------------------------------------------------------

// A protocol version. Binary form: 2 bytes big-endian, any value.
using Version = std::uint16_t;

// "Version 3".
std::string showVersion(Version v);

// The first ratchet version whose headers and links carry KEM parameters.
inline constexpr Version pqRatchetE2EEncryptVersion = 3;

// A minimum and a maximum version, minimum <= maximum.
// Binary form: minimum then maximum, 2 bytes each; text form: "2-3", or "3"
// when both are equal. Both readers fail with "Failed reading: invalid
// version range" when the minimum is above the maximum.
class VersionRange {
 public:
  // Nothing when min > max.
  static std::optional<VersionRange> make(Version min, Version max);
  // For ranges fixed in the program; throws std::invalid_argument when min > max.
  static VersionRange of(Version min, Version max);

  Version minVersion() const noexcept { return min_; }
  Version maxVersion() const noexcept { return max_; }

  // "VRange {minVersion = Version 2, maxVersion = Version 3}", in
  // parentheses from precedence 11.
  std::string showsPrec(int prec = 0) const;

  friend bool operator==(const VersionRange&, const VersionRange&) = default;

 private:
  VersionRange(Version min, Version max) noexcept : min_(min), max_(max) {}
  Version min_;
  Version max_;
};

// ---- KEM parameters --------------------------------------------------------------

enum class RatchetKEMState : std::uint8_t { RKSProposed, RKSAccepted };
// The run-time token of a KEM state.
using SRatchetKEMState = RatchetKEMState;
inline constexpr SRatchetKEMState SRKSProposed = RatchetKEMState::RKSProposed;
inline constexpr SRatchetKEMState SRKSAccepted = RatchetKEMState::RKSAccepted;

// The sender proposes a KEM: its public key.
struct RKParamsProposed {
  KEMPublicKey k;
  friend bool operator==(const RKParamsProposed&, const RKParamsProposed&) = default;
};
// The sender accepts the peer's proposal: a ciphertext to the peer's key, and
// its own new public key.
struct RKParamsAccepted {
  KEMCiphertext ct;
  KEMPublicKey k;
  friend bool operator==(const RKParamsAccepted&, const RKParamsAccepted&) = default;
};
// Public KEM parameters; the case is the state.
using RKEMParams = std::variant<RKParamsProposed, RKParamsAccepted>;

RatchetKEMState kemState(const RKEMParams& p) noexcept;
// "RKParamsProposed (KEMPublicKey \"...\")" or
// "RKParamsAccepted (KEMCiphertext \"...\") (KEMPublicKey \"...\")", in
// parentheses from precedence 11.
std::string showsPrec(const RKEMParams& p, int prec = 0);

// Public KEM parameters with their state token (the binary form is that of
// RKEMParams: the tag byte carries the state).
struct ARKEMParams {
  RKEMParams params;

  RatchetKEMState state() const noexcept { return kemState(params); }

  // BLOB of the binary form (column pq_pub_kem).
  DB::SQLData toField() const;
  // A BLOB holding exactly one binary form.
  static DB::FieldResult<ARKEMParams> fromField(const DB::SQLData& f);

  friend bool operator==(const ARKEMParams&, const ARKEMParams&) = default;
};
inline ARKEMParams ARKP(RKEMParams p) { return ARKEMParams{std::move(p)}; }

// The sender's own KEM key pair, kept while its proposal is pending.
struct PrivateRKParamsProposed {
  KEMKeyPair kp;  // public key, secret key
  friend bool operator==(const PrivateRKParamsProposed&, const PrivateRKParamsProposed&) = default;
};
// What the sender made when it accepted: the ciphertext it sent, the shared
// key inside it, and its own new key pair.
struct PrivateRKParamsAccepted {
  KEMCiphertext ct;
  KEMSharedKey ss;
  KEMKeyPair kp;
  friend bool operator==(const PrivateRKParamsAccepted&, const PrivateRKParamsAccepted&) = default;
};
// Private KEM parameters; the case is the state.
using PrivRKEMParams = std::variant<PrivateRKParamsProposed, PrivateRKParamsAccepted>;

RatchetKEMState kemState(const PrivRKEMParams& p) noexcept;

// BLOB of the binary form (column pq_priv_kem).
DB::SQLData toField(const PrivRKEMParams& p);
// A BLOB holding exactly one binary form of the expected state; otherwise
// "couldn't parse field: Failed reading: bad ratchet KEM state".
DB::FieldResult<PrivRKEMParams> privRKEMParamsFromField(RatchetKEMState expected, const DB::SQLData& f);

// Private KEM parameters with their state token.
struct APrivRKEMParams {
  PrivRKEMParams params;
  RatchetKEMState state() const noexcept { return kemState(params); }
  friend bool operator==(const APrivRKEMParams&, const APrivRKEMParams&) = default;
};
inline APrivRKEMParams APRKP(PrivRKEMParams p) { return APrivRKEMParams{std::move(p)}; }

// The private parameters of the expected state; the other state fails with
// "Failed reading: bad ratchet KEM state".
Result<PrivRKEMParams> privRKEMParamsP(RatchetKEMState expected, Input& in);

// ---- set-up parameters -------------------------------------------------------------

template <Algorithm A>
concept RatchetDhAlgorithm = A == Algorithm::X25519 || A == Algorithm::X448;

// The ratchet set-up parameters one side sends in an agent message. KEM
// parameters are written only from version 3 on.
template <Algorithm A>
struct E2ERatchetParams {
  static_assert(RatchetDhAlgorithm<A>, "ratchet keys are X25519 or X448");
  Version e2eVersion;
  PublicKey<A> e2eDHKey1;
  PublicKey<A> e2eDHKey2;
  std::optional<RKEMParams> e2eKEM;

  // The state of the KEM parameters; proposed when there are none.
  RatchetKEMState state() const noexcept { return e2eKEM ? kemState(*e2eKEM) : RatchetKEMState::RKSProposed; }

  friend bool operator==(const E2ERatchetParams&, const E2ERatchetParams&) = default;
};

// The set-up parameters of a connection link: a version range in place of
// the version; KEM parameters are always written.
template <Algorithm A>
struct E2ERatchetParamsUri {
  static_assert(RatchetDhAlgorithm<A>, "ratchet keys are X25519 or X448");
  VersionRange e2eVersionRange;
  PublicKey<A> e2eDHKey1;
  PublicKey<A> e2eDHKey2;
  std::optional<RKEMParams> e2eKEM;

  RatchetKEMState state() const noexcept { return e2eKEM ? kemState(*e2eKEM) : RatchetKEMState::RKSProposed; }

  // "E2ERatchetParamsUri (VRange {...}) (PublicKeyX448 ...) (PublicKeyX448 ...)
  // Nothing" (or "(Just (RKParamsProposed ...))"), in parentheses from
  // precedence 11.
  std::string showsPrec(int prec = 0) const;

  friend bool operator==(const E2ERatchetParamsUri&, const E2ERatchetParamsUri&) = default;
};

// Parameters of a fixed algorithm with the KEM state found.
template <Algorithm A>
struct AE2ERatchetParams {
  RatchetKEMState state;
  E2ERatchetParams<A> params;
  friend bool operator==(const AE2ERatchetParams&, const AE2ERatchetParams&) = default;
};
template <Algorithm A>
struct AE2ERatchetParamsUri {
  RatchetKEMState state;
  E2ERatchetParamsUri<A> params;
  friend bool operator==(const AE2ERatchetParamsUri&, const AE2ERatchetParamsUri&) = default;
};

// Parameters with the KEM state and the DH algorithm found.
struct AnyE2ERatchetParams {
  RatchetKEMState state;
  std::variant<E2ERatchetParams<Algorithm::X25519>, E2ERatchetParams<Algorithm::X448>> params;
  Algorithm algorithm() const noexcept { return params.index() == 0 ? Algorithm::X25519 : Algorithm::X448; }
  friend bool operator==(const AnyE2ERatchetParams&, const AnyE2ERatchetParams&) = default;
};
struct AnyE2ERatchetParamsUri {
  RatchetKEMState state;
  std::variant<E2ERatchetParamsUri<Algorithm::X25519>, E2ERatchetParamsUri<Algorithm::X448>> params;
  Algorithm algorithm() const noexcept { return params.index() == 0 ? Algorithm::X25519 : Algorithm::X448; }
  friend bool operator==(const AnyE2ERatchetParamsUri&, const AnyE2ERatchetParamsUri&) = default;
};

// Binary parsers with expectations (those without any are Codec::parse):
// - ae2eRatchetParamsP<A>: keys of another algorithm fail with
//   "Failed reading: bad algorithm";
// - e2eRatchetParamsP<A>: also KEM parameters of another state fail with
//   "Failed reading: bad ratchet KEM state"; a record without KEM
//   parameters is accepted for either state.
template <Algorithm A>
Result<AE2ERatchetParams<A>> ae2eRatchetParamsP(Input& in);
template <Algorithm A>
Result<E2ERatchetParams<A>> e2eRatchetParamsP(RatchetKEMState expected, Input& in);
template <Algorithm A>
Result<AE2ERatchetParamsUri<A>> ae2eRatchetParamsUriP(Input& in);
template <Algorithm A>
Result<E2ERatchetParamsUri<A>> e2eRatchetParamsUriP(RatchetKEMState expected, Input& in);

// ---- initial post-quantum option ---------------------------------------------------

// The post-quantum option a connection is created or joined with.
struct IKUsePQ {
  friend bool operator==(IKUsePQ, IKUsePQ) = default;
};
struct IKLinkPQ {
  PQSupport support;
  friend bool operator==(const IKLinkPQ&, const IKLinkPQ&) = default;
};
using InitialKeys = std::variant<IKUsePQ, IKLinkPQ>;
inline const InitialKeys IKPQOn = IKLinkPQ{PQSupport{true}};
inline const InitialKeys IKPQOff = IKLinkPQ{PQSupport{false}};

}  // namespace Quillnet::Messaging::Crypto::Ratchet

namespace Quillnet::Messaging::Encoding {

template <>
struct Codec<Crypto::Ratchet::VersionRange> {
  static void encode(const Crypto::Ratchet::VersionRange& v, Writer& w);
  static Result<Crypto::Ratchet::VersionRange> parse(Input& in);
};

// RKEMParams has no parser of its own: it is read as an ARKEMParams.
template <>
struct Codec<Crypto::Ratchet::RKEMParams> {
  static void encode(const Crypto::Ratchet::RKEMParams& v, Writer& w);
};
// A tag other than "P" or "A" fails with "Failed reading: bad ratchet KEM params".
template <>
struct Codec<Crypto::Ratchet::ARKEMParams> {
  static void encode(const Crypto::Ratchet::ARKEMParams& v, Writer& w) {
    Codec<Crypto::Ratchet::RKEMParams>::encode(v.params, w);
  }
  static Result<Crypto::Ratchet::ARKEMParams> parse(Input& in);
};

// Read with privRKEMParamsP (an expected state) or as an APrivRKEMParams.
template <>
struct Codec<Crypto::Ratchet::PrivRKEMParams> {
  static void encode(const Crypto::Ratchet::PrivRKEMParams& v, Writer& w);
};
// A tag other than "P" or "A" fails with "Failed reading: bad APrivRKEMParams".
template <>
struct Codec<Crypto::Ratchet::APrivRKEMParams> {
  static void encode(const Crypto::Ratchet::APrivRKEMParams& v, Writer& w) {
    Codec<Crypto::Ratchet::PrivRKEMParams>::encode(v.params, w);
  }
  static Result<Crypto::Ratchet::APrivRKEMParams> parse(Input& in);
};

// Read with e2eRatchetParamsP (an expected state) or its wrappers.
template <Crypto::Algorithm A>
struct Codec<Crypto::Ratchet::E2ERatchetParams<A>> {
  static void encode(const Crypto::Ratchet::E2ERatchetParams<A>& v, Writer& w);
};
template <Crypto::Algorithm A>
struct Codec<Crypto::Ratchet::AE2ERatchetParams<A>> {
  static void encode(const Crypto::Ratchet::AE2ERatchetParams<A>& v, Writer& w) {
    Codec<Crypto::Ratchet::E2ERatchetParams<A>>::encode(v.params, w);
  }
  static Result<Crypto::Ratchet::AE2ERatchetParams<A>> parse(Input& in) {
    return Crypto::Ratchet::ae2eRatchetParamsP<A>(in);
  }
};
// Keys of two algorithms fail with "Failed reading: bad e2e params:
// different key algorithms"; a KEM tag other than "0"/"1" with
// "Failed reading: invalid Maybe tag".
template <>
struct Codec<Crypto::Ratchet::AnyE2ERatchetParams> {
  static void encode(const Crypto::Ratchet::AnyE2ERatchetParams& v, Writer& w);
  static Result<Crypto::Ratchet::AnyE2ERatchetParams> parse(Input& in);
};

template <Crypto::Algorithm A>
struct Codec<Crypto::Ratchet::E2ERatchetParamsUri<A>> {
  static void encode(const Crypto::Ratchet::E2ERatchetParamsUri<A>& v, Writer& w);
};
template <Crypto::Algorithm A>
struct Codec<Crypto::Ratchet::AE2ERatchetParamsUri<A>> {
  static void encode(const Crypto::Ratchet::AE2ERatchetParamsUri<A>& v, Writer& w) {
    Codec<Crypto::Ratchet::E2ERatchetParamsUri<A>>::encode(v.params, w);
  }
  static Result<Crypto::Ratchet::AE2ERatchetParamsUri<A>> parse(Input& in) {
    return Crypto::Ratchet::ae2eRatchetParamsUriP<A>(in);
  }
};
template <>
struct Codec<Crypto::Ratchet::AnyE2ERatchetParamsUri> {
  static void encode(const Crypto::Ratchet::AnyE2ERatchetParamsUri& v, Writer& w);
  static Result<Crypto::Ratchet::AnyE2ERatchetParamsUri> parse(Input& in);
};

}  // namespace Quillnet::Messaging::Encoding

namespace Quillnet::Messaging::Encoding::String {

template <>
struct StrCodec<Crypto::Ratchet::VersionRange> {
  static std::string encode(const Crypto::Ratchet::VersionRange& v);
  static Result<Crypto::Ratchet::VersionRange> parse(Input& in);
};

// "pq=invitation", "pq=enable" or "pq=disable". The reader tries the
// post-quantum switch token first and then the literal "pq=invitation"
// (which does not look at what follows it).
template <>
struct StrCodec<Crypto::Ratchet::InitialKeys> {
  static std::string encode(const Crypto::Ratchet::InitialKeys& v);
  static Result<Crypto::Ratchet::InitialKeys> parse(Input& in);
};

// The link query string: "v=2-3&x3dh=<key1>,<key2>" then, for links of
// maximum version 3 or more with KEM parameters, "&kem_ct=..." (accepted
// only) and "&kem_key=...". Values are not percent-escaped.
template <Crypto::Algorithm A>
struct StrCodec<Crypto::Ratchet::E2ERatchetParamsUri<A>> {
  static std::string encode(const Crypto::Ratchet::E2ERatchetParamsUri<A>& v);
};
// Reads the query string up to the first space or line feed; pairs in any
// order, the first of a repeated key counts. Failures: "Failed reading: no
// qs param v" (or x3dh), "Failed reading: " + the value parser's text,
// "Failed reading: bad e2e params" (not two keys), "Failed reading: bad e2e
// params: different key algorithms", "Failed reading: endOfInput" (a
// kem_key or kem_ct value that does not read whole).
template <>
struct StrCodec<Crypto::Ratchet::AnyE2ERatchetParamsUri> {
  static std::string encode(const Crypto::Ratchet::AnyE2ERatchetParamsUri& v);
  static Result<Crypto::Ratchet::AnyE2ERatchetParamsUri> parse(Input& in);
};
// The same, then keys of another algorithm fail with "Failed reading: bad algorithm".
template <Crypto::Algorithm A>
struct StrCodec<Crypto::Ratchet::AE2ERatchetParamsUri<A>> {
  static std::string encode(const Crypto::Ratchet::AE2ERatchetParamsUri<A>& v) {
    return StrCodec<Crypto::Ratchet::E2ERatchetParamsUri<A>>::encode(v.params);
  }
  static Result<Crypto::Ratchet::AE2ERatchetParamsUri<A>> parse(Input& in);
};

}  // namespace Quillnet::Messaging::Encoding::String
