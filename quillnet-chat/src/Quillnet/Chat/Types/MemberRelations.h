// The member relations vector of a group member: one byte for every member
// of the same group, addressed by that member's index in the group
// (`group_members.index_in_group`). Byte j of member M's vector says how M
// (the subject) and the member with index j (the referenced member) stand
// towards each other:
//
//   bits 0-2  relation code 0-4 (5, 6 and 7 read as MRNew)
//   bit  3    direction: 0 the subject was introduced, 1 the referenced member was
//   bits 4-7  not interpreted; 0 in every byte created here, kept by every write
//
// A vector is a plain byte string with no header; an empty one records
// nothing. An entry beyond the end (or at a negative index) reads like a 0
// byte. All operations are pure: they return a new vector and never touch the
// one they are given.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Quillnet::Chat::Types::MemberRelations {

// Ordered: setRelationConnected only ever moves an entry forward.
enum class MemberRelation : std::uint8_t {
  MRNew = 0,                  // nothing recorded; also an absent entry
  MRIntroduced = 1,           // one was introduced to the other, no connection yet
  MRSubjectConnected = 2,     // connection recorded on the subject's side only
  MRReferencedConnected = 3,  // connection recorded on the referenced member's side only
  MRConnected = 4,            // connection recorded on both sides
};

enum class IntroductionDirection : std::uint8_t {
  IDSubjectIntroduced = 0,     // the subject was introduced to the referenced member; also an absent entry
  IDReferencedIntroduced = 1,  // the referenced member was introduced to the subject
};

// The vector's bytes.
using RelationsVector = std::string;
using Relation = std::pair<IntroductionDirection, MemberRelation>;

std::uint8_t toRelationInt(MemberRelation relation) noexcept;
std::uint8_t toIntroDirInt(IntroductionDirection direction) noexcept;

// Decoding of stored codes: relation codes other than 0-4 are MRNew,
// direction codes other than 1 are IDSubjectIntroduced.
MemberRelation relationFromCode(std::uint8_t code) noexcept;
IntroductionDirection introDirFromCode(std::uint8_t code) noexcept;

// The entry at `index`; (IDSubjectIntroduced, MRNew) outside the vector.
Relation getRelation_(std::int64_t index, const RelationsVector& vector) noexcept;

// Applies `update(value, oldByte) -> newByte` to the entries in list order and
// returns the result. An empty list returns `vector` itself. Otherwise the
// vector is first grown with 0 bytes to cover the largest index, then each
// entry with a non-negative index rewrites its byte (later entries see what
// earlier ones wrote); negative indexes are skipped without looking at their
// values.
template <class V, class Update>
RelationsVector setRelations_(Update&& update, const std::vector<std::pair<std::int64_t, V>>& entries,
                              RelationsVector vector) {
  if (entries.empty()) return vector;
  std::int64_t largest = entries.front().first;
  for (const auto& entry : entries) largest = entry.first > largest ? entry.first : largest;
  if (largest >= 0 && static_cast<std::uint64_t>(largest) >= vector.size()) {
    vector.resize(static_cast<std::size_t>(largest) + 1, '\0');
  }
  for (const auto& [index, value] : entries) {
    if (index < 0) continue;
    char& byte = vector[static_cast<std::size_t>(index)];
    byte = static_cast<char>(update(value, static_cast<std::uint8_t>(byte)));
  }
  return vector;
}

// Relation only: the direction bit and bits 4-7 stay.
RelationsVector setRelations(const std::vector<std::pair<std::int64_t, MemberRelation>>& entries,
                             RelationsVector vector);
RelationsVector setRelation(std::int64_t index, MemberRelation relation, RelationsVector vector);

// Direction and relation: bits 4-7 stay.
RelationsVector setNewRelations(const std::vector<std::pair<std::int64_t, Relation>>& entries,
                                RelationsVector vector);
RelationsVector setNewRelation(std::int64_t index, IntroductionDirection direction, MemberRelation relation,
                               RelationsVector vector);

// Records that one side reported its connection (`reported` is
// MRSubjectConnected or MRReferencedConnected; anything else changes
// nothing): both sides together make MRConnected, and an entry never moves
// back in the order of MemberRelation. The direction bit is kept.
RelationsVector setRelationConnected(std::int64_t index, MemberRelation reported, RelationsVector vector);

// The indexes, ascending, of the existing entries holding `relation`
// (directions ignored).
std::vector<std::int64_t> getRelationsIndexes(MemberRelation relation, const RelationsVector& vector);

}  // namespace Quillnet::Chat::Types::MemberRelations
