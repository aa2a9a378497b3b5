// Ids of records that exist stored (with their row id) or new (no row yet).
//
// The flavour is a compile-time parameter: DBEntityIdOf<DBStored> holds a
// row id, DBEntityIdOf<DBNew> holds nothing, and code that takes only one
// flavour says so in its type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "kit/expected.h"
#include "kit/json/value.h"

namespace Quillnet::Messaging::Agent::Store::Entity {

enum class DBStoredMarker : std::uint8_t { DBStored, DBNew };
inline constexpr DBStoredMarker DBStored = DBStoredMarker::DBStored;
inline constexpr DBStoredMarker DBNew = DBStoredMarker::DBNew;

template <DBStoredMarker S>
struct DBEntityIdOf;

// The row id of a stored entity.
template <>
struct DBEntityIdOf<DBStoredMarker::DBStored> {
  std::int64_t id;
  friend bool operator==(const DBEntityIdOf&, const DBEntityIdOf&) = default;
};
// An entity without a row yet.
template <>
struct DBEntityIdOf<DBStoredMarker::DBNew> {
  friend bool operator==(const DBEntityIdOf&, const DBEntityIdOf&) = default;
};

using DBEntityId = DBEntityIdOf<DBStoredMarker::DBStored>;
using DBNewEntity = DBEntityIdOf<DBStoredMarker::DBNew>;

// Run-time witnesses of the flavour, each only for its own marker.
struct SDBStored {
  static constexpr DBStoredMarker marker = DBStoredMarker::DBStored;
};
struct SDBNew {
  static constexpr DBStoredMarker marker = DBStoredMarker::DBNew;
};
template <DBStoredMarker S>
struct DBStoredI;
template <>
struct DBStoredI<DBStoredMarker::DBStored> {
  using Witness = SDBStored;
};
template <>
struct DBStoredI<DBStoredMarker::DBNew> {
  using Witness = SDBNew;
};

// A stored id from an INTEGER column; any other column (NULL included)
// fails with the column's type, "Int64" and "need an int".
SQLite::DB::FieldResult<DBEntityId> dbEntityIdField(const SQLite::DB::SQLData& field);

// "DBEntityId 7", "DBEntityId (-3)", "(DBEntityId 7)" at precedence 11 or higher.
std::string showDBEntityId(const DBEntityId& id, int precedence = 0);
// "DBNewEntity" in every context.
std::string showDBEntityId(const DBNewEntity& id, int precedence = 0);

// The failure of a JSON member that must hold a new entity's id.
inline constexpr std::string_view kBadDBEntityId = "bad DBEntityId";
// A missing (nullptr) or null member reads as DBNewEntity; any other value
// fails with "bad DBEntityId".
kit::Expected<DBNewEntity, std::string> newEntityFromJSON(const kit::json::Value* member);

}  // namespace Quillnet::Messaging::Agent::Store::Entity
