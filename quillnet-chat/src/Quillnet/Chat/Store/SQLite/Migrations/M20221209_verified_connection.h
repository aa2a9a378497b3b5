// Adds the verified security code of a connection and when it was verified.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221209_verified_connection {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN security_code TEXT;

ALTER TABLE connections ADD COLUMN security_code_verified_at TEXT;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221209_verified_connection
