// Indexes messages by connection and chat items by member and by contact.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221210_idxs {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_messages_connection_id ON messages (connection_id);

CREATE INDEX idx_chat_items_group_member_id ON chat_items (group_member_id);

CREATE INDEX idx_chat_items_contact_id ON chat_items (contact_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221210_idxs
