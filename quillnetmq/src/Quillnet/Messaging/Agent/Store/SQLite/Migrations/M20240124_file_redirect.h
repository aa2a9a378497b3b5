// Files sent through a redirect: the size and digest of the redirected file, and the received file it stands for.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240124_file_redirect {

inline constexpr std::string_view up = R"sql(
ALTER TABLE snd_files ADD COLUMN redirect_size INTEGER;
ALTER TABLE snd_files ADD COLUMN redirect_digest BLOB;

ALTER TABLE rcv_files ADD COLUMN redirect_id INTEGER REFERENCES rcv_files ON DELETE SET NULL;
ALTER TABLE rcv_files ADD COLUMN redirect_entity_id BLOB;
ALTER TABLE rcv_files ADD COLUMN redirect_size INTEGER;
ALTER TABLE rcv_files ADD COLUMN redirect_digest BLOB;

CREATE INDEX idx_rcv_files_redirect_id ON rcv_files (redirect_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_rcv_files_redirect_id;

ALTER TABLE rcv_files DROP COLUMN redirect_id;
ALTER TABLE rcv_files DROP COLUMN redirect_entity_id;
ALTER TABLE rcv_files DROP COLUMN redirect_size;
ALTER TABLE rcv_files DROP COLUMN redirect_digest;

ALTER TABLE snd_files DROP COLUMN redirect_size;
ALTER TABLE snd_files DROP COLUMN redirect_digest;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240124_file_redirect
