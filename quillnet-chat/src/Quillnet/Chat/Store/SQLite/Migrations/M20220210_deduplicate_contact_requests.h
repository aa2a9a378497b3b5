// Keeps the contact address hash and contact id of a request on connections,
// requests and contacts, so that a repeated request is recognised; adds
// automatic acceptance to contact addresses.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220210_deduplicate_contact_requests {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN via_contact_uri_hash BLOB;

CREATE INDEX idx_connections_via_contact_uri_hash ON connections (via_contact_uri_hash);

ALTER TABLE connections ADD COLUMN xcontact_id BLOB;

ALTER TABLE contact_requests ADD COLUMN xcontact_id BLOB;

CREATE INDEX idx_contact_requests_xcontact_id ON contact_requests (xcontact_id);

ALTER TABLE contacts ADD COLUMN xcontact_id BLOB;

CREATE INDEX idx_contacts_xcontact_id ON contacts (xcontact_id);

ALTER TABLE user_contact_links ADD COLUMN auto_accept INTEGER DEFAULT 0;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220210_deduplicate_contact_requests
