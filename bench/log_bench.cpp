// Records per second through kit::log into a real file, against a reference
// that formats the same lines with fmt and writes them with buffered fwrite
// from one thread (no queue, no escaping, no ordering across threads).
//
// Every iteration writes a batch and then waits until it is on the file, so
// the figure counts the writer's work, not only the hand-over.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "kit/log.h"

namespace {

constexpr std::string_view kLogModule = "wispline::bench";
constexpr int kBatch = 10000;

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The benchmark process's logger: an unlinked temporary file, installed once;
// `descriptor` is a second handle to empty it between runs.
struct BenchLog {
  BenchLog() {
    char path[] = "/tmp/wispline_log_bench_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) std::abort();
    ::unlink(path);
    ::fcntl(fd, F_SETFL, O_APPEND);
    descriptor = ::dup(fd);
    kit::log::install(fd, kit::log::Level::Info);
  }
  void empty() const {
    kit::log::flush();
    if (::ftruncate(descriptor, 0) != 0) std::abort();
  }
  int descriptor = -1;
};

const BenchLog& bench_log() {
  static const BenchLog log;
  return log;
}

void BM_Logger(benchmark::State& state) {
  if (state.thread_index() == 0) bench_log().empty();
  const std::string user = "alice";
  std::int64_t chat_id = state.thread_index() * 1'000'000'000LL;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      KIT_LOG_INFO("Message forwarded", {"chat_id", chat_id++}, {"user", user}, {"bytes", 1234});
    }
    kit::log::flush();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Logger)->Threads(1)->Threads(4)->UseRealTime();

// The same lines, formatted with fmt and written by stdio from one thread.
void BM_ReferenceFmtFwrite(benchmark::State& state) {
  std::FILE* file = std::tmpfile();
  if (!file) std::abort();
  const std::string user = "alice";
  std::int64_t chat_id = 0;
  fmt::memory_buffer line;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      line.clear();
      fmt::format_to(std::back_inserter(line),
                     R"({{"bytes":{},"chat_id":{},"level":"INFO","message":"{}","target":"{}",)"
                     R"("timestamp":{},"user":"{}"}})"
                     "\n",
                     1234, chat_id++, "Message forwarded", kLogModule, now_ms(), user);
      std::fwrite(line.data(), 1, line.size(), file);
    }
    std::fflush(file);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  std::fclose(file);
}
BENCHMARK(BM_ReferenceFmtFwrite)->UseRealTime();

}  // namespace
