// Opening the chat database: a new file receiving all its migrations, and an
// existing, fully migrated file with nothing to run, beside the raw SQLCipher
// open and read of the same file. The files have no key, so SQLCipher's key
// derivation (the same for both sides) stays out of the figures.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "Quillnet/Chat/Mobile.h"
#include "Quillnet/Chat/Store/SQLite/Migrations.h"
#include "bench/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace S = Quillnet::Messaging::Agent::Store::SQLite;
namespace M = Quillnet::Chat::Store::SQLite::Migrations;

const fs::path& benchDir() {
  static const wispline::bench::ScratchDir dir("wispline_chat_store_bench");
  return dir.path();
}

std::shared_ptr<S::DBStore> openChat(const std::string& path) {
  S::DBOpts opts{path, Quillnet::Chat::Mobile::chatDBFunctions(), kit::Secret(std::string_view()), false, false,
                 S::DB::TQSlow{5000}};
  auto opened = M::createChatStore(opts, M::MigrationConfig{S::Migrations::MigrationConfirmation::MCYesUp, {}});
  if (!opened) throw std::runtime_error(S::Migrations::migrationErrorJSON(opened.error()));
  return std::move(opened).value();
}

void BM_ChatStore_NewDatabase(benchmark::State& state) {
  const std::string path = (benchDir() / "new_chat.db").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    state.ResumeTiming();
    std::shared_ptr<S::DBStore> store = openChat(path);
    S::closeDBStore(*store);
  }
}
BENCHMARK(BM_ChatStore_NewDatabase)->Unit(benchmark::kMillisecond);

const std::string& migratedFile() {
  static const std::string path = [] {
    const std::string p = (benchDir() / "existing_chat.db").string();
    S::closeDBStore(*openChat(p));
    return p;
  }();
  return path;
}

void BM_ChatStore_OpenExisting(benchmark::State& state) {
  const std::string& path = migratedFile();
  for (auto _ : state) {
    std::shared_ptr<S::DBStore> store = openChat(path);
    S::closeDBStore(*store);
  }
}
BENCHMARK(BM_ChatStore_OpenExisting)->Unit(benchmark::kMillisecond);

// The raw side: open, the settings, and one read of the schema.
void BM_ChatStore_OpenExisting_Raw(benchmark::State& state) {
  const std::string& path = migratedFile();
  const std::string settings(S::kSettingsBeforeAutoVacuum);
  for (auto _ : state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
    sqlite3_exec(db, settings.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    sqlite3_step(st);
    benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
  }
}
BENCHMARK(BM_ChatStore_OpenExisting_Raw)->Unit(benchmark::kMillisecond);

}  // namespace
