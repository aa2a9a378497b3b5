// Business chats: an address can be a business address, and a group can be the
// business chat of such an address with its business and customer members.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20241128_business_chats {

inline constexpr std::string_view up = R"sql(
ALTER TABLE user_contact_links ADD COLUMN business_address INTEGER DEFAULT 0;
ALTER TABLE groups ADD COLUMN business_member_id BLOB;
ALTER TABLE groups ADD COLUMN business_chat TEXT;
ALTER TABLE groups ADD COLUMN business_xcontact_id BLOB;

CREATE INDEX idx_groups_business_xcontact_id ON groups (business_xcontact_id);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_groups_business_xcontact_id;

ALTER TABLE groups DROP COLUMN business_xcontact_id;
ALTER TABLE groups DROP COLUMN business_chat;
ALTER TABLE groups DROP COLUMN business_member_id;
ALTER TABLE user_contact_links DROP COLUMN business_address;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20241128_business_chats
