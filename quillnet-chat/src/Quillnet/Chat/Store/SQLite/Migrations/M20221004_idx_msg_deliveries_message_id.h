// Indexes message deliveries by message.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221004_idx_msg_deliveries_message_id {

inline constexpr std::string_view up = R"sql(
CREATE INDEX idx_msg_deliveries_message_id ON msg_deliveries (message_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221004_idx_msg_deliveries_message_id
