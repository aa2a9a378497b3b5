// Users get a position in the order in which they were last made active.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240920_user_order {

inline constexpr std::string_view up = R"sql(
ALTER TABLE users ADD COLUMN active_order INTEGER NOT NULL DEFAULT 0;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE users DROP COLUMN active_order;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240920_user_order
