#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quillnet/Chat/Mobile.h"
#include "Quillnet/Chat/Store/SQLite/Migrations.h"
#include "Quillnet/Chat/Store/SQLite/Migrations/M20251117_member_relations_vector.h"
#include "Quillnet/Chat/Types/MemberRelations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/Testing/MigrationFixture.h"

namespace {

using namespace Quillnet::Chat::Types::MemberRelations;
using enum MemberRelation;
using enum IntroductionDirection;
namespace Store = Quillnet::Messaging::Agent::Store::SQLite;
namespace DB = Store::DB;
namespace Util = Store::Util;
namespace Mig = Store::Migrations;
namespace Testing = Quillnet::Messaging::Agent::Store::Testing;

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

std::string hex(const std::string& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
    out += ' ';
  }
  return out;
}

#define EXPECT_BYTES(actual, expected) EXPECT_EQ(hex(actual), hex(expected))

// ---- the vector -------------------------------------------------------------

TEST(MemberRelationsVector, ByteCodesOfBothEnumerations) {
  const std::pair<MemberRelation, int> relations[] = {
      {MRNew, 0}, {MRIntroduced, 1}, {MRSubjectConnected, 2}, {MRReferencedConnected, 3}, {MRConnected, 4}};
  for (auto [relation, code] : relations) {
    EXPECT_EQ(toRelationInt(relation), code);
    // Both directions: bit 3 carries the direction, bits 0-2 the relation.
    EXPECT_BYTES(setNewRelation(0, IDSubjectIntroduced, relation, ""), bytes({code}));
    EXPECT_BYTES(setNewRelation(0, IDReferencedIntroduced, relation, ""), bytes({0x08 | code}));
    EXPECT_EQ(getRelation_(0, bytes({0x08 | code})), Relation(IDReferencedIntroduced, relation));
  }
  EXPECT_EQ(toIntroDirInt(IDSubjectIntroduced), 0);
  EXPECT_EQ(toIntroDirInt(IDReferencedIntroduced), 1);
}

TEST(MemberRelationsVector, ReadsEntriesAndAbsentOnes) {
  struct Case {
    const char* name;
    std::string vector;
    std::int64_t index;
    Relation expected;
  };
  const Case cases[] = {
      {"empty vector, index 0", "", 0, {IDSubjectIntroduced, MRNew}},
      {"empty vector, index -1", "", -1, {IDSubjectIntroduced, MRNew}},
      {"negative index in a full vector", bytes({0x0C}), -1, {IDSubjectIntroduced, MRNew}},
      {"at the length", bytes({0x0C, 0x0C}), 2, {IDSubjectIntroduced, MRNew}},
      {"far beyond the end", bytes({0x0C}), INT64_MAX, {IDSubjectIntroduced, MRNew}},
      {"referenced introduced, subject connected", bytes({0x00, 0x0A}), 1, {IDReferencedIntroduced, MRSubjectConnected}},
      {"bits 4-7 are not read", bytes({0x3B}), 0, {IDReferencedIntroduced, MRReferencedConnected}},
      {"relation codes 5-7 read as new", bytes({0x05, 0x0E, 0xF7}), 1, {IDReferencedIntroduced, MRNew}},
      {"code 7 without direction", bytes({0x05, 0x0E, 0xF7}), 2, {IDSubjectIntroduced, MRNew}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(getRelation_(c.index, c.vector), c.expected);
  }
}

TEST(MemberRelationsVector, WritesKeepWhatTheirRuleDoesNotReplace) {
  struct Case {
    const char* name;
    std::string result;
    std::string expected;
  };
  const std::string original = bytes({0x09, 0x02});
  const Case cases[] = {
      {"relation beyond the end grows with zero bytes", setRelation(5, MRIntroduced, original),
       bytes({0x09, 0x02, 0x00, 0x00, 0x00, 0x01})},
      {"relation keeps the direction bit", setRelation(0, MRConnected, bytes({0x0A})), bytes({0x0C})},
      {"relation keeps bits 4-7", setRelation(0, MRNew, bytes({0xFB})), bytes({0xF8})},
      {"full write keeps bits 4-7, replaces the direction", setNewRelation(0, IDSubjectIntroduced, MRIntroduced, bytes({0x3B})),
       bytes({0x31})},
      {"full write beyond the end", setNewRelation(2, IDReferencedIntroduced, MRIntroduced, ""),
       bytes({0x00, 0x00, 0x09})},
      {"negative index is skipped", setNewRelation(-1, IDReferencedIntroduced, MRConnected, original), original},
      {"empty list", setRelations({}, original), original},
      {"only negative indexes", setRelations({{-1, MRConnected}, {-7, MRIntroduced}}, original), original},
      {"last entry of a batch decides", setRelations({{2, MRIntroduced}, {2, MRConnected}}, ""),
       bytes({0x00, 0x00, 0x04})},
      {"batch grows once to its largest index",
       setNewRelations({{3, {IDReferencedIntroduced, MRIntroduced}}, {-2, {IDSubjectIntroduced, MRConnected}},
                        {0, {IDSubjectIntroduced, MRSubjectConnected}}},
                       bytes({0x3C})),
       bytes({0x32, 0x00, 0x00, 0x09})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(c.result, c.expected);
  }
  EXPECT_BYTES(original, bytes({0x09, 0x02}));  // never modified
}

TEST(MemberRelationsVector, NegativeIndexesAreNeverExaminedAndEntriesSeeEarlierWrites) {
  std::vector<std::pair<int, std::uint8_t>> seen;
  auto update = [&](int value, std::uint8_t old) {
    seen.emplace_back(value, old);
    return static_cast<std::uint8_t>(old + value);
  };
  const std::vector<std::pair<std::int64_t, int>> entries = {{1, 0x10}, {-1, 99}, {1, 0x01}, {3, 0x02}};
  EXPECT_BYTES(setRelations_(update, entries, bytes({0x07, 0x20})), bytes({0x07, 0x31, 0x00, 0x02}));
  const std::vector<std::pair<int, std::uint8_t>> expected = {{0x10, 0x20}, {0x01, 0x30}, {0x02, 0x00}};
  EXPECT_EQ(seen, expected);
}

TEST(MemberRelationsVector, ConnectionReportsOnlyMoveForward) {
  // Rows: the current entry; columns: reported subject / referenced connected.
  struct Case {
    MemberRelation current;
    MemberRelation afterSubject;
    MemberRelation afterReferenced;
  };
  const Case cases[] = {
      {MRNew, MRSubjectConnected, MRReferencedConnected},
      {MRIntroduced, MRSubjectConnected, MRReferencedConnected},
      {MRSubjectConnected, MRSubjectConnected, MRConnected},
      {MRReferencedConnected, MRConnected, MRReferencedConnected},
      {MRConnected, MRConnected, MRConnected},
  };
  for (const Case& c : cases) {
    for (IntroductionDirection direction : {IDSubjectIntroduced, IDReferencedIntroduced}) {
      SCOPED_TRACE(std::to_string(toRelationInt(c.current)) + " dir " + std::to_string(toIntroDirInt(direction)));
      // Entry 1, with bits 4-7 set, between two other entries.
      const std::string vector = setNewRelation(1, direction, c.current, bytes({0x04, 0x50, 0x01}));
      const auto after = [&](MemberRelation reported) { return setRelationConnected(1, reported, vector); };
      const auto expect = [&](MemberRelation relation) {
        return bytes({0x04, 0x50 | (toIntroDirInt(direction) << 3) | toRelationInt(relation), 0x01});
      };
      EXPECT_BYTES(after(MRSubjectConnected), expect(c.afterSubject));
      EXPECT_BYTES(after(MRReferencedConnected), expect(c.afterReferenced));
      EXPECT_BYTES(after(MRIntroduced), vector);
      EXPECT_BYTES(after(MRConnected), vector);
      EXPECT_BYTES(after(MRNew), vector);
    }
  }
  // Absent entries count as new: the vector grows; negative indexes change nothing.
  EXPECT_BYTES(setRelationConnected(7, MRSubjectConnected, bytes({0x01, 0x01})),
               bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}));
  EXPECT_BYTES(setRelationConnected(-1, MRSubjectConnected, bytes({0x01, 0x01})), bytes({0x01, 0x01}));
  // A code 5-7 entry reads as new and is replaced in its relation bits only.
  EXPECT_BYTES(setRelationConnected(0, MRReferencedConnected, bytes({0x0F})), bytes({0x0B}));
}

TEST(MemberRelationsVector, IndexesOfARelation) {
  struct Case {
    const char* name;
    MemberRelation relation;
    std::string vector;
    std::vector<std::int64_t> expected;
  };
  const Case cases[] = {
      {"code 7 reads as new", MRNew, bytes({0x07, 0x01}), {0}},
      {"direction does not matter", MRIntroduced, bytes({0x01, 0x09, 0x02}), {0, 1}},
      {"only existing entries", MRNew, "", {}},
      {"ascending over the whole vector", MRConnected, bytes({0x04, 0x00, 0xFC, 0x0C, 0x03}), {0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(getRelationsIndexes(c.relation, c.vector), c.expected);
  }
}

// ---- the SQL functions ------------------------------------------------------

// Database files in a temporary directory; the migration tests below open
// them at prefixes of the chat list.
class ChatDatabaseTest : public Testing::MigrationFixture {
 protected:
  ChatDatabaseTest()
      : MigrationFixture({Quillnet::Chat::Store::SQLite::Migrations::migrations(), "member_relations", "chat.db",
                          Quillnet::Chat::Mobile::chatDBFunctions(), Mig::MigrationConfirmation::MCYesUp}) {}

  static Store::DBOpts options(const std::string& file, std::vector<Store::SQLiteFuncDef> functions) {
    // An empty key: a plain database file.
    return Store::DBOpts{file, std::move(functions), kit::Secret(std::string_view()), true, false, DB::TQSlow{1'000'000}};
  }

  // Runs `action` on the store's connection, outside any transaction.
  template <class F>
  static auto with(Store::DBStore& store, F&& action) {
    return Store::Common::withConnectionPriority(store, false, std::forward<F>(action));
  }

  // The rows of `sql`, each column shown through SQL's quote().
  static std::vector<std::vector<std::string>> rows(DB::Connection& db, std::string_view sql) {
    return DB::query_(db, sql, [](const DB::Row& row) {
      std::vector<std::string> out;
      for (const DB::SQLData& v : row) {
        if (const auto* s = std::get_if<std::string>(&v)) {
          out.push_back(*s);
        } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
          out.push_back(std::to_string(*i));
        } else {
          out.push_back(std::string(DB::sqlTypeName(v)));
        }
      }
      return out;
    });
  }
  static std::string value(DB::Connection& db, std::string_view sql) {
    auto r = rows(db, sql);
    if (r.size() != 1 || r[0].size() != 1) throw std::runtime_error("expected one value");
    return r[0][0];
  }
  // The SQL error of a statement that must fail.
  static std::string failure(DB::Connection& db, std::string_view sql) {
    try {
      DB::execute_(db, sql);
    } catch (const DB::SQLError& e) {
      return e.message();
    }
    return "(no failure)";
  }
};

TEST(ChatDBFunctions, TwoDefinitionsInOrder) {
  const auto& functions = Quillnet::Chat::Mobile::chatDBFunctions();
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(functions[0].name, "migrate_relations_vector");
  EXPECT_EQ(functions[0].argCount, 3);
  const auto* aggregate = std::get_if<Util::SQLiteAggrPtrs>(&functions[0].callbacks);
  ASSERT_NE(aggregate, nullptr);
  EXPECT_EQ(aggregate->step, &quillnet_member_relations_step);
  EXPECT_EQ(aggregate->final, &quillnet_member_relations_final);
  EXPECT_EQ(functions[1].name, "set_member_vector_new_relation");
  EXPECT_EQ(functions[1].argCount, 4);
  const auto* scalar = std::get_if<Util::SQLiteFuncPtr>(&functions[1].callbacks);
  ASSERT_NE(scalar, nullptr);
  EXPECT_TRUE(scalar->deterministic);
  EXPECT_EQ(scalar->scalar, &quillnet_set_member_vector_new_relation);
}

TEST_F(ChatDatabaseTest, SetMemberVectorNewRelation) {
  auto store = Store::createDBStore(options(path("fn.db"), Quillnet::Chat::Mobile::chatDBFunctions()));
  with(*store, [&](DB::Connection& db) {
    struct Case {
      const char* args;
      const char* expected;  // quote() of the result
    };
    const Case cases[] = {
        {"NULL, 2, 1, 1", "X'000009'"},
        {"x'0132', 0, 0, 2", "X'0232'"},  // bits 4-7 stay, direction and relation replaced
        {"x'3B', 0, 0, 1", "X'31'"},
        {"x'0102', -1, 1, 4", "X'0102'"},  // negative index: unchanged
        {"NULL, -1, 1, 4", "X''"},         // ... an empty blob, not NULL
        {"x'0102', -1, 'no', 'no'", "X'0102'"},
        {"x'', 0, 0, 7", "X'00'"},          // code 7 writes MRNew
        {"x'', 0, 0, 260", "X'04'"},        // low byte 4
        {"x'', 0, 257, 1", "X'09'"},        // low byte 1: referenced introduced
        {"x'', 0, 2, 1", "X'01'"},          // any other direction: subject introduced
        {"x'FF', NULL, NULL, NULL", "X'F0'"},  // index 0, MRNew, subject introduced
        {"x'', '2', '1', 3.9", "X'00000B'"},   // SQLite's integer conversions
        {"x'07', 1, 1, 4", "X'070C'"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args);
      EXPECT_EQ(value(db, std::string("SELECT quote(set_member_vector_new_relation(") + c.args + "))"), c.expected);
    }
    // In an UPDATE, the way the group store calls it.
    DB::execute_(db, "CREATE TABLE m (id INTEGER PRIMARY KEY, member_relations_vector BLOB)");
    DB::execute_(db, "INSERT INTO m VALUES (1, NULL), (2, x'3C01')");
    DB::execute(db, "UPDATE m SET member_relations_vector = set_member_vector_new_relation(member_relations_vector, ?, ?, ?)",
                {std::int64_t{1}, std::int64_t{toIntroDirInt(IDReferencedIntroduced)},
                 std::int64_t{toRelationInt(MRSubjectConnected)}});
    EXPECT_EQ(rows(db, "SELECT id, quote(member_relations_vector) FROM m ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"1", "X'000A'"}, {"2", "X'3C0A'"}}));
    // Deterministic, so it may appear in an index expression.
    DB::execute_(db, "CREATE INDEX m_first ON m (set_member_vector_new_relation(member_relations_vector, 0, 0, 1))");
    EXPECT_EQ(failure(db, "SELECT set_member_vector_new_relation(x'', 1, 1)"),
              "wrong number of arguments to function set_member_vector_new_relation()");
  });
}

TEST_F(ChatDatabaseTest, MigrateRelationsVector) {
  auto store = Store::createDBStore(options(path("agg.db"), Quillnet::Chat::Mobile::chatDBFunctions()));
  with(*store, [&](DB::Connection& db) {
    struct Case {
      const char* name;
      const char* rows;      // VALUES rows (index, direction, status), fed in this order
      const char* expected;  // quote() of the result
    };
    const Case cases[] = {
        {"statuses and directions", "(0, 0, 're-con'), (2, 1, 're-con'), (1, 0, 'to-con')", "X'02030B'"},
        {"to-con referenced, con both ways", "(0, 1, 'to-con'), (1, 0, 'con'), (2, 1, 'con')", "X'0A040C'"},
        {"the row fed first decides", "(1, 0, 'con'), (1, 1, 'new')", "X'0004'"},
        {"... in either order", "(1, 1, 'new'), (1, 0, 'con')", "X'0009'"},
        {"negative index ignored", "(-1, 1, 'con'), (0, 1, 'con'), (-5, 0, 're-con')", "X'0C'"},
        {"other, empty and NULL statuses", "(0, 0, 'other'), (1, 1, NULL), (2, 0, ''), (3, 1, 'CON')",
         "X'01090109'"},
        {"NULL index and direction read as 0", "(NULL, NULL, 'con')", "X'04'"},
        {"low byte of the direction", "(0, 257, 're-con'), (1, 256, 're-con')", "X'0B02'"},
        {"status given as a blob", "(0, 0, CAST('con' AS BLOB))", "X'04'"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(value(db, std::string("SELECT quote(migrate_relations_vector(column1, column2, column3)) FROM (VALUES ") +
                              c.rows + ")"),
                c.expected);
    }
    // No rows: the empty blob, not NULL.
    EXPECT_EQ(value(db, "SELECT quote(migrate_relations_vector(1, 0, 'con')) FROM (SELECT 1 WHERE 0)"), "X''");
    EXPECT_EQ(value(db, "SELECT typeof(migrate_relations_vector(1, 0, 'con')) FROM (SELECT 1 WHERE 0)"), "blob");
    // Each group of rows has its own list.
    EXPECT_EQ(rows(db,
                   "SELECT column1, quote(migrate_relations_vector(column2, column3, column4)) "
                   "FROM (VALUES (1, 0, 0, 'con'), (2, 1, 1, 'con'), (1, 2, 0, 're-con'), (3, 0, 0, 'x')) "
                   "GROUP BY column1 ORDER BY column1"),
              (std::vector<std::vector<std::string>>{{"1", "X'040002'"}, {"2", "X'000C'"}, {"3", "X'01'"}}));
    // A status that is not UTF-8 fails the statement, also after good rows;
    // the connection goes on working.
    for (const char* bad : {"x'FF'", "CAST(x'63C3' AS TEXT)"}) {
      SCOPED_TRACE(bad);
      const std::string message =
          failure(db, std::string("SELECT migrate_relations_vector(column1, 0, column2) FROM (VALUES (0, 'con'), (1, ") +
                          bad + "))");
      EXPECT_NE(message.find("Cannot decode byte '\\x"), std::string::npos) << message;
      EXPECT_NE(message.find("invalid UTF-8"), std::string::npos) << message;
    }
    EXPECT_EQ(value(db, "SELECT quote(migrate_relations_vector(0, 0, 'con'))"), "X'04'");
    EXPECT_EQ(failure(db, "SELECT migrate_relations_vector(0, 0)"),
              "wrong number of arguments to function migrate_relations_vector()");
  });
}

// ---- the migrations ---------------------------------------------------------

class MemberRelationsMigrationTest : public ChatDatabaseTest {
 protected:
  std::shared_ptr<Store::DBStore> migrate(std::string_view last, Mig::MigrationConfirmation confirm,
                                          std::vector<Store::SQLiteFuncDef> functions) {
    auto r = Store::createDBStore(options(path("chat.db"), std::move(functions)), through(last),
                                  Mig::MigrationConfig{confirm, std::nullopt});
    if (!r) throw std::runtime_error(Mig::migrationErrorDescription(false, r.error()));
    return std::move(r).value();
  }
  std::shared_ptr<Store::DBStore> migrate(std::string_view last,
                                          Mig::MigrationConfirmation confirm = Mig::MigrationConfirmation::MCYesUp) {
    return migrate(last, confirm, Quillnet::Chat::Mobile::chatDBFunctions());
  }

  // Groups and members in the shape the app stored them before the vectors:
  //   group 1: the user is admin and connected; members 12, 5, 9 (inserted in
  //            that order) with introductions among them;
  //   group 2: no members;
  //   group 3: the user is a plain member; one introduction;
  //   group 4: the user is owner but has left;
  //   group 5: the user is owner and connected; no introductions.
  void insertGroups(Store::DBStore& store) {
    with(store, [](DB::Connection& db) {
      // Only the rows under test; the users, profiles and names they refer to
      // do not matter here.
      DB::execute_(db, "PRAGMA foreign_keys = OFF");
      DB::execute_(db, R"sql(
INSERT INTO groups (group_id, user_id, local_display_name, created_at, updated_at) VALUES
  (1, 1, 'g1', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (2, 1, 'g2', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (3, 1, 'g3', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (4, 1, 'g4', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (5, 1, 'g5', '2024-01-01 00:00:00', '2024-01-01 00:00:00')
)sql");
      DB::execute_(db, R"sql(
INSERT INTO group_members (group_member_id, group_id, member_id, member_role, member_category, member_status,
                           user_id, local_display_name, contact_profile_id, created_at, updated_at) VALUES
  (12, 1, x'0C', CAST('member' AS BLOB), 'pre', 'connected', 1, 'm12', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (5, 1, x'05', CAST('admin' AS BLOB), 'user', 'connected', 1, 'm5', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (9, 1, x'09', CAST('member' AS BLOB), 'post', 'announced', 1, 'm9', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (20, 3, x'14', CAST('member' AS BLOB), 'user', 'connected', 1, 'm20', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (21, 3, x'15', CAST('admin' AS BLOB), 'host', 'connected', 1, 'm21', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (30, 4, x'1E', CAST('owner' AS BLOB), 'user', 'left', 1, 'm30', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (31, 4, x'1F', CAST('member' AS BLOB), 'host', 'connected', 1, 'm31', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (40, 5, x'28', CAST('owner' AS BLOB), 'user', 'creator', 1, 'm40', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (41, 5, x'29', CAST('member' AS BLOB), 'pre', 'connected', 1, 'm41', 1, '2024-01-01 00:00:00', '2024-01-01 00:00:00')
)sql");
      DB::execute_(db, R"sql(
INSERT INTO group_member_intros (re_group_member_id, to_group_member_id, intro_status, created_at, updated_at) VALUES
  (9, 12, 're-con', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (5, 9, 'con', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (12, 5, 'new', '2024-01-01 00:00:00', '2024-01-01 00:00:00'),
  (21, 20, 'con', '2024-01-01 00:00:00', '2024-01-01 00:00:00')
)sql");
      DB::execute_(db, "PRAGMA foreign_keys = ON");
    });
  }

  static std::vector<std::vector<std::string>> members(DB::Connection& db) {
    return rows(db,
                "SELECT group_member_id, index_in_group, quote(member_relations_vector) FROM group_members "
                "ORDER BY group_member_id");
  }
  static std::vector<std::vector<std::string>> groups(DB::Connection& db) {
    return rows(db, "SELECT group_id, member_index FROM groups ORDER BY group_id");
  }
  static std::vector<std::string> names(DB::Connection& db, std::string_view sql) {
    std::vector<std::string> out;
    for (auto& row : rows(db, sql)) out.push_back(row.at(0));
    return out;
  }
  static std::vector<std::string> pendingColumns(DB::Connection& db) {
    return names(db, "SELECT name FROM pragma_table_info('pending_group_messages') ORDER BY cid");
  }
  static std::vector<std::string> pendingIndexes(DB::Connection& db) {
    return names(db,
                 "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'pending_group_messages' "
                 "AND sql IS NOT NULL ORDER BY name");
  }
};

using Rows = std::vector<std::vector<std::string>>;

TEST_F(MemberRelationsMigrationTest, NumbersMembersAndBuildsVectorsFromIntroductions) {
  insertGroups(*migrate("20251017_chat_tags_cascade"));

  auto store = migrate("20251117_member_relations_vector");
  with(*store, [&](DB::Connection& db) {
    // Numbered by group_member_id within each group; NULL vectors only where
    // the user is an admin or owner still in the group.
    EXPECT_EQ(members(db), (Rows{{"5", "0", "NULL"},
                                 {"9", "1", "NULL"},
                                 {"12", "2", "NULL"},
                                 {"20", "0", "X''"},
                                 {"21", "1", "X''"},
                                 {"30", "0", "X''"},
                                 {"31", "1", "X''"},
                                 {"40", "0", "NULL"},
                                 {"41", "1", "NULL"}}));
    EXPECT_EQ(groups(db), (Rows{{"1", "3"}, {"2", "0"}, {"3", "2"}, {"4", "2"}, {"5", "2"}}));
    // The numbering is unique per group; the temporary objects are gone.
    EXPECT_NE(failure(db, "UPDATE group_members SET index_in_group = 0 WHERE group_member_id = 9"), "(no failure)");
    EXPECT_EQ(value(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'tmp%'"), "0");
    EXPECT_EQ(value(db, "SELECT count(*) FROM sqlite_temp_master"), "0");
  });
  Store::closeDBStore(*store);

  store = migrate("20251128_migrate_member_relations");
  with(*store, [&](DB::Connection& db) {
    EXPECT_EQ(members(db), (Rows{{"5", "0", "X'000409'"},  // to 9 "con"; 12 introduced to it, "new"
                                 {"9", "1", "X'0C0002'"},  // 5 introduced to it "con"; to 12 "re-con"
                                 {"12", "2", "X'010B'"},   // to 5 "new"; 9 introduced to it "re-con"
                                 {"20", "0", "X''"},       // left alone despite its introduction
                                 {"21", "1", "X''"},
                                 {"30", "0", "X''"},
                                 {"31", "1", "X''"},
                                 {"40", "0", "X''"},  // no introductions: empty, not NULL
                                 {"41", "1", "X''"}}));
    EXPECT_EQ(pendingColumns(db),
              (std::vector<std::string>{"pending_group_message_id", "group_member_id", "message_id", "created_at",
                                        "updated_at"}));
    EXPECT_EQ(pendingIndexes(db), (std::vector<std::string>{"idx_pending_group_messages_group_member_id",
                                                            "idx_pending_group_messages_message_id"}));
  });
}

TEST_F(MemberRelationsMigrationTest, DownScriptsRestoreTheEarlierSchema) {
  std::vector<std::string> columnsBefore, indexesBefore, memberColumnsBefore, groupColumnsBefore;
  {
    auto store = migrate("20251017_chat_tags_cascade");
    with(*store, [&](DB::Connection& db) {
      columnsBefore = pendingColumns(db);
      indexesBefore = pendingIndexes(db);
      memberColumnsBefore = names(db, "SELECT name FROM pragma_table_info('group_members') ORDER BY cid");
      groupColumnsBefore = names(db, "SELECT name FROM pragma_table_info('groups') ORDER BY cid");
    });
    Store::closeDBStore(*store);
  }
  ASSERT_NE(std::find(columnsBefore.begin(), columnsBefore.end(), "group_member_intro_id"), columnsBefore.end());
  auto store = migrate("20251128_migrate_member_relations");
  // Each migration's own down script, newest first.
  const auto down = [&](std::string_view name) {
    const std::optional<std::string> script = list()[indexOf(name)].down;
    ASSERT_TRUE(script.has_value());
    with(*store, [&](DB::Connection& db) {
      auto r = db.sqliteConnection.exec_script(*script);
      ASSERT_TRUE(r.ok()) << r.error().message();
    });
  };
  down("20251128_migrate_member_relations");
  with(*store, [&](DB::Connection& db) {
    // The column comes back at the end, with its type and reference.
    std::vector<std::string> columns = pendingColumns(db);
    EXPECT_EQ(columns.back(), "group_member_intro_id");
    std::sort(columns.begin(), columns.end());
    std::sort(columnsBefore.begin(), columnsBefore.end());
    EXPECT_EQ(columns, columnsBefore);
    EXPECT_EQ(pendingIndexes(db), indexesBefore);
    EXPECT_EQ(rows(db,
                   "SELECT p.type, f.\"table\", f.on_delete FROM pragma_table_info('pending_group_messages') p "
                   "JOIN pragma_foreign_key_list('pending_group_messages') f ON f.\"from\" = p.name "
                   "WHERE p.name = 'group_member_intro_id'"),
              (Rows{{"INTEGER", "group_member_intros", "CASCADE"}}));
  });
  down("20251117_member_relations_vector");
  with(*store, [&](DB::Connection& db) {
    EXPECT_EQ(names(db, "SELECT name FROM pragma_table_info('group_members') ORDER BY cid"), memberColumnsBefore);
    EXPECT_EQ(names(db, "SELECT name FROM pragma_table_info('groups') ORDER BY cid"), groupColumnsBefore);
    EXPECT_EQ(value(db, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_group_members_group_id_index_in_group'"),
              "0");
  });
}

TEST_F(MemberRelationsMigrationTest, FillingVectorsNeedsTheAggregateOnTheConnection) {
  Store::closeDBStore(*migrate("20251117_member_relations_vector"));
  try {
    (void)migrate("20251128_migrate_member_relations", Mig::MigrationConfirmation::MCYesUp, {});
    ADD_FAILURE() << "no failure raised";
  } catch (const DB::SQLError& e) {
    EXPECT_EQ(e.message(), "no such function: migrate_relations_vector");
  }
}

}  // namespace
