// Group items say whether they belong to the history sent to new members: the
// messages already stored do, reports do not. Introductions are indexed by the
// member introduced.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250122_chat_items_include_in_history {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN include_in_history INTEGER NOT NULL DEFAULT 0;

UPDATE chat_items
SET include_in_history = 1
WHERE group_id IS NOT NULL
  AND item_content_tag IN ('rcvMsgContent', 'sndMsgContent')
  AND (msg_content_tag IS NULL OR msg_content_tag != 'report');

CREATE INDEX idx_chat_items_groups_history ON chat_items (user_id, group_id, include_in_history, item_deleted, item_ts, chat_item_id);
CREATE INDEX idx_group_member_intros_re_group_member_id ON group_member_intros (re_group_member_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_group_member_intros_re_group_member_id;
DROP INDEX idx_chat_items_groups_history;

ALTER TABLE chat_items DROP COLUMN include_in_history;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250122_chat_items_include_in_history
