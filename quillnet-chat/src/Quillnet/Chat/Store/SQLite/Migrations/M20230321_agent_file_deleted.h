// Whether the file agent's copy of a sent or received file has been deleted;
// existing files start as not deleted.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230321_agent_file_deleted {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE files ADD COLUMN agent_snd_file_deleted INTEGER DEFAULT 0 CHECK (agent_snd_file_deleted NOT NULL);
UPDATE files SET agent_snd_file_deleted = 0;

ALTER TABLE rcv_files ADD COLUMN agent_rcv_file_deleted INTEGER DEFAULT 0 CHECK (agent_rcv_file_deleted NOT NULL);
UPDATE rcv_files SET agent_rcv_file_deleted = 0;

PRAGMA ignore_check_constraints=OFF;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE rcv_files DROP COLUMN agent_rcv_file_deleted;
ALTER TABLE files DROP COLUMN agent_snd_file_deleted;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230321_agent_file_deleted
