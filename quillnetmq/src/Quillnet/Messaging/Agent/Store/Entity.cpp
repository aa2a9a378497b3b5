#include "Quillnet/Messaging/Agent/Store/Entity.h"

namespace Quillnet::Messaging::Agent::Store::Entity {

SQLite::DB::FieldResult<DBEntityId> dbEntityIdField(const SQLite::DB::SQLData& field) {
  if (const auto* n = std::get_if<std::int64_t>(&field)) return DBEntityId{*n};
  return SQLite::DB::ConversionFailed(std::string(SQLite::DB::sqlTypeName(field)), "Int64", "need an int");
}

std::string showDBEntityId(const DBEntityId& id, int precedence) {
  const std::string n = id.id < 0 ? "(" + std::to_string(id.id) + ")" : std::to_string(id.id);
  const std::string text = "DBEntityId " + n;
  return precedence >= 11 ? "(" + text + ")" : text;
}

std::string showDBEntityId(const DBNewEntity&, int) { return "DBNewEntity"; }

kit::Expected<DBNewEntity, std::string> newEntityFromJSON(const kit::json::Value* member) {
  if (member == nullptr || member->is_null()) return DBNewEntity{};
  return std::string(kBadDBEntityId);
}

}  // namespace Quillnet::Messaging::Agent::Store::Entity
