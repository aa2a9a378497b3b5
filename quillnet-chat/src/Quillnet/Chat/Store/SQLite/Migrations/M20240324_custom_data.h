// Data of the apps' own, kept with contacts and groups.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240324_custom_data {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contacts ADD COLUMN custom_data BLOB;
ALTER TABLE groups ADD COLUMN custom_data BLOB;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups DROP COLUMN custom_data;
ALTER TABLE contacts DROP COLUMN custom_data;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240324_custom_data
