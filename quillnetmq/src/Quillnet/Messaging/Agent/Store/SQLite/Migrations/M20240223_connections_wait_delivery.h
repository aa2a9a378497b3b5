// When a connection was deleted while waiting for its messages to be delivered.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240223_connections_wait_delivery {

inline constexpr std::string_view up = R"sql(
ALTER TABLE connections ADD COLUMN deleted_at_wait_delivery TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE connections DROP COLUMN deleted_at_wait_delivery;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240223_connections_wait_delivery
