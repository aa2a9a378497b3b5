// Contact requests are looked up by user and contact id; one index serves the
// counts of the items in group and member support chats.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250721_indexes {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_contact_requests_xcontact_id;
CREATE INDEX idx_contact_requests_xcontact_id ON contact_requests (user_id, xcontact_id);

CREATE INDEX idx_chat_items_group_scope_stats_all ON chat_items (user_id, group_id, group_scope_tag, group_scope_group_member_id, item_status, chat_item_id, user_mention);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_items_group_scope_stats_all;

DROP INDEX idx_contact_requests_xcontact_id;
CREATE INDEX idx_contact_requests_xcontact_id ON contact_requests (xcontact_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250721_indexes
