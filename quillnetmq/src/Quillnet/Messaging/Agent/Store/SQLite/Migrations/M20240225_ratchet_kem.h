// Post-quantum key encapsulation: the ratchet's private key, the connection's support and each message's encryption.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240225_ratchet_kem {

inline constexpr std::string_view up = R"sql(
ALTER TABLE ratchets ADD COLUMN pq_priv_kem BLOB;
ALTER TABLE connections ADD COLUMN pq_support INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN pq_encryption INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE ratchets DROP COLUMN pq_priv_kem;
ALTER TABLE connections DROP COLUMN pq_support;
ALTER TABLE messages DROP COLUMN pq_encryption;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240225_ratchet_kem
