// Deletes the chat items about group features, written in an older form.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20221129_delete_group_feature_items {

inline constexpr std::string_view up = R"sql(
DELETE FROM chat_items
WHERE item_content LIKE '%{"rcvGroupFeature":{%'
   OR item_content LIKE '%{"sndGroupFeature":{%';
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20221129_delete_group_feature_items
