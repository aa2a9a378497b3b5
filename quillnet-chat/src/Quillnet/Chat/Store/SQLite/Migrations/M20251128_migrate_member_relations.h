// Builds the member relations vector of every member that still has none from
// the recorded introductions, through the SQL aggregate
// migrate_relations_vector (registered on the connection before migrations
// run): as the introduced member (direction 0) and as the member introduced
// to (direction 1). Then drops the introduction reference of pending group
// messages, which the vectors replace; undoing it brings back an empty column.
#pragma once

#include <string_view>

namespace Quillnet::Chat::Store::SQLite::Migrations::M20251128_migrate_member_relations {

inline constexpr std::string_view up = R"sql(
UPDATE group_members AS m
SET member_relations_vector = (
  SELECT migrate_relations_vector(r.idx, r.direction, r.intro_status)
  FROM (
    SELECT mt.index_in_group AS idx, 0 AS direction, i.intro_status AS intro_status
    FROM group_member_intros i
    JOIN group_members mt ON mt.group_member_id = i.to_group_member_id
    WHERE i.re_group_member_id = m.group_member_id
    UNION ALL
    SELECT mr.index_in_group AS idx, 1 AS direction, i.intro_status AS intro_status
    FROM group_member_intros i
    JOIN group_members mr ON mr.group_member_id = i.re_group_member_id
    WHERE i.to_group_member_id = m.group_member_id
  ) AS r
)
WHERE m.member_relations_vector IS NULL;

DROP INDEX idx_pending_group_messages_group_member_intro_id;

ALTER TABLE pending_group_messages DROP COLUMN group_member_intro_id;
)sql";

inline constexpr std::string_view down = R"sql(
ALTER TABLE pending_group_messages ADD COLUMN group_member_intro_id INTEGER REFERENCES group_member_intros ON DELETE CASCADE;

CREATE INDEX idx_pending_group_messages_group_member_intro_id ON pending_group_messages (group_member_intro_id);
)sql";

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20251128_migrate_member_relations
