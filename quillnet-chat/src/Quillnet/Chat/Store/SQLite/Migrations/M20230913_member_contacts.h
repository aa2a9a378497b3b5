// A contact can be made from a group member: the member it came from, and
// whether the invitation to it was sent.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230913_member_contacts {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN contact_group_member_id INTEGER REFERENCES group_members (group_member_id) ON DELETE SET NULL;
CREATE INDEX idx_contacts_contact_group_member_id ON contacts (contact_group_member_id);
ALTER TABLE contacts ADD COLUMN contact_grp_inv_sent INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE contacts DROP COLUMN contact_grp_inv_sent;
DROP INDEX idx_contacts_contact_group_member_id;
ALTER TABLE contacts DROP COLUMN contact_group_member_id;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230913_member_contacts
