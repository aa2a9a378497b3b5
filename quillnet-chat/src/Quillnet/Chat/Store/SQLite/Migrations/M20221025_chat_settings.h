// Adds preferences to contact and group profiles, and the preferences the user
// set for each contact (empty for existing contacts).
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221025_chat_settings {

inline constexpr std::string_view up = R"sql(
ALTER TABLE group_profiles ADD COLUMN preferences TEXT;

ALTER TABLE contact_profiles ADD COLUMN preferences TEXT;

PRAGMA ignore_check_constraints=ON;

ALTER TABLE contacts ADD COLUMN user_preferences TEXT DEFAULT '{}' CHECK (user_preferences NOT NULL);

UPDATE contacts SET user_preferences = '{}';

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221025_chat_settings
