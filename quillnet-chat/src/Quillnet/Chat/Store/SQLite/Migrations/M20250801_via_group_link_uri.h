// Groups keep the group link they were joined through, connections the address
// they were made through.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250801_via_group_link_uri {

inline constexpr std::string_view up = R"sql(
ALTER TABLE groups ADD COLUMN via_group_link_uri BLOB;
ALTER TABLE connections ADD COLUMN via_contact_uri BLOB;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE connections DROP COLUMN via_contact_uri;
ALTER TABLE groups DROP COLUMN via_group_link_uri;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250801_via_group_link_uri
