// A file can redirect to another file, and goes when that file goes.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240214_redirect_file_id {

inline constexpr std::string_view up = R"sql(
ALTER TABLE files ADD COLUMN redirect_file_id INTEGER REFERENCES files ON DELETE CASCADE;
CREATE INDEX idx_files_redirect_file_id ON files (redirect_file_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_files_redirect_file_id;
ALTER TABLE files DROP COLUMN redirect_file_id;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240214_redirect_file_id
