// A group joined through a link records that its connection was prepared.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250704_groups_conn_link_prepared_connection {

inline constexpr std::string_view up = R"sql(
ALTER TABLE groups ADD COLUMN conn_link_prepared_connection INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups DROP COLUMN conn_link_prepared_connection;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250704_groups_conn_link_prepared_connection
