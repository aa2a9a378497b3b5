// Indexes for expiring stored hashes by age.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230722_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_processed_ratchet_key_hashes_created_at ON processed_ratchet_key_hashes (created_at);
CREATE INDEX idx_encrypted_rcv_message_hashes_created_at ON encrypted_rcv_message_hashes (created_at);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_processed_ratchet_key_hashes_created_at;
DROP INDEX idx_encrypted_rcv_message_hashes_created_at;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230722_indexes
