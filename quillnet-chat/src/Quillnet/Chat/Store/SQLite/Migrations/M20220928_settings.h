// Adds per-user settings.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220928_settings {

inline constexpr std::string_view up = R"sql(
CREATE TABLE settings (
  settings_id INTEGER PRIMARY KEY,
  chat_item_ttl INTEGER,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220928_settings
