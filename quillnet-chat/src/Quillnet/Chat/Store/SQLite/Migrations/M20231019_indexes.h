// Lookups by invitation link, address hash and group link hash are always made
// for one user: their indexes start with the user id.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231019_indexes {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_connections_conn_req_inv;
CREATE INDEX idx_connections_conn_req_inv ON connections (user_id, conn_req_inv);

DROP INDEX idx_groups_via_group_link_uri_hash;
CREATE INDEX idx_groups_via_group_link_uri_hash ON groups (user_id, via_group_link_uri_hash);

DROP INDEX idx_connections_via_contact_uri_hash;
CREATE INDEX idx_connections_via_contact_uri_hash ON connections (user_id, via_contact_uri_hash);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_connections_via_contact_uri_hash;
CREATE INDEX idx_connections_via_contact_uri_hash ON connections (via_contact_uri_hash);

DROP INDEX idx_groups_via_group_link_uri_hash;
CREATE INDEX idx_groups_via_group_link_uri_hash ON groups (via_group_link_uri_hash);

DROP INDEX idx_connections_conn_req_inv;
CREATE INDEX idx_connections_conn_req_inv ON connections (conn_req_inv);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231019_indexes
