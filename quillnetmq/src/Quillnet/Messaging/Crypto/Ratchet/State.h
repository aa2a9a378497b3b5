// The double-ratchet state of one connection (`Ratchet`) and its stored
// form: one compact JSON document in the BLOB column `ratchet_state`.
//
// A Ratchet is a value: operations take one and return a new one. It is
// typed by its DH algorithm (X25519 or X448), the algorithm of its own
// private key and of the peer's public key; reading a stored state needs it.
//
// Stored form: members in declaration order, no white space, absent
// optional members left out, the four flags always written, byte strings
// and keys as padded base64url strings, numbers in plain decimal. It holds
// private and shared keys: it is written into the encrypted agent database
// only, and no diagnostic text of the state exists apart from the accepted
// KEM record's, which scrubs its shared key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "Quillnet/Messaging/Crypto/AesGcm.h"
#include "Quillnet/Messaging/Crypto/KEM/Types.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Kdf.h"
#include "Quillnet/Messaging/Crypto/Ratchet/MessageKeys.h"
#include "Quillnet/Messaging/Crypto/Ratchet/PQ.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Params.h"
#include "Quillnet/Messaging/Parsers.h"
#include "kit/json/value.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

// The newest end-to-end encryption version; the range accepted.
inline constexpr Version currentE2EEncryptVersion = 3;
inline const VersionRange supportedE2EEncryptVRange = VersionRange::of(2, 3);

struct RatchetVersions {
  Version current = 0;
  Version maxSupported = 0;
  friend bool operator==(const RatchetVersions&, const RatchetVersions&) = default;
};

// An encapsulation to a KEM public key of the peer: that key, the shared key
// and the ciphertext.
struct RatchetKEMAccepted {
  KEM::KEMPublicKey rcPQRr;
  KEM::KEMSharedKey rcPQRss;
  KEM::KEMCiphertext rcPQRct;

  // "RatchetKEMAccepted {rcPQRr = ..., rcPQRss = KEMSharedKey <scrubbed-bytes>,
  // rcPQRct = ...}", in parentheses from precedence 11.
  std::string showsPrec(int prec = 0) const;

  friend bool operator==(const RatchetKEMAccepted&, const RatchetKEMAccepted&) = default;
};

// This side's KEM state: its own key pair and the accepted encapsulation.
struct RatchetKEM {
  KEM::KEMKeyPair rcPQRs;
  std::optional<RatchetKEMAccepted> rcKEMs;
  friend bool operator==(const RatchetKEM&, const RatchetKEM&) = default;
};

template <Algorithm A>
struct SndRatchet {
  PublicKey<A> rcDHRr;
  RatchetKey rcCKs;
  Key rcHKs;
  friend bool operator==(const SndRatchet&, const SndRatchet&) = default;
};

struct RcvRatchet {
  RatchetKey rcCKr;
  Key rcHKr;
  friend bool operator==(const RcvRatchet&, const RcvRatchet&) = default;
};

template <Algorithm A>
  requires DhAlgorithm<A>
struct Ratchet {
  RatchetVersions rcVersion;
  std::string rcAD;  // associated data, fixed at initialisation
  PrivateKey<A> rcDHRs;
  std::optional<RatchetKEM> rcKEM;
  PQSupport rcSupportKEM;
  PQEncryption rcEnableKEM;
  PQEncryption rcSndKEM;  // the sending chain was derived with a KEM secret
  PQEncryption rcRcvKEM;  // the receiving chain was derived with a KEM secret
  RatchetKey rcRK;
  std::optional<SndRatchet<A>> rcSnd;
  std::optional<RcvRatchet> rcRcv;
  std::uint32_t rcNs = 0;
  std::uint32_t rcNr = 0;
  std::uint32_t rcPN = 0;
  Key rcNHKs;
  Key rcNHKr;

  friend bool operator==(const Ratchet&, const Ratchet&) = default;
};

// --- stored form --------------------------------------------------------------------

// The JSON document, written in one pass.
template <Algorithm A>
std::string toEncoding(const Ratchet<A>& r);

// Reads a document's value for the DH algorithm A. Failures read
// "Error in <path>: <message>", the path from "$".
template <Algorithm A>
Parsers::Decoded<Ratchet<A>> parseRatchetJSON(const kit::json::Value& v);
Parsers::Decoded<RatchetVersions> parseRatchetVersionsJSON(const kit::json::Value& v);

// The column value: a BLOB of toEncoding.
template <Algorithm A>
Agent::Store::SQLite::DB::SQLData toField(const Ratchet<A>& r);
// A BLOB holding one JSON document, read with parseRatchetJSON.
template <Algorithm A>
Agent::Store::SQLite::DB::FieldResult<Ratchet<A>> ratchetFromField(const Agent::Store::SQLite::DB::SQLData& f);

}  // namespace Quillnet::Messaging::Crypto::Ratchet
