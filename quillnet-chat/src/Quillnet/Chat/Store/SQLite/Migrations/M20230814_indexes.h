// Chat items by user and status, for counting unread items.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230814_indexes {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_chat_items_user_id_item_status ON chat_items (user_id, item_status);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_items_user_id_item_status;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230814_indexes
