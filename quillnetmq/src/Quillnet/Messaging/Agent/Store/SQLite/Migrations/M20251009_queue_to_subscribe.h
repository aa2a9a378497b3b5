// Receiving queues waiting to be subscribed.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20251009_queue_to_subscribe {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_queues ADD COLUMN to_subscribe INTEGER NOT NULL DEFAULT 0;

CREATE INDEX idx_rcv_queues_to_subscribe ON rcv_queues (to_subscribe);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_rcv_queues_to_subscribe;

ALTER TABLE rcv_queues DROP COLUMN to_subscribe;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20251009_queue_to_subscribe
