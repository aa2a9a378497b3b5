// Marks connections made through group links and lets a contact address accept
// requests with an incognito profile; both unset for existing rows.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221021_auto_accept__group_links {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE connections ADD COLUMN via_group_link INTEGER DEFAULT 0 CHECK (via_group_link NOT NULL);

UPDATE connections SET via_group_link = 0;

ALTER TABLE user_contact_links ADD COLUMN auto_accept_incognito INTEGER DEFAULT 0 CHECK (auto_accept_incognito NOT NULL);

UPDATE user_contact_links SET auto_accept_incognito = 0;

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221021_auto_accept__group_links
