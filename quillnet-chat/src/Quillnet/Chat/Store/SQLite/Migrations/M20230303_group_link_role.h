// Adds the role given to members who join by a group link.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230303_group_link_role {

inline constexpr std::string_view up = R"sql(
ALTER TABLE user_contact_links ADD COLUMN group_link_member_role TEXT;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230303_group_link_role
