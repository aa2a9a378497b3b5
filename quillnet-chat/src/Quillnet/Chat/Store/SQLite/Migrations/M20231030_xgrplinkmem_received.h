// Whether the member who joined through the user's group link has been
// announced by its host.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231030_xgrplinkmem_received {

inline constexpr std::string_view up = R"sql(
ALTER TABLE group_members ADD COLUMN xgrplinkmem_received INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE group_members DROP COLUMN xgrplinkmem_received;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231030_xgrplinkmem_received
