// The indexes that list the items of a contact's, a group's and a note folder's
// chat by status are replaced by ones that also order them by time; group items
// also get an index by time alone.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20241125_indexes {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_chat_items_contacts;
DROP INDEX idx_chat_items_groups;
DROP INDEX idx_chat_items_contacts_item_status;
DROP INDEX idx_chat_items_groups_item_status;
DROP INDEX idx_chat_items_notes_item_status;

CREATE INDEX idx_chat_items_contacts ON chat_items (user_id, contact_id, item_status, created_at);
CREATE INDEX idx_chat_items_groups ON chat_items (user_id, group_id, item_status, item_ts);
CREATE INDEX idx_chat_items_groups_item_ts ON chat_items (user_id, group_id, item_ts);
CREATE INDEX idx_chat_items_notes ON chat_items (user_id, note_folder_id, item_status, created_at);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_items_notes;
DROP INDEX idx_chat_items_groups_item_ts;
DROP INDEX idx_chat_items_groups;
DROP INDEX idx_chat_items_contacts;

CREATE INDEX idx_chat_items_contacts_item_status ON chat_items (user_id, contact_id, item_status);
CREATE INDEX idx_chat_items_groups_item_status ON chat_items (user_id, group_id, item_status);
CREATE INDEX idx_chat_items_notes_item_status ON chat_items (user_id, note_folder_id, item_status);
CREATE INDEX idx_chat_items_groups ON chat_items (user_id, group_id, item_ts, chat_item_id);
CREATE INDEX idx_chat_items_contacts ON chat_items (user_id, contact_id, chat_item_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20241125_indexes
