// Indexes for finding the replicas still to be received, sent or deleted.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230510_files_pending_replicas_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_rcv_file_chunk_replicas_pending ON rcv_file_chunk_replicas (received, replica_number);
CREATE INDEX idx_snd_file_chunk_replicas_pending ON snd_file_chunk_replicas (replica_status, replica_number);
CREATE INDEX idx_deleted_snd_chunk_replicas_pending ON deleted_snd_chunk_replicas (created_at);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_rcv_file_chunk_replicas_pending;
DROP INDEX idx_snd_file_chunk_replicas_pending;
DROP INDEX idx_deleted_snd_chunk_replicas_pending;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230510_files_pending_replicas_indexes
