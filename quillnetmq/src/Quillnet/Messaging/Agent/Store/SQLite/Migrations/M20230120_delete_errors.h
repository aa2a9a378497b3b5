// Failed deletions of receiving queues are counted; users can be marked deleted.
#pragma once

#include <string_view>

namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230120_delete_errors {

inline constexpr std::string_view up = R"sql(
PRAGMA ignore_check_constraints=ON;

ALTER TABLE rcv_queues ADD COLUMN delete_errors INTEGER DEFAULT 0 CHECK (delete_errors NOT NULL);
UPDATE rcv_queues SET delete_errors = 0;

ALTER TABLE users ADD COLUMN deleted INTEGER DEFAULT 0 CHECK (deleted NOT NULL);
UPDATE users SET deleted = 0;

PRAGMA ignore_check_constraints=OFF;
)sql";

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Migrations::M20230120_delete_errors
