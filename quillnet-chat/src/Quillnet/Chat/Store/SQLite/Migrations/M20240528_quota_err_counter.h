// Connections count the quota errors of their queues.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240528_quota_err_counter {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN quota_err_counter INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE connections DROP COLUMN quota_err_counter;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240528_quota_err_counter
