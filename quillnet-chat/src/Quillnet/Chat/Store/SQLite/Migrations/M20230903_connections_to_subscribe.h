// Marks connections that are still to be subscribed.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230903_connections_to_subscribe {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN to_subscribe INTEGER NOT NULL DEFAULT 0;
CREATE INDEX idx_connections_to_subscribe ON connections (to_subscribe);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_connections_to_subscribe;
ALTER TABLE connections DROP COLUMN to_subscribe;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230903_connections_to_subscribe
