// The two post-quantum switches of a connection: whether it supports the
// post-quantum key encapsulation (PQSupport) and whether it is switched on
// (PQEncryption), with their text, JSON and column forms.
//
// - text: "pq=enable" (on) or "pq=disable" (off); the reader takes the run
//   of bytes up to the first space (line feeds belong to the run) and
//   accepts exactly one of the two tokens, else "Failed reading: bad
//   PQEncryption";
// - JSON: a bare boolean;
// - column: INTEGER 1 or 0.
#pragma once

#include <string>

#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "Quillnet/Messaging/Parsers.h"
#include "kit/json/value.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

using Parsers::Decoded;
namespace DB = Agent::Store::SQLite::DB;

// The connection supports post-quantum encryption.
struct PQSupport {
  bool supportPQ = false;

  // "PQSupport {supportPQ = True}", in parentheses from precedence 11.
  std::string showsPrec(int prec = 0) const;

  kit::json::Value toJSON() const { return kit::json::Value(supportPQ); }
  // A JSON boolean; anything else fails with a type mismatch naming "Bool".
  static Decoded<PQSupport> parseJSON(const kit::json::Value& v);

  DB::SQLData toField() const { return DB::SQLData(std::int64_t{supportPQ ? 1 : 0}); }
  // INTEGER 0 or 1; "expecting an SQLInteger column type" for another column,
  // "bool must be 0 or 1, got N" for another integer.
  static DB::FieldResult<PQSupport> fromField(const DB::SQLData& f);

  friend bool operator==(const PQSupport&, const PQSupport&) = default;
};

// Post-quantum encryption is switched on.
struct PQEncryption {
  bool enablePQ = false;

  // "PQEncryption {enablePQ = True}", in parentheses from precedence 11.
  std::string showsPrec(int prec = 0) const;

  kit::json::Value toJSON() const { return kit::json::Value(enablePQ); }
  static Decoded<PQEncryption> parseJSON(const kit::json::Value& v);

  DB::SQLData toField() const { return DB::SQLData(std::int64_t{enablePQ ? 1 : 0}); }
  static DB::FieldResult<PQEncryption> fromField(const DB::SQLData& f);

  friend bool operator==(const PQEncryption&, const PQEncryption&) = default;
};

}  // namespace Quillnet::Messaging::Crypto::Ratchet

namespace Quillnet::Messaging::Encoding::String {

template <>
struct StrCodec<Crypto::Ratchet::PQSupport> {
  static std::string encode(const Crypto::Ratchet::PQSupport& v) { return v.supportPQ ? "pq=enable" : "pq=disable"; }
  static Result<Crypto::Ratchet::PQSupport> parse(Input& in);
};

// Written like PQSupport; read as a PQSupport where a reader is needed.
template <>
struct StrCodec<Crypto::Ratchet::PQEncryption> {
  static std::string encode(const Crypto::Ratchet::PQEncryption& v) { return v.enablePQ ? "pq=enable" : "pq=disable"; }
};

}  // namespace Quillnet::Messaging::Encoding::String
