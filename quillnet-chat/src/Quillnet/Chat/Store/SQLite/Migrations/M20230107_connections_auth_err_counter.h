// Counts the authentication errors of a connection, from 0 for existing ones.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230107_connections_auth_err_counter {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE connections ADD COLUMN auth_err_counter INTEGER DEFAULT 0 CHECK (auth_err_counter NOT NULL);

UPDATE connections SET auth_err_counter = 0;

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230107_connections_auth_err_counter
