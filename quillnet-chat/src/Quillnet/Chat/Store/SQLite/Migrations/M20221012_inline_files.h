// Adds inline file transfer: the inline mode of the offer and the mode used on
// each side, and the last delivery of a file sent inline.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221012_inline_files {

inline constexpr std::string_view up = R"sql(
DROP INDEX idx_messages_direct_shared_msg_id;

ALTER TABLE files ADD COLUMN file_inline TEXT;

ALTER TABLE rcv_files ADD COLUMN rcv_file_inline TEXT;

ALTER TABLE rcv_files ADD COLUMN file_inline TEXT;

ALTER TABLE snd_files ADD COLUMN file_inline TEXT;

ALTER TABLE snd_files ADD COLUMN last_inline_msg_delivery_id INTEGER;

CREATE UNIQUE INDEX idx_snd_files_last_inline_msg_delivery_id ON snd_files (last_inline_msg_delivery_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221012_inline_files
