// A received file records whether the user approved its file relays.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240515_rcv_files_user_approved_relays {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_files ADD COLUMN user_approved_relays INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE rcv_files DROP COLUMN user_approved_relays;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240515_rcv_files_user_approved_relays
