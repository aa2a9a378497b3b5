// Adds the password of a relay server.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221112_server_password {

inline constexpr std::string_view up = R"sql(
ALTER TABLE qmp_servers ADD COLUMN basic_auth TEXT;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221112_server_password
