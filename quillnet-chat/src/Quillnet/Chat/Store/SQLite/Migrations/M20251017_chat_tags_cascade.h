// A user's chat tags are deleted with the user: the stored definition of
// chat_tags gets ON DELETE CASCADE on user_id.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20251017_chat_tags_cascade {

inline constexpr std::string_view up = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'user_id INTEGER REFERENCES users', 'user_id INTEGER REFERENCES users ON DELETE CASCADE')
WHERE type = 'table' AND name = 'chat_tags';

PRAGMA writable_schema=RESET;
)sql";

inline constexpr std::string_view down = R"sql(
PRAGMA writable_schema=1;

UPDATE sqlite_master
SET sql = replace(sql, 'user_id INTEGER REFERENCES users ON DELETE CASCADE', 'user_id INTEGER REFERENCES users')
WHERE type = 'table' AND name = 'chat_tags';

PRAGMA writable_schema=RESET;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20251017_chat_tags_cascade
