#include "Quillnet/Messaging/Crypto/Ratchet/PQ.h"

#include <string>
#include <variant>

namespace Quillnet::Messaging::Crypto::Ratchet {

namespace {

std::string showSwitch(std::string_view type, std::string_view field, bool on, int prec) {
  std::string s = std::string(type) + " {" + std::string(field) + " = " + (on ? "True" : "False") + "}";
  return prec >= 11 ? "(" + s + ")" : s;
}

Decoded<bool> boolJSON(std::string_view type, const kit::json::Value& v) {
  if (v.is_bool()) return v.as_bool();
  return Parsers::DecodeError("parsing " + std::string(type) + " failed, expected Bool, but encountered " +
                              std::string(Encoding::String::jsonKindName(v)));
}

DB::FieldResult<bool> boolField(std::string_view type, const DB::SQLData& f) {
  const auto* i = std::get_if<std::int64_t>(&f);
  if (!i) return DB::ConversionFailed(std::string(DB::sqlTypeName(f)), std::string(type), "expecting an SQLInteger column type");
  if (*i == 0) return false;
  if (*i == 1) return true;
  return DB::ConversionFailed("INTEGER", std::string(type), "bool must be 0 or 1, got " + std::to_string(*i));
}

}  // namespace

std::string PQSupport::showsPrec(int prec) const { return showSwitch("PQSupport", "supportPQ", supportPQ, prec); }

Decoded<PQSupport> PQSupport::parseJSON(const kit::json::Value& v) {
  auto b = boolJSON("PQSupport", v);
  if (!b) return std::move(b).error();
  return PQSupport{*b};
}

DB::FieldResult<PQSupport> PQSupport::fromField(const DB::SQLData& f) {
  auto b = boolField("PQSupport", f);
  if (!b) return std::move(b).error();
  return PQSupport{*b};
}

std::string PQEncryption::showsPrec(int prec) const { return showSwitch("PQEncryption", "enablePQ", enablePQ, prec); }

Decoded<PQEncryption> PQEncryption::parseJSON(const kit::json::Value& v) {
  auto b = boolJSON("PQEncryption", v);
  if (!b) return std::move(b).error();
  return PQEncryption{*b};
}

DB::FieldResult<PQEncryption> PQEncryption::fromField(const DB::SQLData& f) {
  auto b = boolField("PQEncryption", f);
  if (!b) return std::move(b).error();
  return PQEncryption{*b};
}

}  // namespace Quillnet::Messaging::Crypto::Ratchet

namespace Quillnet::Messaging::Encoding::String {

Result<Crypto::Ratchet::PQSupport> StrCodec<Crypto::Ratchet::PQSupport>::parse(Input& in) {
  // The token runs to the first space; a line feed or any other byte
  // belongs to it and makes it unknown.
  const std::string_view token = Parsers::takeTill(in, [](std::uint8_t b) { return b == ' '; });
  if (token == "pq=enable") return Crypto::Ratchet::PQSupport{true};
  if (token == "pq=disable") return Crypto::Ratchet::PQSupport{false};
  return Parsers::failReading("bad PQEncryption");
}

}  // namespace Quillnet::Messaging::Encoding::String
