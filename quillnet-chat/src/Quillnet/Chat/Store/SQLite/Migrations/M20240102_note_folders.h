// Note folders: chats of a user with itself, holding items and files; every
// existing user gets one.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240102_note_folders {

inline constexpr std::string_view up = R"sql(
CREATE TABLE note_folders (
  note_folder_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  chat_ts TEXT NOT NULL DEFAULT (datetime('now')),
  favorite INTEGER NOT NULL DEFAULT 0,
  unread_chat INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX note_folders_user_id ON note_folders (user_id);

ALTER TABLE chat_items ADD COLUMN note_folder_id INTEGER REFERENCES note_folders ON DELETE CASCADE;
CREATE INDEX chat_items_note_folder_id ON chat_items (note_folder_id);

ALTER TABLE files ADD COLUMN note_folder_id INTEGER REFERENCES note_folders ON DELETE CASCADE;
CREATE INDEX files_note_folder_id ON files (note_folder_id);

INSERT INTO note_folders (user_id) SELECT user_id FROM users;
-- An insert of no rows still leaves the table's counter at 0; a database
-- without users keeps no counter for its folders.
DELETE FROM sqlite_sequence WHERE name = 'note_folders' AND seq = 0;
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX files_note_folder_id;
ALTER TABLE files DROP COLUMN note_folder_id;

DROP INDEX chat_items_note_folder_id;
ALTER TABLE chat_items DROP COLUMN note_folder_id;

DROP INDEX note_folders_user_id;
DROP TABLE note_folders;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240102_note_folders
