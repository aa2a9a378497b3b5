// The relay server's key hash kept with queues, commands and notification subscriptions.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230217_server_key_hash {

inline constexpr std::string_view up = R"sql(
ALTER TABLE rcv_queues ADD COLUMN server_key_hash BLOB NULL;
ALTER TABLE snd_queues ADD COLUMN server_key_hash BLOB NULL;
ALTER TABLE commands ADD COLUMN server_key_hash BLOB NULL;
ALTER TABLE ntf_subscriptions ADD COLUMN qmp_server_key_hash BLOB NULL;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230217_server_key_hash
