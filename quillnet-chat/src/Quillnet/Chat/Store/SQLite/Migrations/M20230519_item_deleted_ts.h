// When a chat item was marked deleted.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230519_item_deleted_ts {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN item_deleted_ts TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE chat_items DROP COLUMN item_deleted_ts;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230519_item_deleted_ts
