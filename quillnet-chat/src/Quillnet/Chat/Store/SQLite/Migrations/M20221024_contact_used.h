// Adds the used mark of contacts: set for the contacts that have chat items.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221024_contact_used {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE contacts ADD COLUMN contact_used INTEGER DEFAULT 0 CHECK (contact_used NOT NULL);

UPDATE contacts SET contact_used = 0;

UPDATE contacts SET contact_used = 1
WHERE EXISTS (SELECT 1 FROM chat_items i WHERE i.contact_id = contacts.contact_id);

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221024_contact_used
