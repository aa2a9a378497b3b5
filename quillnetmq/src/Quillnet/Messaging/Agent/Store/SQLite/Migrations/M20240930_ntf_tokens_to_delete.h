// Tokens still to be deleted on their notification server.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240930_ntf_tokens_to_delete {

inline constexpr std::string_view up = R"sql(
CREATE TABLE ntf_tokens_to_delete (
  ntf_token_to_delete_id INTEGER PRIMARY KEY,
  ntf_host TEXT NOT NULL,
  ntf_port TEXT NOT NULL,
  ntf_key_hash BLOB NOT NULL,
  tkn_id BLOB NOT NULL,
  tkn_priv_key BLOB NOT NULL,
  del_failed INTEGER DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

inline constexpr std::string_view down = R"sql(
DROP TABLE ntf_tokens_to_delete;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20240930_ntf_tokens_to_delete
