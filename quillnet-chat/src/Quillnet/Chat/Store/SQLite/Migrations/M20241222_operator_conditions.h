// An operator's acceptance of usage conditions tells whether it was automatic.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20241222_operator_conditions {

inline constexpr std::string_view up = R"sql(
ALTER TABLE operator_usage_conditions ADD COLUMN auto_accepted INTEGER DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE operator_usage_conditions DROP COLUMN auto_accepted;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20241222_operator_conditions
