// Chat items of contacts and note folders by creation time, and of contacts,
// groups and note folders by status.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240122_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_chat_items_contacts_created_at ON chat_items (user_id, contact_id, created_at);
CREATE INDEX idx_chat_items_contacts_item_status ON chat_items (user_id, contact_id, item_status);
CREATE INDEX idx_chat_items_groups_item_status ON chat_items (user_id, group_id, item_status);
CREATE INDEX idx_chat_items_notes_created_at ON chat_items (user_id, note_folder_id, created_at);
CREATE INDEX idx_chat_items_notes_item_status ON chat_items (user_id, note_folder_id, item_status);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_items_notes_item_status;
DROP INDEX idx_chat_items_notes_created_at;
DROP INDEX idx_chat_items_groups_item_status;
DROP INDEX idx_chat_items_contacts_item_status;
DROP INDEX idx_chat_items_contacts_created_at;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240122_indexes
