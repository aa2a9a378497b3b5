// Group profiles carry the rules for admitting new members (JSON).
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250512_member_admission {

inline constexpr std::string_view up = R"sql(
ALTER TABLE group_profiles ADD COLUMN member_admission TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE group_profiles DROP COLUMN member_admission;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250512_member_admission
