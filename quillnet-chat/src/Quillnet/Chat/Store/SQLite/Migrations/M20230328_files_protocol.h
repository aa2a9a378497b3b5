// The protocol a file travels by; files written so far went over relays.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230328_files_protocol {

inline constexpr std::string_view up = R"sql(
ALTER TABLE files ADD COLUMN protocol TEXT NOT NULL DEFAULT 'qmp';
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE files DROP COLUMN protocol;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230328_files_protocol
