// The status of a contact; existing contacts are active.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230926_contact_status {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN contact_status TEXT NOT NULL DEFAULT 'active';
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE contacts DROP COLUMN contact_status;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230926_contact_status
