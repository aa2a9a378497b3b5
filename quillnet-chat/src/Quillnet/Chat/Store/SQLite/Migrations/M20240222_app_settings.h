// The settings document of the apps.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240222_app_settings {

inline constexpr std::string_view up = R"sql(
CREATE TABLE app_settings (
  app_settings TEXT NOT NULL
);
)sql";

inline constexpr std::string_view down = R"sql(
DROP TABLE app_settings;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240222_app_settings
