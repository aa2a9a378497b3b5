// A profile can carry its owner's contact address link.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230422_profile_contact_links {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contact_profiles ADD COLUMN contact_link BLOB;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE contact_profiles DROP COLUMN contact_link;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230422_profile_contact_links
