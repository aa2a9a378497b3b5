// Post-quantum encryption of connections: the negotiated chat version, support
// and state per connection, and support of a contact request.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240228_pq {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN conn_chat_version INTEGER;
ALTER TABLE connections ADD COLUMN pq_support INTEGER NOT NULL DEFAULT 0;
ALTER TABLE connections ADD COLUMN pq_encryption INTEGER NOT NULL DEFAULT 0;
ALTER TABLE connections ADD COLUMN pq_snd_enabled INTEGER;
ALTER TABLE connections ADD COLUMN pq_rcv_enabled INTEGER;

ALTER TABLE contact_requests ADD COLUMN pq_support INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE contact_requests DROP COLUMN pq_support;

ALTER TABLE connections DROP COLUMN pq_rcv_enabled;
ALTER TABLE connections DROP COLUMN pq_snd_enabled;
ALTER TABLE connections DROP COLUMN pq_encryption;
ALTER TABLE connections DROP COLUMN pq_support;
ALTER TABLE connections DROP COLUMN conn_chat_version;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240228_pq
