// Adds the description of group profiles.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221211_group_description {

inline constexpr std::string_view up = R"sql(
ALTER TABLE group_profiles ADD COLUMN description TEXT;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221211_group_description
