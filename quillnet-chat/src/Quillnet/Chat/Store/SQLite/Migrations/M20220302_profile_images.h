// Adds an image to contact and group profiles.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220302_profile_images {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contact_profiles ADD COLUMN image TEXT;

ALTER TABLE group_profiles ADD COLUMN image TEXT;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220302_profile_images
