// Adds disappearing chat items: their time to live and when they are deleted.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221212_chat_items_timed {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN timed_ttl INTEGER;

ALTER TABLE chat_items ADD COLUMN timed_delete_at TEXT;

CREATE INDEX idx_chat_items_timed_delete_at ON chat_items (timed_delete_at);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221212_chat_items_timed
