// Adds incognito profiles: the user's custom profile on a connection, the
// member profile saved for a group member, and the incognito mark of profiles.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220812_incognito_profiles {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN custom_user_profile_id INTEGER REFERENCES contact_profiles ON DELETE SET NULL;

ALTER TABLE group_members ADD COLUMN member_profile_id INTEGER REFERENCES contact_profiles ON DELETE SET NULL;

ALTER TABLE contact_profiles ADD COLUMN incognito INTEGER;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220812_incognito_profiles
