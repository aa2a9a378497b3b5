// Adds the automatic reply of a contact address and the address a connection
// was made through.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20220626_auto_reply {

inline constexpr std::string_view up = R"sql(
ALTER TABLE user_contact_links ADD COLUMN auto_reply_msg_content TEXT;

ALTER TABLE connections ADD COLUMN via_user_contact_link INTEGER REFERENCES user_contact_links (user_contact_link_id) ON DELETE SET NULL;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20220626_auto_reply
