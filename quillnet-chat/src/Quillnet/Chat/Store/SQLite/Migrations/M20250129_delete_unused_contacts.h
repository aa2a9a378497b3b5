// Deletes the contacts that were never used, with their connections, and the
// profiles and display names that nothing else uses any more. Undoing it changes
// nothing: the deleted rows are gone.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250129_delete_unused_contacts {

inline constexpr std::string_view up = R"sql(
CREATE TEMPORARY TABLE temp_unused_contacts (
  contact_id INTEGER PRIMARY KEY,
  contact_profile_id INTEGER,
  local_display_name TEXT
);

INSERT INTO temp_unused_contacts (contact_id, contact_profile_id, local_display_name)
SELECT c.contact_id, c.contact_profile_id, c.local_display_name
FROM contacts c
WHERE c.contact_used = 0
  AND c.is_user = 0
  AND NOT EXISTS (SELECT 1 FROM users u WHERE u.contact_id = c.contact_id)
  AND NOT EXISTS (SELECT 1 FROM contact_requests r WHERE r.contact_id = c.contact_id);

CREATE TEMPORARY TABLE temp_unused_profiles (
  contact_profile_id INTEGER PRIMARY KEY
);

INSERT OR IGNORE INTO temp_unused_profiles (contact_profile_id)
SELECT contact_profile_id FROM temp_unused_contacts WHERE contact_profile_id IS NOT NULL;

INSERT OR IGNORE INTO temp_unused_profiles (contact_profile_id)
SELECT custom_user_profile_id
FROM connections
WHERE custom_user_profile_id IS NOT NULL
  AND contact_id IN (SELECT contact_id FROM temp_unused_contacts);

UPDATE group_members
SET contact_id = NULL
WHERE contact_id IN (SELECT contact_id FROM temp_unused_contacts);

DELETE FROM connections WHERE contact_id IN (SELECT contact_id FROM temp_unused_contacts);

DELETE FROM contacts WHERE contact_id IN (SELECT contact_id FROM temp_unused_contacts);

DELETE FROM contact_profiles
WHERE contact_profile_id IN (SELECT contact_profile_id FROM temp_unused_profiles)
  AND NOT EXISTS (SELECT 1 FROM group_members m WHERE m.contact_profile_id = contact_profiles.contact_profile_id)
  AND NOT EXISTS (SELECT 1 FROM group_members m WHERE m.member_profile_id = contact_profiles.contact_profile_id)
  AND NOT EXISTS (SELECT 1 FROM contacts c WHERE c.contact_profile_id = contact_profiles.contact_profile_id)
  AND NOT EXISTS (SELECT 1 FROM contact_requests r WHERE r.contact_profile_id = contact_profiles.contact_profile_id)
  AND NOT EXISTS (SELECT 1 FROM connections c WHERE c.custom_user_profile_id = contact_profiles.contact_profile_id);

DELETE FROM display_names
WHERE local_display_name IN (SELECT local_display_name FROM temp_unused_contacts)
  AND NOT EXISTS (SELECT 1 FROM group_members t WHERE t.local_display_name = display_names.local_display_name)
  AND NOT EXISTS (SELECT 1 FROM contacts t WHERE t.local_display_name = display_names.local_display_name)
  AND NOT EXISTS (SELECT 1 FROM users t WHERE t.local_display_name = display_names.local_display_name)
  AND NOT EXISTS (SELECT 1 FROM groups t WHERE t.local_display_name = display_names.local_display_name)
  AND NOT EXISTS (SELECT 1 FROM user_contact_links t WHERE t.local_display_name = display_names.local_display_name)
  AND NOT EXISTS (SELECT 1 FROM contact_requests t WHERE t.local_display_name = display_names.local_display_name);

DROP TABLE temp_unused_profiles;
DROP TABLE temp_unused_contacts;
)sql";

inline constexpr std::string_view down = R"sql(
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250129_delete_unused_contacts
