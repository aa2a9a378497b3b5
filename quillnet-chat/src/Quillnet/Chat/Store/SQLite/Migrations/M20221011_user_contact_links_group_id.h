// Lets a contact address be a group link, at most one per group.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221011_user_contact_links_group_id {

inline constexpr std::string_view up = R"sql(
ALTER TABLE user_contact_links ADD COLUMN group_id INTEGER REFERENCES groups ON DELETE CASCADE;

CREATE UNIQUE INDEX idx_user_contact_links_group_id ON user_contact_links (group_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221011_user_contact_links_group_id
