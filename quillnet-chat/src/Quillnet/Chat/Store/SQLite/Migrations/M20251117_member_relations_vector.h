// Numbers the members of every group and adds the member relations vectors
// (NULL where the next migration computes them, empty elsewhere); also the two
// SQL functions that maintain the vectors inside SQLite, with their C entry
// points.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillnet/Chat/Types/MemberRelations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Util.h"

namespace Quillnet::Chat::Store::SQLite::Migrations::M20251117_member_relations_vector {

inline constexpr std::string_view up = R"sql(
ALTER TABLE group_members ADD COLUMN index_in_group INTEGER NOT NULL DEFAULT 0;

ALTER TABLE groups ADD COLUMN member_index INTEGER NOT NULL DEFAULT 0;

ALTER TABLE group_members ADD COLUMN member_relations_vector BLOB;

CREATE INDEX tmp_idx_group_members_group_id_group_member_id ON group_members(group_id, group_member_id);

CREATE TEMPORARY TABLE tmp_members_indexed AS
SELECT
  group_member_id,
  ROW_NUMBER() OVER (
    PARTITION BY group_id
    ORDER BY group_member_id ASC
  ) - 1 AS idx_in_group
FROM group_members;

CREATE INDEX tmp_idx_members_indexed ON tmp_members_indexed(group_member_id);

UPDATE group_members AS gm
SET index_in_group = (
  SELECT idx_in_group
  FROM tmp_members_indexed
  WHERE tmp_members_indexed.group_member_id = gm.group_member_id
);

DROP INDEX tmp_idx_group_members_group_id_group_member_id;
DROP INDEX tmp_idx_members_indexed;
DROP TABLE tmp_members_indexed;

CREATE UNIQUE INDEX idx_group_members_group_id_index_in_group ON group_members(group_id, index_in_group);

UPDATE groups AS g
SET member_index = COALESCE((
  SELECT MAX(index_in_group) + 1
  FROM group_members
  WHERE group_members.group_id = g.group_id
), 0);

UPDATE group_members
SET member_relations_vector = x''
WHERE group_id IN (
  SELECT mu.group_id
  FROM group_members mu
  WHERE mu.member_category = 'user'
    AND (
      mu.member_role NOT IN (CAST('admin' AS BLOB), CAST('owner' AS BLOB))
      OR mu.member_status IN ('removed', 'left', 'deleted')
    )
);
)sql";

inline constexpr std::string_view down = R"sql(
DROP INDEX idx_group_members_group_id_index_in_group;

ALTER TABLE group_members DROP COLUMN index_in_group;

ALTER TABLE groups DROP COLUMN member_index;

ALTER TABLE group_members DROP COLUMN member_relations_vector;
)sql";

namespace MemberRelations = Types::MemberRelations;
using Args = Messaging::Agent::Store::SQLite::Util::Args;

// set_member_vector_new_relation(vector, index, direction, relation): the
// vector with one entry written by setNewRelation; a negative index returns
// the vector unchanged. NULL or missing arguments read as the empty vector and
// 0; direction and relation count by their low byte.
void sqliteSetMemberVectorNewRelation(sqlite3_context* ctx, Args args);

// The state of one migrate_relations_vector evaluation: the entries of the
// rows seen so far, oldest first.
using MemberRelationsAcc = std::vector<std::pair<std::int64_t, MemberRelations::Relation>>;
MemberRelationsAcc emptyMemberRelations();

// One row of migrate_relations_vector(index, direction, intro_status): adds
// its entry. The relation follows from the status ("re-con", "to-con", "con",
// anything else MRIntroduced) and the direction. A status that is not valid
// UTF-8 fails the statement.
MemberRelationsAcc sqliteMemberRelationsStep(sqlite3_context* ctx, Args args, MemberRelationsAcc acc);

// The vector built from all rows, starting empty; where rows share an index
// the row fed first decides. No rows give the empty blob, never NULL.
void sqliteMemberRelationsFinal(sqlite3_context* ctx, MemberRelationsAcc acc);

}  // namespace Quillnet::Chat::Store::SQLite::Migrations::M20251117_member_relations_vector

// The entry points SQLite calls; failures become the statement's SQL error and
// nothing escapes them.
extern "C" {
void quillnet_set_member_vector_new_relation(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept;
void quillnet_member_relations_step(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept;
void quillnet_member_relations_final(sqlite3_context* ctx) noexcept;
}
