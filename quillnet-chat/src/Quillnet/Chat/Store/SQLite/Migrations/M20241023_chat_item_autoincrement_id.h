// Chat item ids are never reused: the stored definition makes the key
// AUTOINCREMENT, and its counter starts from the largest existing id.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20241023_chat_item_autoincrement_id {

inline constexpr std::string_view up = R"sql(
INSERT INTO sqlite_sequence (name, seq)
SELECT 'chat_items', max(chat_item_id) FROM chat_items;

PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'INTEGER PRIMARY KEY', 'INTEGER PRIMARY KEY AUTOINCREMENT')
WHERE type = 'table' AND name = 'chat_items';

PRAGMA writable_schema=RESET;
)sql";

inline constexpr std::string_view down = R"sql(
DELETE FROM sqlite_sequence WHERE name = 'chat_items';

PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'INTEGER PRIMARY KEY AUTOINCREMENT', 'INTEGER PRIMARY KEY')
WHERE type = 'table' AND name = 'chat_items';

PRAGMA writable_schema=RESET;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20241023_chat_item_autoincrement_id
