// Gives contact and group profiles their user; existing profiles go to the
// active user.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220514_profiles_user_id {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contact_profiles ADD COLUMN user_id INTEGER REFERENCES users ON DELETE CASCADE;

UPDATE contact_profiles SET user_id = (SELECT user_id FROM users WHERE active_user = 1 ORDER BY user_id LIMIT 1);

ALTER TABLE group_profiles ADD COLUMN user_id INTEGER REFERENCES users ON DELETE CASCADE;

UPDATE group_profiles SET user_id = (SELECT user_id FROM users WHERE active_user = 1 ORDER BY user_id LIMIT 1);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220514_profiles_user_id
