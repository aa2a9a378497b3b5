// Users of the agent: every connection belongs to one. An existing database gets user 1, owning every connection it
// has; a new one starts without users (see new_up).
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230110_users {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

CREATE TABLE users (
  user_id INTEGER PRIMARY KEY AUTOINCREMENT
);

INSERT INTO users (user_id) VALUES (1);

ALTER TABLE connections ADD COLUMN user_id INTEGER CHECK (user_id NOT NULL)
  REFERENCES users ON DELETE CASCADE;

CREATE INDEX idx_connections_user ON connections (user_id);

CREATE INDEX idx_commands_conn_id ON commands (conn_id);

UPDATE connections SET user_id = 1;

PRAGMA ignore_check_constraints=OFF;
)sql";

// The same without the first user and the assignment of connections to it.
inline constexpr std::string_view new_up = R"sql(
PRAGMA ignore_check_constraints=ON;

CREATE TABLE users (
  user_id INTEGER PRIMARY KEY AUTOINCREMENT
);

ALTER TABLE connections ADD COLUMN user_id INTEGER CHECK (user_id NOT NULL)
  REFERENCES users ON DELETE CASCADE;

CREATE INDEX idx_connections_user ON connections (user_id);

CREATE INDEX idx_commands_conn_id ON commands (conn_id);

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230110_users
