// The ratchet's public key encapsulation key.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20241224_ratchet_e2e_snd_params {

inline constexpr std::string_view up = R"sql(
ALTER TABLE ratchets ADD COLUMN pq_pub_kem BLOB;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE ratchets DROP COLUMN pq_pub_kem;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20241224_ratchet_e2e_snd_params
