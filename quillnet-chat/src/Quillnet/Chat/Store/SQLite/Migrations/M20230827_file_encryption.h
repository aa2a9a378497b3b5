// Key and nonce of files that are stored encrypted on this device.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230827_file_encryption {

inline constexpr std::string_view up = R"sql(
ALTER TABLE files ADD COLUMN file_crypto_key BLOB;
ALTER TABLE files ADD COLUMN file_crypto_nonce BLOB;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE files DROP COLUMN file_crypto_nonce;
ALTER TABLE files DROP COLUMN file_crypto_key;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230827_file_encryption
