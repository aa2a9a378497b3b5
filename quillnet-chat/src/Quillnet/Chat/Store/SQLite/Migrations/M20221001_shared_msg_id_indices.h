// Shared message ids become unique per contact chat and per group member on
// chat items instead of on group messages.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221001_shared_msg_id_indices {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_messages_group_shared_msg_id;

CREATE UNIQUE INDEX idx_chat_items_direct_shared_msg_id ON chat_items (user_id, contact_id, shared_msg_id);

CREATE UNIQUE INDEX idx_chat_items_group_shared_msg_id ON chat_items (user_id, group_id, group_member_id, shared_msg_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221001_shared_msg_id_indices
