#include "Quillnet/Chat/Store/SQLite/Migrations/M20251117_member_relations_vector.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "kit/utf8.h"

namespace Quillnet::Chat::Store::SQLite::Migrations::M20251117_member_relations_vector {

namespace {

using MemberRelations::IntroductionDirection;
using MemberRelations::MemberRelation;
using MemberRelations::RelationsVector;

sqlite3_value* argAt(Args args, std::size_t i) noexcept { return i < args.size() ? args[i] : nullptr; }

// SQLite's integer conversion of the argument; 0 when missing or NULL.
std::int64_t intArg(Args args, std::size_t i) noexcept {
  sqlite3_value* v = argAt(args, i);
  return v == nullptr ? 0 : sqlite3_value_int64(v);
}

std::uint8_t lowByte(std::int64_t value) noexcept { return static_cast<std::uint8_t>(value & 0xFF); }

// The argument's bytes as a blob; empty when missing or NULL.
RelationsVector blobArg(Args args, std::size_t i) {
  sqlite3_value* v = argAt(args, i);
  if (v == nullptr) return {};
  const void* data = sqlite3_value_blob(v);  // before sqlite3_value_bytes, as SQLite requires
  const int size = sqlite3_value_bytes(v);
  if (data == nullptr || size <= 0) return {};
  return RelationsVector(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The argument's bytes as text; empty when missing or NULL.
std::string textArg(Args args, std::size_t i) {
  sqlite3_value* v = argAt(args, i);
  if (v == nullptr) return {};
  const unsigned char* data = sqlite3_value_text(v);
  const int size = sqlite3_value_bytes(v);
  if (data == nullptr || size <= 0) return {};
  return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Fails unless `text` is well-formed UTF-8, naming the first bad byte.
void requireUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const kit::utf8::Decoded d = kit::utf8::decode(text, pos);
    if (d.code_point == kit::utf8::kInvalid) {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto byte = static_cast<std::uint8_t>(text[pos]);
      std::string message = "Cannot decode byte '\\x";
      message += kHex[byte >> 4];
      message += kHex[byte & 0x0F];
      message += "' at position " + std::to_string(pos) + ": invalid UTF-8 in introduction status";
      throw std::runtime_error(message);
    }
    pos += d.length;
  }
}

// A blob result that SQLite copies; zero bytes still make an empty blob, not NULL.
void resultBlob(sqlite3_context* ctx, const RelationsVector& bytes) {
  sqlite3_result_blob64(ctx, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

// Whether a vector reaching `index` would be longer than SQLite's blob limit;
// such a result could not be returned, so it is refused before it is built.
bool tooBig(sqlite3_context* ctx, std::int64_t index) noexcept {
  const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
  return index >= limit;
}

MemberRelation relationOfStatus(std::string_view status, IntroductionDirection direction) noexcept {
  const bool subjectIntroduced = direction == IntroductionDirection::IDSubjectIntroduced;
  if (status == "re-con") {
    return subjectIntroduced ? MemberRelation::MRSubjectConnected : MemberRelation::MRReferencedConnected;
  }
  if (status == "to-con") {
    return subjectIntroduced ? MemberRelation::MRReferencedConnected : MemberRelation::MRSubjectConnected;
  }
  if (status == "con") return MemberRelation::MRConnected;
  return MemberRelation::MRIntroduced;
}

}  // namespace

void sqliteSetMemberVectorNewRelation(sqlite3_context* ctx, Args args) {
  RelationsVector vector = blobArg(args, 0);
  const std::int64_t index = intArg(args, 1);
  if (index < 0) {
    resultBlob(ctx, vector);
    return;
  }
  if (tooBig(ctx, index)) {
    sqlite3_result_error_toobig(ctx);
    return;
  }
  const IntroductionDirection direction = MemberRelations::introDirFromCode(lowByte(intArg(args, 2)));
  const MemberRelation relation = MemberRelations::relationFromCode(lowByte(intArg(args, 3)));
  resultBlob(ctx, MemberRelations::setNewRelation(index, direction, relation, std::move(vector)));
}

MemberRelationsAcc emptyMemberRelations() { return {}; }

MemberRelationsAcc sqliteMemberRelationsStep(sqlite3_context* /*ctx*/, Args args, MemberRelationsAcc acc) {
  const std::int64_t index = intArg(args, 0);
  const IntroductionDirection direction = MemberRelations::introDirFromCode(lowByte(intArg(args, 1)));
  const std::string status = textArg(args, 2);
  requireUtf8(status);
  acc.emplace_back(index, MemberRelations::Relation{direction, relationOfStatus(status, direction)});
  return acc;
}

void sqliteMemberRelationsFinal(sqlite3_context* ctx, MemberRelationsAcc acc) {
  // The rows were kept oldest first; applying them newest first lets the row
  // fed first write last, so it decides an index that several rows share.
  std::reverse(acc.begin(), acc.end());
  std::int64_t largest = -1;
  for (const auto& entry : acc) largest = std::max(largest, entry.first);
  if (tooBig(ctx, largest)) {
    sqlite3_result_error_toobig(ctx);
    return;
  }
  resultBlob(ctx, MemberRelations::setNewRelations(acc, RelationsVector()));
}

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20251117_member_relations_vector

namespace {

namespace M = Quillnet::Chat::Store::SQLite::Migrations::M20251117_member_relations_vector;
namespace Util = Quillnet::Messaging::Agent::Store::SQLite::Util;

constexpr Util::ScalarCallback kSetNewRelation = Util::mkSQLiteFunc<&M::sqliteSetMemberVectorNewRelation>();
constexpr Util::StepCallback kRelationsStep =
    Util::mkSQLiteAggStep<M::MemberRelationsAcc, &M::emptyMemberRelations, &M::sqliteMemberRelationsStep>();
constexpr Util::FinalCallback kRelationsFinal =
    Util::mkSQLiteAggFinal<M::MemberRelationsAcc, &M::emptyMemberRelations, &M::sqliteMemberRelationsFinal>();

}  // namespace

extern "C" {

void quillnet_set_member_vector_new_relation(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
  kSetNewRelation(ctx, argc, argv);
}

void quillnet_member_relations_step(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
  kRelationsStep(ctx, argc, argv);
}

void quillnet_member_relations_final(sqlite3_context* ctx) noexcept { kRelationsFinal(ctx); }

}  // extern "C"
