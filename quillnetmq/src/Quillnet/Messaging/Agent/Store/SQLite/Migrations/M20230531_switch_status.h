// The state of a queue switch on both queue tables; receiving queues can be marked deleted.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230531_switch_status {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_queues ADD COLUMN switch_status TEXT;
ALTER TABLE rcv_queues ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0;
ALTER TABLE snd_queues ADD COLUMN switch_status TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE rcv_queues DROP COLUMN switch_status;
ALTER TABLE rcv_queues DROP COLUMN deleted;
ALTER TABLE snd_queues DROP COLUMN switch_status;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230531_switch_status
