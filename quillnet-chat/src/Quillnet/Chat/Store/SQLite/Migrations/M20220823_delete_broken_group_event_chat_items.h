// Deletes the group event chat items whose content was written nested twice.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220823_delete_broken_group_event_chat_items {

inline constexpr std::string_view up = R"sql(
DELETE FROM chat_items
WHERE item_content LIKE '%{"rcvGroupEvent":{"rcvGroupEvent":{%'
   OR item_content LIKE '%{"sndGroupEvent":{"sndGroupEvent":{%';
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220823_delete_broken_group_event_chat_items
