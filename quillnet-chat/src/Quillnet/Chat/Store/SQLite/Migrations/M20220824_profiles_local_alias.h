// Adds the local alias of contact profiles, empty for existing ones.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220824_profiles_local_alias {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE contact_profiles ADD COLUMN local_alias TEXT DEFAULT '' CHECK (local_alias NOT NULL);

UPDATE contact_profiles SET local_alias = '';

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220824_profiles_local_alias
