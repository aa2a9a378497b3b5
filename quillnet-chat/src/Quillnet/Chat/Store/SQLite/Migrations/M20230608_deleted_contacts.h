// Contacts can be kept as deleted; delivery events are found by delivery.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230608_deleted_contacts {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0;
CREATE INDEX msg_delivery_events_msg_delivery_id ON msg_delivery_events (msg_delivery_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX msg_delivery_events_msg_delivery_id;
ALTER TABLE contacts DROP COLUMN deleted;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230608_deleted_contacts
