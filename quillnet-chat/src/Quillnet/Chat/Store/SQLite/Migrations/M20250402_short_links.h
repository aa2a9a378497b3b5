// Short forms of links: of the user's addresses, of a connection's invitation
// and of the address a connection was made through.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250402_short_links {

inline constexpr std::string_view up = R"sql(
ALTER TABLE user_contact_links ADD COLUMN short_link_contact BLOB;
ALTER TABLE connections ADD COLUMN short_link_inv BLOB;
ALTER TABLE connections ADD COLUMN via_short_link_contact BLOB;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE connections DROP COLUMN via_short_link_contact;
ALTER TABLE connections DROP COLUMN short_link_inv;
ALTER TABLE user_contact_links DROP COLUMN short_link_contact;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250402_short_links
