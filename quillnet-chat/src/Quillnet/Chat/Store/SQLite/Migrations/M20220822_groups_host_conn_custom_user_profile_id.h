// Keeps the custom profile used on the connection with the host of a group.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220822_groups_host_conn_custom_user_profile_id {

inline constexpr std::string_view up = R"sql(
ALTER TABLE groups ADD COLUMN host_conn_custom_user_profile_id INTEGER REFERENCES contact_profiles ON DELETE SET NULL;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220822_groups_host_conn_custom_user_profile_id
