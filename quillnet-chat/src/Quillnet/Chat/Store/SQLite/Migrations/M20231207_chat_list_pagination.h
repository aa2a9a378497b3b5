// The chat list is read page by page, ordered by the time of the last activity:
// every contact and group gets one, and directly connected contacts count as used.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231207_chat_list_pagination {

inline constexpr std::string_view up = R"sql(
UPDATE contacts SET contact_used = 1
WHERE contact_id IN (
  SELECT contact_id FROM connections
  WHERE contact_id IS NOT NULL AND conn_level = 0 AND via_group_link = 0
);

UPDATE contacts SET chat_ts = updated_at WHERE chat_ts IS NULL;
UPDATE groups SET chat_ts = updated_at WHERE chat_ts IS NULL;

CREATE INDEX idx_contacts_chat_ts ON contacts (user_id, chat_ts);
CREATE INDEX idx_groups_chat_ts ON groups (user_id, chat_ts);
CREATE INDEX idx_contact_requests_updated_at ON contact_requests (user_id, updated_at);
CREATE INDEX idx_connections_updated_at ON connections (user_id, updated_at);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_connections_updated_at;
DROP INDEX idx_contact_requests_updated_at;
DROP INDEX idx_groups_chat_ts;
DROP INDEX idx_contacts_chat_ts;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231207_chat_list_pagination
