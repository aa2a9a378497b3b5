// Marks live messages.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221214_live_message {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN item_live INTEGER;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221214_live_message
