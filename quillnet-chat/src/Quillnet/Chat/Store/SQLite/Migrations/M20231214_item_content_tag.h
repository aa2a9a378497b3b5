// The kind of a chat item's content, kept beside the content.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231214_item_content_tag {

inline constexpr std::string_view up = R"sql(
ALTER TABLE chat_items ADD COLUMN item_content_tag TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE chat_items DROP COLUMN item_content_tag;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231214_item_content_tag
