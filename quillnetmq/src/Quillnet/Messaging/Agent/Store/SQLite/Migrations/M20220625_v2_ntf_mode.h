// The notification mode of tokens; tokens registered before it are dropped.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220625_v2_ntf_mode {

inline constexpr std::string_view up = R"sql(
ALTER TABLE ntf_tokens ADD COLUMN ntf_mode TEXT NULL;

DELETE FROM ntf_tokens;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220625_v2_ntf_mode
