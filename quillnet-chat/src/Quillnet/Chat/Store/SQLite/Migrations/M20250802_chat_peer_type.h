// Contact profiles tell what kind of peer they belong to.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20250802_chat_peer_type {

inline constexpr std::string_view up = R"sql(
ALTER TABLE contact_profiles ADD COLUMN chat_peer_type TEXT;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE contact_profiles DROP COLUMN chat_peer_type;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20250802_chat_peer_type
