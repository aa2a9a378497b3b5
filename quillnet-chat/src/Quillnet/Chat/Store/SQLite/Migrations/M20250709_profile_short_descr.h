// Contact and group profiles get a short description.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250709_profile_short_descr {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contact_profiles ADD COLUMN short_descr TEXT;
ALTER TABLE group_profiles ADD COLUMN short_descr TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE group_profiles DROP COLUMN short_descr;
ALTER TABLE contact_profiles DROP COLUMN short_descr;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250709_profile_short_descr
