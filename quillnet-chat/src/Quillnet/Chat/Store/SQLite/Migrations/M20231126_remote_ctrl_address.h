// The address, interface and port a remote host connection listens on.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20231126_remote_ctrl_address {

inline constexpr std::string_view up = R"sql(
ALTER TABLE remote_hosts ADD COLUMN bind_addr TEXT;
ALTER TABLE remote_hosts ADD COLUMN bind_iface TEXT;
ALTER TABLE remote_hosts ADD COLUMN bind_port INTEGER;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE remote_hosts DROP COLUMN bind_port;
ALTER TABLE remote_hosts DROP COLUMN bind_iface;
ALTER TABLE remote_hosts DROP COLUMN bind_addr;
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20231126_remote_ctrl_address
