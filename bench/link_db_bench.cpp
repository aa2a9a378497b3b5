// Message links on the encrypted link database through our layer, against
// the raw SQLCipher C API doing the same work on a table of the same shape in
// a second file with the same key and settings, in the same run.
//
//   BM_LinkDb_InsertPair_Ours  one tg_to_qnc and one qnc_to_tg row per
//                              transaction, through kit::sql: transact() and
//                              cached statements, as forwarding records a pair
//   BM_LinkDb_InsertPair_Raw   BEGIN IMMEDIATE, the two inserts, COMMIT, with
//                              prepared statements reused
//   BM_LinkDb_Lookup_Ours      MessageLinker::qnc_id and tg_id of a stored pair
//   BM_LinkDb_Lookup_Raw       the same two selects: reset, bind, step, read
//
// The files live in /dev/shm when it exists, so that the figures show the
// cost of the layers rather than of the disk's flushes.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/scratch_dir.h"
#include "bridge/db/db.h"
#include "bridge/db/message_linker.h"
#include "kit/secret.h"
#include "kit/sql.h"

namespace {

namespace fs = std::filesystem;
namespace db = wispline::bridge::db;

constexpr std::int64_t kPreloaded = 10000;  // pairs stored before the look-ups
constexpr std::string_view kPassphrase = "benchmark passphrase";
constexpr const char* kInsertTg =
    "INSERT INTO tg_to_qnc (tg_chat_id, tg_msg_id, qnc_user_id, qnc_msg_id) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kInsertQnc =
    "INSERT INTO qnc_to_tg (qnc_user_id, qnc_msg_id, tg_chat_id, tg_msg_id) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kSelectQnc = "SELECT qnc_user_id, qnc_msg_id FROM tg_to_qnc WHERE tg_chat_id=?1 AND tg_msg_id=?2";
constexpr const char* kSelectTg = "SELECT tg_chat_id, tg_msg_id FROM qnc_to_tg WHERE qnc_user_id=?1 AND qnc_msg_id=?2";

// The pair number n: Telegram chat n % 64, message n; Quillnet user n % 64 + 1, item n.
std::int64_t chat_of(std::int64_t n) { return n % 64; }
std::int64_t user_of(std::int64_t n) { return n % 64 + 1; }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "link_db_bench: %s\n", what.c_str());
  std::abort();
}

// A directory for both files, removed at exit.
const fs::path& bench_dir() {
  static const wispline::bench::ScratchDir dir("wispline_link_db_bench");
  return dir.path();
}

// Our side: the link database as the bridge task opens it.
kit::sql::Database& ours() {
  static kit::sql::Database conn = [] {
    const fs::path old = fs::current_path();
    fs::current_path(bench_dir());
    auto opened = db::init(db::DbKey::from_passphrase(kit::Secret(kPassphrase)));
    fs::current_path(old);
    if (!opened) fail(opened.error().message());
    if (auto r = db::create_link_tables(*opened); !r) fail(r.error().message());
    return std::move(opened).value();
  }();
  return conn;
}

// The reference: the same settings through the C API.
struct Raw {
  Raw() {
    // The same depth and name as ours: every read transaction looks for a journal beside the file.
    fs::create_directory(bench_dir() / "rw");
    const std::string path = (bench_dir() / "rw" / "wispline_bridge.db").string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                               SQLITE_OPEN_EXRESCODE, nullptr) != SQLITE_OK) {
      fail("open raw");
    }
    const auto key = db::DbKey::from_passphrase(kit::Secret(kPassphrase));
    if (sqlite3_key_v2(db, "main", key.text().data(), static_cast<int>(key.text().size())) != SQLITE_OK) fail("key");
    sqlite3_busy_timeout(db, 5000);
    const std::string schema = std::string(db::kBatchK) + std::string(db::kBatchM);
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    begin = prepare("BEGIN IMMEDIATE");
    commit = prepare("COMMIT");
    insert_tg = prepare(kInsertTg);
    insert_qnc = prepare(kInsertQnc);
    select_qnc = prepare(kSelectQnc);
    select_tg = prepare(kSelectTg);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    return st;
  }
  void run(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  void insert(sqlite3_stmt* st, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    sqlite3_bind_int64(st, 1, a);
    sqlite3_bind_int64(st, 2, b);
    sqlite3_bind_int64(st, 3, c);
    sqlite3_bind_int64(st, 4, d);
    run(st);
  }
  void insert_pair(std::int64_t n) {
    run(begin);
    insert(insert_tg, chat_of(n), n, user_of(n), n);
    insert(insert_qnc, user_of(n), n, chat_of(n), n);
    run(commit);
  }
  // One look-up: both columns of the single row, NULL-checked.
  std::int64_t lookup(sqlite3_stmt* st, std::int64_t a, std::int64_t b) {
    sqlite3_bind_int64(st, 1, a);
    sqlite3_bind_int64(st, 2, b);
    std::int64_t sum = -1;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_INTEGER &&
        sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
      sum = sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 1);
    }
    sqlite3_reset(st);
    return sum;
  }

  sqlite3* db = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* insert_tg = nullptr;
  sqlite3_stmt* insert_qnc = nullptr;
  sqlite3_stmt* select_qnc = nullptr;
  sqlite3_stmt* select_tg = nullptr;
};

Raw& raw() {
  static Raw r;
  return r;
}

kit::sql::Result<void> insert_pair_ours(kit::sql::Database& conn, std::int64_t n) {
  return conn.transact([&]() -> kit::sql::Result<void> {
    if (auto r = conn.execute(kInsertTg, chat_of(n), n, user_of(n), n); !r) return r;
    return conn.execute(kInsertQnc, user_of(n), n, chat_of(n), n);
  });
}

// Pair numbers for inserts: fresh ones on every run of a benchmark, past the preloaded ones.
std::int64_t next_ours = kPreloaded;
std::int64_t next_raw = kPreloaded;

void preload() {
  static const bool done = [] {
    for (std::int64_t n = 0; n < kPreloaded; ++n) {
      if (auto r = insert_pair_ours(ours(), n); !r) fail(r.error().message());
      raw().insert_pair(n);
    }
    return true;
  }();
  (void)done;
}

void BM_LinkDb_InsertPair_Ours(benchmark::State& state) {
  preload();
  kit::sql::Database& conn = ours();
  for (auto _ : state) {
    if (auto r = insert_pair_ours(conn, next_ours++); !r) fail(r.error().message());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LinkDb_InsertPair_Raw(benchmark::State& state) {
  preload();
  Raw& r = raw();
  for (auto _ : state) r.insert_pair(next_raw++);
  state.SetItemsProcessed(state.iterations());
}

// A pseudo-random walk over the preloaded pairs.
std::int64_t pick(std::uint64_t& seed) {
  seed = seed * 6364136223846793005u + 1442695040888963407u;
  return static_cast<std::int64_t>((seed >> 33) % static_cast<std::uint64_t>(kPreloaded));
}

void BM_LinkDb_Lookup_Ours(benchmark::State& state) {
  preload();
  db::MessageLinker links(ours());
  std::uint64_t seed = 1;
  for (auto _ : state) {
    const std::int64_t n = pick(seed);
    auto qnc = links.qnc_id(chat_of(n), static_cast<std::int32_t>(n));
    auto tg = links.tg_id(wispline::core::UserId(user_of(n)), n);
    if (!qnc || !tg || !qnc->id || !tg->id) fail("look-up");
    benchmark::DoNotOptimize(qnc->id->msg_id + tg->id->msg_id);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_LinkDb_Lookup_Raw(benchmark::State& state) {
  preload();
  Raw& r = raw();
  std::uint64_t seed = 1;
  for (auto _ : state) {
    const std::int64_t n = pick(seed);
    const std::int64_t a = r.lookup(r.select_qnc, chat_of(n), n);
    const std::int64_t b = r.lookup(r.select_tg, user_of(n), n);
    if (a < 0 || b < 0) fail("raw look-up");
    benchmark::DoNotOptimize(a + b);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

}  // namespace

BENCHMARK(BM_LinkDb_InsertPair_Ours);
BENCHMARK(BM_LinkDb_InsertPair_Raw);
BENCHMARK(BM_LinkDb_Lookup_Ours);
BENCHMARK(BM_LinkDb_Lookup_Raw);
