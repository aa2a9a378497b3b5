// Delivery receipts of sent messages.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230701_delivery_receipts {

inline constexpr std::string_view up = R"sql(
ALTER TABLE snd_messages ADD COLUMN rcpt_internal_id INTEGER;
ALTER TABLE snd_messages ADD COLUMN rcpt_status TEXT;

CREATE INDEX idx_snd_messages_rcpt_internal_id ON snd_messages (conn_id, rcpt_internal_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_snd_messages_rcpt_internal_id;

ALTER TABLE snd_messages DROP COLUMN rcpt_internal_id;
ALTER TABLE snd_messages DROP COLUMN rcpt_status;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230701_delivery_receipts
