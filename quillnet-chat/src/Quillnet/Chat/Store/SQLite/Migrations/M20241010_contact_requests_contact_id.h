// A contact request names the contact created for it; the request goes with
// that contact.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20241010_contact_requests_contact_id {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contact_requests ADD COLUMN contact_id INTEGER REFERENCES contacts ON DELETE CASCADE;

CREATE INDEX idx_contact_requests_contact_id ON contact_requests (contact_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_contact_requests_contact_id;

ALTER TABLE contact_requests DROP COLUMN contact_id;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20241010_contact_requests_contact_id
