// Whether delivery receipts are sent: user defaults for contacts and for small
// groups, and a choice per contact and per group.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230705_delivery_receipts {

inline constexpr std::string_view up = R"sql(
ALTER TABLE users ADD COLUMN send_rcpts_contacts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN send_rcpts_small_groups INTEGER NOT NULL DEFAULT 0;
ALTER TABLE contacts ADD COLUMN send_rcpts INTEGER;
ALTER TABLE groups ADD COLUMN send_rcpts INTEGER;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups DROP COLUMN send_rcpts;
ALTER TABLE contacts DROP COLUMN send_rcpts;
ALTER TABLE users DROP COLUMN send_rcpts_small_groups;
ALTER TABLE users DROP COLUMN send_rcpts_contacts;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230705_delivery_receipts
