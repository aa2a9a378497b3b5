// Whether a connection has notifications enabled.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220817_connection_ntfs {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN enable_ntfs INTEGER;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220817_connection_ntfs
