// Received probes are looked up by the group member that sent them.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20241008_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_received_probes_group_member_id ON received_probes (group_member_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_received_probes_group_member_id;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20241008_indexes
