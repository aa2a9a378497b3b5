// The retry intervals of sent messages.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230320_retry_state {

inline constexpr std::string_view up = R"sql(
ALTER TABLE snd_messages ADD COLUMN retry_int_slow INTEGER;
ALTER TABLE snd_messages ADD COLUMN retry_int_fast INTEGER;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE snd_messages DROP COLUMN retry_int_slow;
ALTER TABLE snd_messages DROP COLUMN retry_int_fast;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230320_retry_state
