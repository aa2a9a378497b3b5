// One command's round trip through the chat worker thread, reply reading
// included, side by side with the same command sent and read on the calling
// thread straight into the (stand-in) core: the difference is what the
// worker thread and its channels add. A third reference is the bare floor of
// that difference: a round trip to another thread and back through a mutex
// and condition variable (two wake-ups, as a command and its reply need).
// Reported as p50 and p99 in µs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "api_types/responses.h"
#include "client/client.h"
#include "ffi_core/call.h"
#include "json_fixtures.h"
#include "kit/async/runtime.h"
#include "standin.h"

namespace {

namespace api = quilloxide::api_types;
namespace client = quilloxide::client;
namespace ffi_core = quilloxide::ffi_core;
namespace standin = quilloxide::standin;
using Clock = std::chrono::steady_clock;

const std::string& active_user_reply() {
  static const std::string text = R"({"result":{"type":"activeUser","user":)" + bench::user_json() + "}}";
  return text;
}

// A stand-in core answering "/user" with the active user, whenever asked.
std::shared_ptr<standin::Core> user_core() {
  auto core = standin::next_core();
  core->expect("/users", standin::Answer::text(R"({"result":{"type":"usersList","users":[{}]}})"));
  core->expect("/_start", standin::Answer::text(R"({"result":{"type":"chatStarted"}})"));
  core->respond_with([](const std::string&) { return standin::Answer::text(active_user_reply()); });
  return core;
}

bool is_active_user(const std::variant<api::ShowActiveUserResponse, client::BadResponseError>& response) {
  return std::holds_alternative<api::ShowActiveUserResponse>(response);
}

// Per-iteration times as p50 and p99 counters.
void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

boost::asio::awaitable<bool> round_trip(const client::Client& c) {
  client::RawReply reply = co_await c.send_raw("/user");
  const auto* text = std::get_if<std::string>(&reply);
  co_return text != nullptr && is_active_user(client::read_response<api::ShowActiveUserResponse>(*text));
}

boost::asio::awaitable<void> timed_round_trips(benchmark::State& state, const client::Client& c,
                                               std::vector<double>& micros) {
  // Untimed first: the worker is serving commands when the timed loop starts.
  for (int i = 0; i < 100; ++i) co_await round_trip(c);
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool ok = co_await round_trip(c);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("the reply did not read as the active user");
      break;
    }
  }
}

void BM_ThroughWorker(benchmark::State& state) {
  static kit::async::Runtime runtime(1);
  static std::optional<client::Started> started = [] {
    auto core = user_core();
    auto result = runtime.block_on(client::ffi::init({"bench", false}, {"./bench", std::nullopt}));
    if (auto* s = std::get_if<client::Started>(&result)) return std::optional<client::Started>(std::move(*s));
    return std::optional<client::Started>();
  }();
  if (!started) {
    state.SkipWithError("the stand-in core did not start");
    return;
  }
  std::vector<double> micros;
  micros.reserve(1 << 20);
  runtime.block_on(timed_round_trips(state, started->client, micros));
  report_percentiles(state, micros);
}

void BM_DirectCall(benchmark::State& state) {
  static chat_ctrl ctrl = [] {
    ffi_core::start_core_runtime();
    auto core = user_core();
    chat_ctrl opened = nullptr;
    std::free(chat_migrate_init("./bench-direct", "", "yesUp", &opened));
    return opened;
  }();
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = Clock::now();
    ffi_core::CallResult reply = ffi_core::QuillnetChat::send_cmd(ctrl, "/user");
    const auto* text = std::get_if<std::string>(&reply);
    const bool ok = text != nullptr && is_active_user(client::read_response<api::ShowActiveUserResponse>(*text));
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("the reply did not read as the active user");
      break;
    }
  }
  report_percentiles(state, micros);
}

void BM_ThreadHandoff(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  enum class Turn { Caller, Echo, Stop } turn = Turn::Caller;
  std::thread echo([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return turn != Turn::Caller; });
      if (turn == Turn::Stop) return;
      turn = Turn::Caller;
      changed.notify_all();
    }
  });
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = Clock::now();
    std::unique_lock lock(mutex);
    turn = Turn::Echo;
    changed.notify_all();
    changed.wait(lock, [&] { return turn == Turn::Caller; });
    lock.unlock();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  {
    std::lock_guard lock(mutex);
    turn = Turn::Stop;
  }
  changed.notify_all();
  echo.join();
  report_percentiles(state, micros);
}

BENCHMARK(BM_ThreadHandoff)->Name("client/thread_handoff_reference")->UseRealTime();
BENCHMARK(BM_DirectCall)->Name("client/show_active_user/direct_call_reference")->UseRealTime();
BENCHMARK(BM_ThroughWorker)->Name("client/show_active_user/through_worker")->UseRealTime();

}  // namespace
