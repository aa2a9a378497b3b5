// A contact request outlives the address it came through: its stored definition
// makes user_contact_link_id optional, set to NULL when the address is deleted.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250702_contact_requests_remove_cascade_delete {

inline constexpr std::string_view up = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(
  replace(sql,
          'user_contact_link_id INTEGER NOT NULL REFERENCES user_contact_links',
          'user_contact_link_id INTEGER REFERENCES user_contact_links'),
  'ON UPDATE CASCADE ON DELETE CASCADE,',
  'ON UPDATE CASCADE ON DELETE SET NULL,')
WHERE type = 'table' AND name = 'contact_requests';

PRAGMA writable_schema=RESET;
)sql";

inline constexpr std::string_view down = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(
  replace(sql,
          'ON UPDATE CASCADE ON DELETE SET NULL,',
          'ON UPDATE CASCADE ON DELETE CASCADE,'),
  'user_contact_link_id INTEGER REFERENCES user_contact_links',
  'user_contact_link_id INTEGER NOT NULL REFERENCES user_contact_links')
WHERE type = 'table' AND name = 'contact_requests';

PRAGMA writable_schema=RESET;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250702_contact_requests_remove_cascade_delete
