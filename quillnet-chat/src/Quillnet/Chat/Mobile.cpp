#include "Quillnet/Chat/Mobile.h"

#include "Quillnet/Chat/Store/SQLite/Migrations/M20251117_member_relations_vector.h"

namespace Quillnet::Chat::Mobile {

namespace Util = Messaging::Agent::Store::SQLite::Util;

const std::vector<SQLiteFuncDef>& chatDBFunctions() {
  static const std::vector<SQLiteFuncDef> functions{
      {"migrate_relations_vector", 3, Util::SQLiteAggrPtrs{&quillnet_member_relations_step, &quillnet_member_relations_final}},
      {"set_member_vector_new_relation", 4, Util::SQLiteFuncPtr{true, &quillnet_set_member_vector_new_relation}},
  };
  return functions;
}

}  // namespace Quillnet::Chat::Mobile
