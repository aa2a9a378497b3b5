// Sent items, and their per-member statuses in groups, tell whether they went
// through a proxy relay.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240510_chat_items_via_proxy {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN via_proxy INTEGER;
ALTER TABLE group_snd_item_statuses ADD COLUMN via_proxy INTEGER;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE group_snd_item_statuses DROP COLUMN via_proxy;
ALTER TABLE chat_items DROP COLUMN via_proxy;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240510_chat_items_via_proxy
