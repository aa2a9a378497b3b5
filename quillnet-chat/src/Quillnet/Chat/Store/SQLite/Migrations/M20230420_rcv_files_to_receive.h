// Marks received files that are to be downloaded.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20230420_rcv_files_to_receive {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_files ADD COLUMN to_receive INTEGER;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE rcv_files DROP COLUMN to_receive;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20230420_rcv_files_to_receive
