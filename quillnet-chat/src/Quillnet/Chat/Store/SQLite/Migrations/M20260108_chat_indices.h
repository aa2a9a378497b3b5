// Items of contact chats and note folders are looked up by their content tag.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20260108_chat_indices {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_chat_items_contacts_msg_content_tag_created_at ON chat_items (user_id, contact_id, msg_content_tag, created_at);
CREATE INDEX idx_chat_items_note_folder_msg_content_tag_created_at ON chat_items (user_id, note_folder_id, msg_content_tag, created_at);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_items_note_folder_msg_content_tag_created_at;
DROP INDEX idx_chat_items_contacts_msg_content_tag_created_at;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20260108_chat_indices
