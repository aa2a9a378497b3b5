// Connections are found by their invitation link, and groups by the hash of the
// group link they were joined by.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231009_via_group_link_uri_hash {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_connections_conn_req_inv ON connections (conn_req_inv);

ALTER TABLE groups ADD COLUMN via_group_link_uri_hash BLOB;
CREATE INDEX idx_groups_via_group_link_uri_hash ON groups (via_group_link_uri_hash);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_groups_via_group_link_uri_hash;
ALTER TABLE groups DROP COLUMN via_group_link_uri_hash;

DROP INDEX idx_connections_conn_req_inv;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231009_via_group_link_uri_hash
