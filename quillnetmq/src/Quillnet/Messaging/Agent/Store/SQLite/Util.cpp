#include "Quillnet/Messaging/Agent/Store/SQLite/Util.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::Util {

kit::Expected<void, int> createStaticFunction(kit::sql::Database& db, std::string_view name, std::int32_t argCount,
                                              bool deterministic, ScalarCallback scalar) {
  // No encoding bits: SQLite takes the function as UTF-8.
  const int flags = deterministic ? SQLITE_DETERMINISTIC : 0;
  auto r = db.create_static_function(name, argCount, flags, scalar, nullptr, nullptr);
  if (!r) return r.error().code();
  return {};
}

kit::Expected<void, int> createStaticAggregate(kit::sql::Database& db, std::string_view name, std::int32_t argCount,
                                               StepCallback step, FinalCallback final) {
  auto r = db.create_static_function(name, argCount, 0, nullptr, step, final);  // never deterministic
  if (!r) return r.error().code();
  return {};
}

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Util
