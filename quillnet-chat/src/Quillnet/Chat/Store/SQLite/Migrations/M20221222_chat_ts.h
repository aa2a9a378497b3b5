// Adds the time of the last activity of contact and group chats.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221222_chat_ts {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN chat_ts TEXT;

ALTER TABLE groups ADD COLUMN chat_ts TEXT;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221222_chat_ts
