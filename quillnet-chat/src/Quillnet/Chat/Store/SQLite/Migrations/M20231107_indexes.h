// Profiles are found by the contact address link they carry.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231107_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_contact_profiles_contact_link ON contact_profiles (user_id, contact_link);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_contact_profiles_contact_link;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231107_indexes
