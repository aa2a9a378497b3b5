// Keys and nonces of files stored encrypted: where a received file is saved, and the source of a sent file.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230829_crypto_files {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_files ADD COLUMN save_file_key BLOB;
ALTER TABLE rcv_files ADD COLUMN save_file_nonce BLOB;
ALTER TABLE snd_files ADD COLUMN src_file_key BLOB;
ALTER TABLE snd_files ADD COLUMN src_file_nonce BLOB;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE rcv_files DROP COLUMN save_file_key;
ALTER TABLE rcv_files DROP COLUMN save_file_nonce;
ALTER TABLE snd_files DROP COLUMN src_file_key;
ALTER TABLE snd_files DROP COLUMN src_file_nonce;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230829_crypto_files
