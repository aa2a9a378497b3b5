// Calls keep a UUID, the empty text for calls stored before it existed.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240827_calls_uuid {

inline constexpr std::string_view up = R"sql(
ALTER TABLE calls ADD COLUMN call_uuid TEXT NOT NULL DEFAULT "";
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE calls DROP COLUMN call_uuid;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240827_calls_uuid
