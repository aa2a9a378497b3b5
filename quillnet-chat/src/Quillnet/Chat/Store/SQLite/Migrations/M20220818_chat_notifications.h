// Adds the notification switch of contacts and groups.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220818_chat_notifications {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN enable_ntfs INTEGER;

ALTER TABLE groups ADD COLUMN enable_ntfs INTEGER;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220818_chat_notifications
