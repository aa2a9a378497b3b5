// Users, contacts and groups keep their own overrides of the UI theme (JSON).
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20240430_ui_theme {

inline constexpr std::string_view up = R"sql(
ALTER TABLE users ADD COLUMN ui_themes TEXT;
ALTER TABLE contacts ADD COLUMN ui_themes TEXT;
ALTER TABLE groups ADD COLUMN ui_themes TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups DROP COLUMN ui_themes;
ALTER TABLE contacts DROP COLUMN ui_themes;
ALTER TABLE users DROP COLUMN ui_themes;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20240430_ui_theme
