// Delivery status of sent group items per member; users who send receipts to
// contacts send them in small groups too.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230721_group_snd_item_statuses {

inline constexpr std::string_view up = R"sql(
CREATE TABLE group_snd_item_statuses (
  group_snd_item_status_id INTEGER PRIMARY KEY,
  chat_item_id INTEGER NOT NULL REFERENCES chat_items ON DELETE CASCADE,
  group_member_id INTEGER NOT NULL REFERENCES group_members ON DELETE CASCADE,
  group_snd_item_status TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_group_snd_item_statuses_chat_item_id ON group_snd_item_statuses (chat_item_id);
CREATE INDEX idx_group_snd_item_statuses_group_member_id ON group_snd_item_statuses (group_member_id);
CREATE INDEX idx_group_snd_item_statuses_chat_item_id_group_member_id
  ON group_snd_item_statuses (chat_item_id, group_member_id);

UPDATE users SET send_rcpts_small_groups = 1 WHERE send_rcpts_contacts = 1;
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_group_snd_item_statuses_chat_item_id_group_member_id;
DROP INDEX idx_group_snd_item_statuses_group_member_id;
DROP INDEX idx_group_snd_item_statuses_chat_item_id;
DROP TABLE group_snd_item_statuses;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230721_group_snd_item_statuses
