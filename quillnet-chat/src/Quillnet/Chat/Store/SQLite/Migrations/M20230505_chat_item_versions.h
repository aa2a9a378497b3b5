// Earlier versions of edited chat items.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230505_chat_item_versions {

inline constexpr std::string_view up = R"sql(
CREATE TABLE chat_item_versions (
  chat_item_version_id INTEGER PRIMARY KEY AUTOINCREMENT,
  chat_item_id INTEGER NOT NULL REFERENCES chat_items ON DELETE CASCADE,
  msg_content TEXT NOT NULL,
  item_version_ts TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_chat_item_versions_chat_item_id ON chat_item_versions (chat_item_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_chat_item_versions_chat_item_id;
DROP TABLE chat_item_versions;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230505_chat_item_versions
