// The client version of confirmations; the preset notification server also answers on its onion host.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220811_onion_hosts {

inline constexpr std::string_view up = R"sql(
ALTER TABLE conn_confirmations ADD COLUMN qmp_client_version INTEGER NULL;

UPDATE ntf_servers
SET ntf_host = 'ntf1.quillnet.example,xmn3o52kumof7fvce4b4ujg2yxrztv2jcjbsfdczoqhi7vnb4fpx44hy.onion'
WHERE ntf_host = 'ntf1.quillnet.example';
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20220811_onion_hosts
