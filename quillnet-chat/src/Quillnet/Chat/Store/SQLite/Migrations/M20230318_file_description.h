// Files moved through file relays: their descriptions, the file agent's ids of
// sent and received files, and the description each transfer uses.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230318_file_description {

inline constexpr std::string_view up = R"sql(
CREATE TABLE qftp_file_descriptions (
  file_descr_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  file_descr_text TEXT NOT NULL,
  file_descr_part_no INTEGER NOT NULL DEFAULT 0,
  file_descr_complete INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

ALTER TABLE files ADD COLUMN agent_snd_file_id BLOB;
ALTER TABLE files ADD COLUMN private_snd_file_descr TEXT;

ALTER TABLE snd_files ADD COLUMN file_descr_id INTEGER REFERENCES qftp_file_descriptions ON DELETE SET NULL;
CREATE INDEX idx_snd_files_file_descr_id ON snd_files (file_descr_id);

ALTER TABLE rcv_files ADD COLUMN file_descr_id INTEGER REFERENCES qftp_file_descriptions ON DELETE SET NULL;
ALTER TABLE rcv_files ADD COLUMN agent_rcv_file_id BLOB;
CREATE INDEX idx_rcv_files_file_descr_id ON rcv_files (file_descr_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_rcv_files_file_descr_id;
ALTER TABLE rcv_files DROP COLUMN agent_rcv_file_id;
ALTER TABLE rcv_files DROP COLUMN file_descr_id;

DROP INDEX idx_snd_files_file_descr_id;
ALTER TABLE snd_files DROP COLUMN file_descr_id;

ALTER TABLE files DROP COLUMN private_snd_file_descr;
ALTER TABLE files DROP COLUMN agent_snd_file_id;

DROP TABLE qftp_file_descriptions;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230318_file_description
