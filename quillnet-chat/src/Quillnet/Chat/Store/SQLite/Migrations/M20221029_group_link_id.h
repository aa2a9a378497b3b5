// Adds the group link id to group links and to the connections made by them.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221029_group_link_id {

inline constexpr std::string_view up = R"sql(
ALTER TABLE user_contact_links ADD COLUMN group_link_id BLOB;

ALTER TABLE connections ADD COLUMN group_link_id BLOB;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221029_group_link_id
