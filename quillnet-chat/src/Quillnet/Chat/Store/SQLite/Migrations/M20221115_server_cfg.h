// Adds the preset, tested and enabled marks of relay servers; existing servers
// are not preset and are enabled.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221115_server_cfg {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE qmp_servers ADD COLUMN preset INTEGER DEFAULT 0 CHECK (preset NOT NULL);

ALTER TABLE qmp_servers ADD COLUMN tested INTEGER;

ALTER TABLE qmp_servers ADD COLUMN enabled INTEGER DEFAULT 1 CHECK (enabled NOT NULL);

UPDATE qmp_servers SET preset = 0, enabled = 1;

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221115_server_cfg
