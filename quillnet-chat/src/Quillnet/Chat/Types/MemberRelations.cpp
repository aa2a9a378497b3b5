#include "Quillnet/Chat/Types/MemberRelations.h"

namespace Quillnet::Chat::Types::MemberRelations {

namespace {

constexpr std::uint8_t kRelationBits = 0x07;
constexpr std::uint8_t kDirectionBit = 0x08;
constexpr std::uint8_t kUninterpretedBits = 0xF0;

std::uint8_t relationOnly(MemberRelation relation, std::uint8_t old) noexcept {
  return static_cast<std::uint8_t>((old & (kUninterpretedBits | kDirectionBit)) | toRelationInt(relation));
}

std::uint8_t fullRelation(const Relation& relation, std::uint8_t old) noexcept {
  return static_cast<std::uint8_t>((old & kUninterpretedBits) | (toIntroDirInt(relation.first) << 3) |
                                   toRelationInt(relation.second));
}

}  // namespace

std::uint8_t toRelationInt(MemberRelation relation) noexcept { return static_cast<std::uint8_t>(relation); }

std::uint8_t toIntroDirInt(IntroductionDirection direction) noexcept { return static_cast<std::uint8_t>(direction); }

MemberRelation relationFromCode(std::uint8_t code) noexcept {
  return code <= toRelationInt(MemberRelation::MRConnected) ? static_cast<MemberRelation>(code)
                                                            : MemberRelation::MRNew;
}

IntroductionDirection introDirFromCode(std::uint8_t code) noexcept {
  return code == 1 ? IntroductionDirection::IDReferencedIntroduced : IntroductionDirection::IDSubjectIntroduced;
}

Relation getRelation_(std::int64_t index, const RelationsVector& vector) noexcept {
  if (index < 0 || static_cast<std::uint64_t>(index) >= vector.size()) {
    return {IntroductionDirection::IDSubjectIntroduced, MemberRelation::MRNew};
  }
  const auto byte = static_cast<std::uint8_t>(vector[static_cast<std::size_t>(index)]);
  return {introDirFromCode((byte & kDirectionBit) >> 3), relationFromCode(byte & kRelationBits)};
}

RelationsVector setRelations(const std::vector<std::pair<std::int64_t, MemberRelation>>& entries,
                             RelationsVector vector) {
  return setRelations_(relationOnly, entries, std::move(vector));
}

RelationsVector setRelation(std::int64_t index, MemberRelation relation, RelationsVector vector) {
  return setRelations({{index, relation}}, std::move(vector));
}

RelationsVector setNewRelations(const std::vector<std::pair<std::int64_t, Relation>>& entries,
                                RelationsVector vector) {
  return setRelations_(fullRelation, entries, std::move(vector));
}

RelationsVector setNewRelation(std::int64_t index, IntroductionDirection direction, MemberRelation relation,
                               RelationsVector vector) {
  return setNewRelations({{index, {direction, relation}}}, std::move(vector));
}

RelationsVector setRelationConnected(std::int64_t index, MemberRelation reported, RelationsVector vector) {
  using enum MemberRelation;
  if (reported != MRSubjectConnected && reported != MRReferencedConnected) return vector;
  if (index < 0) return vector;
  const MemberRelation current = getRelation_(index, vector).second;
  MemberRelation target;
  if ((current == MRSubjectConnected && reported == MRReferencedConnected) ||
      (current == MRReferencedConnected && reported == MRSubjectConnected)) {
    target = MRConnected;
  } else if (toRelationInt(current) < toRelationInt(reported)) {
    target = reported;
  } else {
    return vector;
  }
  return setRelation(index, target, std::move(vector));
}

std::vector<std::int64_t> getRelationsIndexes(MemberRelation relation, const RelationsVector& vector) {
  std::vector<std::int64_t> indexes;
  for (std::size_t i = 0; i < vector.size(); ++i) {
    if (relationFromCode(static_cast<std::uint8_t>(vector[i]) & kRelationBits) == relation) {
      indexes.push_back(static_cast<std::int64_t>(i));
    }
  }
  return indexes;
}

}  // namespace Quillnet::Chat::Types::MemberRelations
