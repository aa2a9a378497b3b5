// Further file descriptions of a file, beyond the one its transfer names.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230411_extra_qftp_file_descriptions {

inline constexpr std::string_view up = R"sql(
CREATE TABLE extra_qftp_file_descriptions (
  extra_file_descr_id INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  file_descr_text TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_extra_qftp_file_descriptions_file_id ON extra_qftp_file_descriptions (file_id);
CREATE INDEX idx_extra_qftp_file_descriptions_user_id ON extra_qftp_file_descriptions (user_id);
CREATE INDEX idx_qftp_file_descriptions_user_id ON qftp_file_descriptions (user_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_qftp_file_descriptions_user_id;
DROP INDEX idx_extra_qftp_file_descriptions_user_id;
DROP INDEX idx_extra_qftp_file_descriptions_file_id;
DROP TABLE extra_qftp_file_descriptions;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230411_extra_qftp_file_descriptions
