#include "kit/async/runtime.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

namespace kit::async {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;

std::string current_thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Lets `count` parties meet; false when they did not all arrive in time.
class Rendezvous {
 public:
  explicit Rendezvous(std::size_t count) : count_(count) {}
  bool arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (++arrived_ == count_) cv_.notify_all();
    return cv_.wait_for(lock, 10s, [&] { return arrived_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t count_;
  std::size_t arrived_ = 0;
};

// Sets a flag when destroyed, to see a coroutine frame go away.
struct DropFlag {
  explicit DropFlag(std::shared_ptr<std::atomic<bool>> f) : flag(std::move(f)) {}
  DropFlag(DropFlag&& other) noexcept : flag(std::move(other.flag)) {}
  std::shared_ptr<std::atomic<bool>> flag;
  ~DropFlag() {
    if (flag) flag->store(true);
  }
};

// Detached tasks are free coroutines taking what they use as parameters: a
// lambda's captures would live in its closure, gone before the task runs.
awaitable<void> meet_and_record(Rendezvous& meet, std::mutex& mutex, std::set<std::thread::id>& ids,
                                std::set<std::string>& names, std::atomic<int>& met,
                                std::atomic<int>& finished) {
  {
    std::lock_guard lock(mutex);
    ids.insert(std::this_thread::get_id());
    names.insert(current_thread_name());
  }
  if (meet.arrive_and_wait()) ++met;
  ++finished;
  co_return;
}

awaitable<void> note_thread(std::thread::id caller, std::atomic<bool>& on_caller, std::atomic<bool>& done) {
  on_caller = std::this_thread::get_id() == caller;
  done = true;
  co_return;
}

awaitable<void> blocking_from_worker(Runtime& rt, std::atomic<int>& result, std::atomic<bool>& on_worker,
                                     std::atomic<bool>& done) {
  result = co_await rt.spawn_blocking([] { return 7; });
  on_worker = current_thread_name() == "wispline-reacto";
  done = true;
}

awaitable<void> blocking_meet(Runtime& rt, Rendezvous& meet, std::atomic<bool>& met) {
  met = co_await rt.spawn_blocking([&] { return meet.arrive_and_wait(); });
}

awaitable<void> sleep_long(DropFlag) { co_await sleep(std::chrono::hours(1)); }

awaitable<void> block_until_released(DropFlag, Runtime& rt, std::atomic<bool>& started,
                                     std::atomic<bool>& release) {
  co_await rt.spawn_blocking([&] {
    started = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
}

awaitable<void> set_flag(DropFlag, std::atomic<bool>& flag) {
  flag = true;
  co_return;
}

TEST(Runtime, WorkersRunTasksConcurrentlyOnNamedThreads) {
  Runtime runtime(3, "wispline-reactor");
  ASSERT_EQ(runtime.worker_count(), 3u);

  // Three tasks that can only all finish when three workers run at once.
  Rendezvous meet(3);
  std::mutex mutex;
  std::set<std::thread::id> ids;
  std::set<std::string> names;
  std::atomic<int> met{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < 3; ++i) runtime.spawn(meet_and_record(meet, mutex, ids, names, met, finished));
  for (int i = 0; i < 2000 && finished.load() < 3; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(finished.load(), 3);
  EXPECT_EQ(met.load(), 3);
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
  // The kernel keeps the first 15 bytes of a thread name.
  EXPECT_EQ(names, std::set<std::string>{"wispline-reacto"});
}

TEST(Runtime, DefaultWorkerCountIsTheHardwareConcurrency) {
  Runtime runtime;
  const std::size_t expected = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(runtime.worker_count(), expected);
}

TEST(Runtime, BlockOnRunsOnTheCallingThreadAndSpawnsToWorkers) {
  Runtime runtime(2, "wispline-reactor");
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> spawned_on_caller{true};
  const int value = runtime.block_on([&]() -> awaitable<int> {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    std::atomic<bool> done{false};
    runtime.spawn(note_thread(caller, spawned_on_caller, done));
    while (!done) co_await sleep(1ms);
    co_await sleep(20ms);
    EXPECT_EQ(std::this_thread::get_id(), caller);
    co_return 42;
  }());
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(spawned_on_caller.load());
}

TEST(Runtime, BlockOnRethrowsTheTaskException) {
  Runtime runtime(1);
  EXPECT_THROW(runtime.block_on([]() -> awaitable<void> {
    co_await sleep(1ms);
    throw std::invalid_argument("boom");
  }()),
               std::invalid_argument);
  // The runtime stays usable.
  EXPECT_EQ(runtime.block_on([]() -> awaitable<std::string> { co_return "ok"; }()), "ok");
}

TEST(Runtime, SpawnBlockingReturnsResultsOnTheAwaitersThread) {
  Runtime runtime(1, "wispline-reactor");
  const auto caller = std::this_thread::get_id();
  runtime.block_on([&]() -> awaitable<void> {
    std::thread::id ran_on;
    std::string ran_named;
    const int sum = co_await runtime.spawn_blocking([&] {
      ran_on = std::this_thread::get_id();
      ran_named = current_thread_name();
      return 2 + 3;
    });
    EXPECT_EQ(sum, 5);
    EXPECT_NE(ran_on, caller);
    EXPECT_EQ(ran_named, "wispline-reacto");
    EXPECT_EQ(std::this_thread::get_id(), caller);

    // Move-only results and no result at all.
    auto boxed = co_await runtime.spawn_blocking([] { return std::make_unique<std::string>("boxed"); });
    EXPECT_EQ(*boxed, "boxed");
    bool called = false;
    co_await runtime.spawn_blocking([&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(std::this_thread::get_id(), caller);
  }());
}

TEST(Runtime, SpawnBlockingPropagatesExceptionsToTheAwaiter) {
  Runtime runtime(1);
  std::string caught;
  runtime.block_on([&]() -> awaitable<void> {
    try {
      co_await runtime.spawn_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    try {
      co_await runtime.spawn_blocking([] { throw std::logic_error("void too"); });
    } catch (const std::logic_error& e) {
      caught += std::string("; ") + e.what();
    }
  }());
  EXPECT_EQ(caught, "disk on fire; void too");
}

TEST(Runtime, SpawnBlockingFromWorkersResumesOnWorkers) {
  Runtime runtime(2, "wispline-reactor");
  std::atomic<bool> done{false};
  std::atomic<bool> resumed_on_worker{false};
  std::atomic<int> result{0};
  runtime.spawn(blocking_from_worker(runtime, result, resumed_on_worker, done));
  for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(done.load());
  EXPECT_EQ(result.load(), 7);
  EXPECT_TRUE(resumed_on_worker.load());
}

// A blocking call that waits for another blocking call must not starve it.
TEST(Runtime, BlockingPoolGrowsWhenEveryThreadIsBusy) {
  Runtime runtime(1);
  Rendezvous meet(2);
  const auto outcome = runtime.block_on([&]() -> awaitable<std::pair<bool, bool>> {
    std::atomic<bool> second{false};
    runtime.spawn(blocking_meet(runtime, meet, second));
    const bool first = co_await runtime.spawn_blocking([&] { return meet.arrive_and_wait(); });
    while (!second) co_await sleep(1ms);
    co_return std::pair{first, second.load()};
  }());
  EXPECT_TRUE(outcome.first);
  EXPECT_TRUE(outcome.second);
}

TEST(Runtime, ShutdownDropsPendingTasksWithoutWaiting) {
  Runtime runtime(2);
  auto sleeping = std::make_shared<std::atomic<bool>>(false);
  auto awaiting_blocking = std::make_shared<std::atomic<bool>>(false);
  auto queued = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> blocking_started{false};
  std::atomic<bool> release_blocking{false};

  // A task asleep for an hour.
  runtime.spawn(sleep_long(DropFlag{sleeping}));
  // A task whose blocking call is running when the runtime shuts down.
  runtime.spawn(
      block_until_released(DropFlag{awaiting_blocking}, runtime, blocking_started, release_blocking));
  while (!blocking_started) std::this_thread::sleep_for(1ms);

  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    release_blocking = true;
  });
  const auto start = std::chrono::steady_clock::now();
  runtime.shutdown();
  const auto took = std::chrono::steady_clock::now() - start;
  releaser.join();

  EXPECT_LT(took, 5s);
  EXPECT_TRUE(sleeping->load());
  EXPECT_TRUE(awaiting_blocking->load());

  // After shutdown a spawned task is dropped unstarted.
  std::atomic<bool> ran{false};
  runtime.spawn(set_flag(DropFlag{queued}, ran));
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(queued->load());
  runtime.shutdown();  // idempotent
}

awaitable<void> fail_now() {
  throw std::runtime_error("detached failure");
  co_return;
}

TEST(RuntimeDeathTest, AnExceptionEscapingADetachedTaskEndsTheProcess) {
  EXPECT_DEATH(
      {
        Runtime runtime(1);
        runtime.spawn(fail_now());
        std::this_thread::sleep_for(10s);
      },
      "detached failure");
}

TEST(Runtime, SleepWaitsAtLeastTheDuration) {
  Runtime runtime(1);
  const auto start = std::chrono::steady_clock::now();
  runtime.block_on(sleep(50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

}  // namespace
}  // namespace kit::async
