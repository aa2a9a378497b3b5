// A business chat remembers the member id of its customer.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20241205_business_chat_members {

inline constexpr std::string_view up = R"sql(
ALTER TABLE groups ADD COLUMN customer_member_id BLOB;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE groups DROP COLUMN customer_member_id;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20241205_business_chat_members
