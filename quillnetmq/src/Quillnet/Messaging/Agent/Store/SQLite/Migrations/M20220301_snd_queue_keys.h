// The sender's public key and the end-to-end public key of sending queues.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220301_snd_queue_keys {

inline constexpr std::string_view up = R"sql(
ALTER TABLE snd_queues ADD COLUMN snd_public_key BLOB;
ALTER TABLE snd_queues ADD COLUMN e2e_pub_key BLOB;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220301_snd_queue_keys
