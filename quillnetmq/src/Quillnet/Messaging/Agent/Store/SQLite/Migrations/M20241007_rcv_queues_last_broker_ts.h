// The server time of the last message received on a queue.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20241007_rcv_queues_last_broker_ts {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_queues ADD COLUMN last_broker_ts TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE rcv_queues DROP COLUMN last_broker_ts;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20241007_rcv_queues_last_broker_ts
