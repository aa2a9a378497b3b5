// Adds the status of every chat item; existing received items count as read and
// sent items as sent.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220205_chat_item_status {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE chat_items ADD COLUMN item_status TEXT CHECK (item_status NOT NULL);

UPDATE chat_items SET item_status = 'rcv_read' WHERE item_sent = 0;

UPDATE chat_items SET item_status = 'snd_sent' WHERE item_sent = 1;

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220205_chat_item_status
