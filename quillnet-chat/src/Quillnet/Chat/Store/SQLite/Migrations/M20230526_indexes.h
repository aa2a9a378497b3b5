// Indexes for deleting old messages and for finding the reactions a message
// created.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230526_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_messages_created_at ON messages (created_at);
CREATE INDEX idx_chat_item_reactions_created_by_msg_id ON chat_item_reactions (created_by_msg_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_item_reactions_created_by_msg_id;
DROP INDEX idx_messages_created_at;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230526_indexes
