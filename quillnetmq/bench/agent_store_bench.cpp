// The agent store's database layer against the raw SQLCipher C API on the
// same kind of file, in the same run. Every file is keyed with the same
// passphrase, so each open pays SQLCipher's key derivation.
//
//   BM_AgentStore_NewDatabase_Ours      createDBStore with the agent's
//                                       migrations on a fresh file: key
//                                       derivation, settings, all migrations
//   BM_AgentStore_NewDatabase_Raw       sqlite3_open_v2, sqlite3_key_v2, the
//                                       store's settings script and one read
//                                       of the schema, on a fresh file
//   BM_AgentStore_Reopen_Ours           createDBStore on a migrated file:
//                                       open, migrations table, applied list,
//                                       nothing to run
//   BM_AgentStore_Reopen_ReopenDBStore  reopenDBStore of a closed store on
//                                       that file: the open step alone
//   BM_AgentStore_Reopen_Raw            the raw open, key, settings and read
//                                       of the same file
//   BM_AgentStore_ImmediateInsert_Ours  runStoreTransaction with one INSERT
//                                       of a `servers` row (timed by hand)
//   BM_AgentStore_ImmediateInsert_Raw   BEGIN IMMEDIATE, the INSERT, COMMIT,
//                                       prepared once, on a second migrated file
//   BM_AgentStore_ConnectionWait_Priority/N  the wait of a priority caller for
//                                       the connection while N ordinary
//                                       threads keep running short
//                                       transactions on it (p50_us, p99_us)
//   BM_AgentStore_ConnectionWait_Ordinary/N  the wait of an ordinary caller
//                                       under the same load
//
// The open benchmarks and the waits time themselves (manual time): creating
// and removing files, closing stores and the pauses between waits stay out.
// Each open and insert benchmark of ours also runs its raw counterpart in
// every iteration and reports its mean (raw_ms, raw_us) and the ratio of the
// two (vs_raw).
// The files live in /dev/shm when it exists, so that the figures show the
// cost of the layers rather than of the disk's flushes.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "Quillnet/Messaging/Agent/Store/SQLite.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Common.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Migrations/App.h"
#include "bench/scratch_dir.h"
#include "kit/secret.h"

namespace {

namespace fs = std::filesystem;
namespace S = Quillnet::Messaging::Agent::Store::SQLite;
namespace C = Quillnet::Messaging::Agent::Store::SQLite::Common;
namespace DB = Quillnet::Messaging::Agent::Store::SQLite::DB;
namespace M = Quillnet::Messaging::Agent::Store::SQLite::Migrations;

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPassphrase = "agent store benchmark passphrase";
constexpr const char* kInsertServer = "INSERT INTO servers (host, port, key_hash) VALUES (?,?,?)";
constexpr const char* kTouchServer = "UPDATE servers SET key_hash = ? WHERE host = ? AND port = ?";
constexpr const char* kReadSchema = "SELECT count(*) FROM sqlite_master";
constexpr std::string_view kPort = "5223";
constexpr int kOpens = 12;          // iterations of each open benchmark (one key derivation each)
constexpr int kWaits = 3000;        // samples of each wait benchmark
constexpr int kMaxGapMicros = 200;  // the longest pause between two waits

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "agent_store_bench: %s\n", what.c_str());
  std::abort();
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A directory for every file of the run, removed at exit.
const fs::path& benchDir() {
  static const wispline::bench::ScratchDir dir("wispline_agent_store_bench");
  return dir.path();
}

// A database path in the run's directory, named like the agent's file.
std::string dbPath(const std::string& name) { return (benchDir() / (name + "_agent.db")).string(); }

// A path nothing exists at yet.
std::string freshPath(const char* prefix) {
  static std::int64_t next = 0;
  return dbPath(std::string(prefix) + "_" + std::to_string(next++));
}

void removeDatabase(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
}

// The options the chat core opens the agent database with: the key kept for
// reopening, no SQL functions, every statement of a microsecond or more
// recorded (threshold 0).
S::DBOpts agentOpts(const std::string& path) {
  S::DBOpts opts;
  opts.databasePath = path;
  opts.encryptionKey = kit::Secret(kPassphrase);
  opts.retainKey = true;
  opts.queryTracking = DB::QueryTracking{0};
  return opts;
}

// createDBStore with the agent's migrations, upgrading without asking.
std::shared_ptr<C::DBStore> openAgentStore(const std::string& path) {
  const M::MigrationConfig config{M::MigrationConfirmation::MCYesUp, std::nullopt};
  auto opened = S::createDBStore(agentOpts(path), M::App::appMigrations(), config);
  if (!opened) fail("migration refused: " + M::migrationErrorJSON(opened.error()));
  return std::move(opened).value();
}

// A migrated agent database at `path`, closed again.
void createMigrated(const std::string& path) {
  std::shared_ptr<C::DBStore> store = openAgentStore(path);
  S::closeDBStore(*store);
}

// The raw open: the flags, key call, busy timeout and settings of the
// store's connection, then one read of the schema.
sqlite3* rawOpen(const std::string& path) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  if (sqlite3_key_v2(db, "main", kPassphrase.data(), static_cast<int>(kPassphrase.size())) != SQLITE_OK) {
    fail(sqlite3_errmsg(db));
  }
  sqlite3_busy_timeout(db, 100);
  // The settings as the store applies them: full auto-vacuum only when the
  // file does not have it yet.
  const std::string settings(S::kSettingsBeforeAutoVacuum);
  if (sqlite3_exec(db, settings.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  sqlite3_stmt* mode = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA auto_vacuum;", -1, &mode, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  if (sqlite3_step(mode) != SQLITE_ROW) fail(sqlite3_errmsg(db));
  const bool full = sqlite3_column_int(mode, 0) == 1;
  sqlite3_finalize(mode);
  if (!full) {
    const std::string autoVacuum(S::kAutoVacuumSetting);
    if (sqlite3_exec(db, autoVacuum.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, kReadSchema, -1, &st, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  if (sqlite3_step(st) != SQLITE_ROW) fail(sqlite3_errmsg(db));
  benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  return db;
}

// A server key hash: 32 bytes.
const std::string& keyHash() {
  static const std::string hash(32, '\x5a');
  return hash;
}

// ---- opening ------------------------------------------------------------------
//
// Each step below opens once and gives the seconds of the open alone.

double newOurs() {
  const std::string path = freshPath("new_ours");
  const Clock::time_point start = Clock::now();
  std::shared_ptr<C::DBStore> store = openAgentStore(path);
  const double took = seconds(Clock::now() - start);
  S::closeDBStore(*store);
  store.reset();
  removeDatabase(path);
  return took;
}

double openRaw(const std::string& path) {
  const Clock::time_point start = Clock::now();
  sqlite3* db = rawOpen(path);
  const double took = seconds(Clock::now() - start);
  sqlite3_close_v2(db);
  return took;
}

double newRaw() {
  const std::string path = freshPath("new_raw");
  const double took = openRaw(path);
  removeDatabase(path);
  return took;
}

// The migrated file that every reopen opens.
const std::string& reopenFile() {
  static const std::string path = [] {
    std::string p = dbPath("reopen");
    createMigrated(p);
    return p;
  }();
  return path;
}

double reopenOurs() {
  const Clock::time_point start = Clock::now();
  std::shared_ptr<C::DBStore> store = openAgentStore(reopenFile());
  const double took = seconds(Clock::now() - start);
  if (store->isNewDatabase) fail("the reopened file counted as new");
  S::closeDBStore(*store);
  return took;
}

double reopenRaw() { return openRaw(reopenFile()); }

// Our step and the raw one alternate in every iteration; the time is ours,
// and the counters give the raw step's mean (raw_ms) and ours over raw on the
// same iterations (vs_raw), so that a drift in the machine's speed (the key
// derivation is most of every open) touches both sides alike.
template <class Ours, class Raw>
void pairedOpens(benchmark::State& state, Ours&& ours, Raw&& raw) {
  double oursTotal = 0;
  double rawTotal = 0;
  for (auto _ : state) {
    rawTotal += raw();
    const double took = ours();
    oursTotal += took;
    state.SetIterationTime(took);
  }
  state.counters["raw_ms"] = benchmark::Counter(rawTotal * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["vs_raw"] = oursTotal / rawTotal;
}

void BM_AgentStore_NewDatabase_Ours(benchmark::State& state) { pairedOpens(state, newOurs, newRaw); }

void BM_AgentStore_NewDatabase_Raw(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(newRaw());
}

void BM_AgentStore_Reopen_Ours(benchmark::State& state) { pairedOpens(state, reopenOurs, reopenRaw); }

void BM_AgentStore_Reopen_ReopenDBStore(benchmark::State& state) {
  std::shared_ptr<C::DBStore> store = openAgentStore(reopenFile());
  S::closeDBStore(*store);
  pairedOpens(
      state,
      [&] {
        const Clock::time_point start = Clock::now();
        S::reopenDBStore(*store);
        const double took = seconds(Clock::now() - start);
        S::closeDBStore(*store);
        return took;
      },
      reopenRaw);
}

void BM_AgentStore_Reopen_Raw(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(reopenRaw());
}

// ---- immediate transactions ---------------------------------------------------

// The host of the n-th inserted server row.
void hostName(char (&buf)[48], std::int64_t n) {
  std::snprintf(buf, sizeof buf, "relay-%lld.bench.example", static_cast<long long>(n));
}

std::shared_ptr<C::DBStore>& insertStore() {
  static std::shared_ptr<C::DBStore> store = openAgentStore(dbPath("insert_ours"));
  return store;
}

// The raw reference: its own migrated file, opened as the store opens one,
// with the three statements prepared once.
struct RawInsert {
  RawInsert() {
    const std::string path = dbPath("insert_raw");
    createMigrated(path);
    db = rawOpen(path);
    begin = prepare("BEGIN IMMEDIATE");
    insert = prepare(kInsertServer);
    commit = prepare("COMMIT");
  }
  RawInsert(const RawInsert&) = delete;
  RawInsert& operator=(const RawInsert&) = delete;
  ~RawInsert() {
    for (sqlite3_stmt* st : {begin, insert, commit}) sqlite3_finalize(st);
    sqlite3_close_v2(db);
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
  void insertServer(std::string_view host) {
    run(begin);
    sqlite3_bind_text(insert, 1, host.data(), static_cast<int>(host.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, kPort.data(), static_cast<int>(kPort.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 3, keyHash().data(), static_cast<int>(keyHash().size()), SQLITE_STATIC);
    run(insert);
    run(commit);
  }

  sqlite3* db = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* commit = nullptr;
};

RawInsert& rawInsert() {
  static RawInsert r;
  return r;
}

// Row numbers: fresh ones on every run of a benchmark.
std::int64_t nextOurs = 0;
std::int64_t nextRaw = 0;

// One insert through the store in every iteration, timed, and one raw insert
// before it, reported as raw_us and vs_raw as in the open benchmarks.
void BM_AgentStore_ImmediateInsert_Ours(benchmark::State& state) {
  C::DBStore& store = *insertStore();
  RawInsert& raw = rawInsert();
  char host[48];
  double oursTotal = 0;
  double rawTotal = 0;
  for (auto _ : state) {
    hostName(host, nextRaw++);
    const Clock::time_point rawStart = Clock::now();
    raw.insertServer(host);
    rawTotal += seconds(Clock::now() - rawStart);

    hostName(host, nextOurs++);
    const Clock::time_point start = Clock::now();
    const DB::Params params{std::string(host), std::string(kPort), DB::SQLBlob{keyHash()}};
    C::runStoreTransaction(store, false, [&](DB::Connection& db) { DB::execute(db, kInsertServer, params); });
    const double took = seconds(Clock::now() - start);
    oursTotal += took;
    state.SetIterationTime(took);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["raw_us"] = benchmark::Counter(rawTotal * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["vs_raw"] = oursTotal / rawTotal;
}

void BM_AgentStore_ImmediateInsert_Raw(benchmark::State& state) {
  RawInsert& raw = rawInsert();
  char host[48];
  for (auto _ : state) {
    hostName(host, nextRaw++);
    raw.insertServer(host);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- waiting for the connection -----------------------------------------------

// The store the waits are measured on, with a server row for each of up to
// 64 loading threads.
C::DBStore& waitStore() {
  static std::shared_ptr<C::DBStore> store = [] {
    std::shared_ptr<C::DBStore> s = openAgentStore(dbPath("wait"));
    C::runStoreTransaction(*s, false, [](DB::Connection& db) {
      char host[48];
      for (std::int64_t n = 0; n < 64; ++n) {
        hostName(host, n);
        DB::execute(db, kInsertServer, {std::string(host), std::string(kPort), DB::SQLBlob{keyHash()}});
      }
    });
    return s;
  }();
  return *store;
}

// The nearest-rank percentile `p` (0 < p <= 1) of sorted samples, in microseconds.
double percentileMicros(const std::vector<double>& sorted, double p) {
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1] * 1e6;
}

// Threads that keep the store busy: each loops on an immediate transaction
// updating its own server row, until destroyed.
class Load {
 public:
  Load(C::DBStore& store, int threads) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this, &store, i] {
        char host[48];
        hostName(host, i);
        const DB::Params params{DB::SQLBlob{keyHash()}, std::string(host), std::string(kPort)};
        try {
          while (!stop_.load(std::memory_order_relaxed)) {
            C::runStoreTransaction(store, false, [&](DB::Connection& db) { DB::execute(db, kTouchServer, params); });
            transactions_.fetch_add(1, std::memory_order_relaxed);
          }
        } catch (const std::exception& e) {
          fail(std::string("load: ") + e.what());
        }
      });
    }
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;
  ~Load() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
  }
  std::int64_t transactions() const { return transactions_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> transactions_{0};
  std::vector<std::thread> threads_;
};

// Per iteration: a random pause (untimed), then the time from asking for the
// connection to holding it, with `priority` as given.
void connectionWait(benchmark::State& state, bool priority) {
  C::DBStore& store = waitStore();
  std::vector<double> waits;
  waits.reserve(static_cast<std::size_t>(state.max_iterations));
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> gap(0, kMaxGapMicros);
  std::int64_t loadTransactions = 0;
  double loadSeconds = 0;
  {
    Load load(store, static_cast<int>(state.range(0)));
    const Clock::time_point started = Clock::now();
    for (auto _ : state) {
      std::this_thread::sleep_for(std::chrono::microseconds(gap(rng)));
      const Clock::time_point asked = Clock::now();
      Clock::time_point held;
      C::withConnectionPriority(store, priority, [&](DB::Connection&) { held = Clock::now(); });
      const double wait = seconds(held - asked);
      state.SetIterationTime(wait);
      waits.push_back(wait);
    }
    loadTransactions = load.transactions();
    loadSeconds = seconds(Clock::now() - started);
  }
  std::sort(waits.begin(), waits.end());
  state.counters["p50_us"] = percentileMicros(waits, 0.50);
  state.counters["p99_us"] = percentileMicros(waits, 0.99);
  state.counters["load_tx_per_s"] = static_cast<double>(loadTransactions) / loadSeconds;
}

void BM_AgentStore_ConnectionWait_Priority(benchmark::State& state) { connectionWait(state, true); }
void BM_AgentStore_ConnectionWait_Ordinary(benchmark::State& state) { connectionWait(state, false); }

}  // namespace

BENCHMARK(BM_AgentStore_NewDatabase_Ours)->UseManualTime()->Iterations(kOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentStore_NewDatabase_Raw)->UseManualTime()->Iterations(kOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentStore_Reopen_Ours)->UseManualTime()->Iterations(kOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentStore_Reopen_ReopenDBStore)->UseManualTime()->Iterations(kOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentStore_Reopen_Raw)->UseManualTime()->Iterations(kOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentStore_ImmediateInsert_Ours)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentStore_ImmediateInsert_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentStore_ConnectionWait_Priority)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(kWaits)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentStore_ConnectionWait_Ordinary)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(kWaits)
    ->Unit(benchmark::kMicrosecond);
