// Chat items keep the tag of their message content, so that reports and other
// kinds can be found without reading the content.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20241230_reports {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN msg_content_tag TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE chat_items DROP COLUMN msg_content_tag;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20241230_reports
