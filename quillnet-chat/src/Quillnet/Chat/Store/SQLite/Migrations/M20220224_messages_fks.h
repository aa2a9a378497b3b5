// Links every message to its connection or its group.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220224_messages_fks {

inline constexpr std::string_view up = R"sql(
ALTER TABLE messages ADD COLUMN connection_id INTEGER REFERENCES connections ON DELETE CASCADE;

ALTER TABLE messages ADD COLUMN group_id INTEGER REFERENCES groups ON DELETE CASCADE;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220224_messages_fks
