// Reactions to chat items, which name their item by its shared message id (and
// the author's member id in groups).
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230511_reactions {

inline constexpr std::string_view up = R"sql(
CREATE TABLE chat_item_reactions (
  chat_item_reaction_id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_member_id BLOB,
  shared_msg_id BLOB NOT NULL,
  contact_id INTEGER REFERENCES contacts ON DELETE CASCADE,
  group_id INTEGER REFERENCES groups ON DELETE CASCADE,
  group_member_id INTEGER REFERENCES group_members ON DELETE SET NULL,
  created_by_msg_id INTEGER REFERENCES messages (message_id) ON DELETE SET NULL,
  reaction TEXT NOT NULL,
  reaction_sent INTEGER NOT NULL,
  reaction_ts TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_chat_item_reactions_shared_msg_id ON chat_item_reactions (shared_msg_id);
CREATE INDEX idx_chat_item_reactions_contact_id ON chat_item_reactions (contact_id);
CREATE INDEX idx_chat_item_reactions_group_id ON chat_item_reactions (group_id);
CREATE INDEX idx_chat_item_reactions_group_member_id ON chat_item_reactions (group_member_id);
CREATE INDEX idx_chat_item_reactions_contact ON chat_item_reactions (contact_id, shared_msg_id);
CREATE INDEX idx_chat_item_reactions_group ON chat_item_reactions (group_id, shared_msg_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_item_reactions_group;
DROP INDEX idx_chat_item_reactions_contact;
DROP INDEX idx_chat_item_reactions_group_member_id;
DROP INDEX idx_chat_item_reactions_group_id;
DROP INDEX idx_chat_item_reactions_contact_id;
DROP INDEX idx_chat_item_reactions_shared_msg_id;
DROP TABLE chat_item_reactions;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230511_reactions
