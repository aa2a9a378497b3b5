// Whether the relays of a received file were approved.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240417_rcv_files_approved_relays {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_files ADD COLUMN approved_relays INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE rcv_files DROP COLUMN approved_relays;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240417_rcv_files_approved_relays
