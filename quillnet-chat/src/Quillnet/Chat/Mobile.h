// The chat core's entry from the host program.
#pragma once

#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite/Util.h"

namespace Quillnet::Chat::Mobile {

using Messaging::Agent::Store::SQLite::Util::SQLiteFuncDef;

// The SQL functions registered on every connection of the chat database, in
// this order: the aggregate "migrate_relations_vector" (3 arguments), which a
// migration calls, and the deterministic scalar
// "set_member_vector_new_relation" (4 arguments), which the group store calls.
const std::vector<SQLiteFuncDef>& chatDBFunctions();

}  // namespace Quillnet::Chat::Mobile
