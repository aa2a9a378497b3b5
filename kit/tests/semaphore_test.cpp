#include "kit/async/semaphore.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "drop_flag.h"

namespace kit::async {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using boost::asio::detached;
using Clock = std::chrono::steady_clock;

using testing::DropFlag;

// Acquires, notes `id` in `order` and parks the permit in held[id], where the
// test gives it back when it likes.
awaitable<void> take_and_keep(Semaphore sem, int id, std::vector<int>& order,
                              std::vector<std::optional<Permit>>& held) {
  Permit permit = co_await sem.acquire();
  order.push_back(id);
  held[id].emplace(std::move(permit));
}

TEST(Semaphore, PermitsGoOutUpToTheCountThenToWaitersOldestFirst) {
  boost::asio::io_context ctx;
  Semaphore sem(2);
  std::vector<int> order;
  std::vector<std::optional<Permit>> held(6);
  for (int id = 0; id < 5; ++id) boost::asio::co_spawn(ctx, take_and_keep(sem, id, order, held), detached);
  ctx.poll();
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  EXPECT_EQ(sem.available(), 0u);

  held[0].reset();
  // The permit went to waiter 2: its completion is posted, not run inside the
  // release, and nobody arriving now can take the permit first.
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  EXPECT_EQ(sem.available(), 0u);
  EXPECT_FALSE(sem.try_acquire().has_value());
  boost::asio::co_spawn(ctx, take_and_keep(sem, 5, order, held), detached);
  ctx.poll();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

  held[1].reset();
  held[2].reset();
  ctx.poll();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  held[3].reset();
  ctx.poll();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));

  held[4].reset();
  EXPECT_EQ(sem.available(), 1u);
  held[5].reset();
  EXPECT_EQ(sem.available(), 2u);
}

TEST(Semaphore, TryAcquireAndAvailableFollowPermitsTakenMovedAndDropped) {
  Semaphore sem(3);
  const Semaphore copy = sem;  // a handle to the same permits
  EXPECT_EQ(sem.available(), 3u);
  auto a = sem.try_acquire();
  auto b = copy.try_acquire();
  auto c = sem.try_acquire();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(copy.available(), 0u);
  EXPECT_FALSE(sem.try_acquire().has_value());

  {
    Permit moved = std::move(*a);
    a.reset();  // empty: gives nothing back
    EXPECT_EQ(sem.available(), 0u);
  }
  EXPECT_EQ(sem.available(), 1u);

  *b = std::move(*c);  // b's own permit goes back, c's moves in
  EXPECT_EQ(sem.available(), 2u);
  c.reset();
  EXPECT_EQ(sem.available(), 2u);
  b.reset();
  EXPECT_EQ(sem.available(), 3u);

  Semaphore none(0);
  EXPECT_FALSE(none.try_acquire().has_value());
  EXPECT_EQ(none.available(), 0u);
}

struct Counters {
  std::atomic<int> holders{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
};

awaitable<void> hold_briefly(Semaphore sem, Counters& counters) {
  Permit permit = co_await sem.acquire();
  const int now = ++counters.holders;
  int most = counters.most.load();
  while (now > most && !counters.most.compare_exchange_weak(most, now)) {
  }
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 1ms);
  co_await timer.async_wait(boost::asio::use_awaitable);
  --counters.holders;
  ++counters.done;
}

TEST(Semaphore, ManyTasksOnManyThreadsNeverHoldMorePermitsThanTheCount) {
  constexpr int kPermits = 5;
  constexpr int kTasks = 400;
  constexpr int kThreadsPerContext = 3;
  Semaphore sem(kPermits);
  Counters counters;
  // Two contexts: permits pass between threads and between contexts.
  boost::asio::io_context first, second;
  for (int i = 0; i < kTasks; ++i) boost::asio::co_spawn(i % 2 ? first : second, hold_briefly(sem, counters), detached);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreadsPerContext; ++i) {
    threads.emplace_back([&] { first.run(); });
    threads.emplace_back([&] { second.run(); });
  }
  for (auto& t : threads) t.join();  // run() returns once every task is done
  EXPECT_EQ(counters.done.load(), kTasks);
  EXPECT_LE(counters.most.load(), kPermits);
  EXPECT_EQ(counters.most.load(), kPermits) << "the permits were not all used at once";
  EXPECT_EQ(sem.available(), std::size_t{kPermits});
}

awaitable<void> acquire_on_strand(Semaphore sem, boost::asio::strand<boost::asio::io_context::executor_type> strand,
                                  std::atomic<bool>& waiting, std::promise<std::pair<bool, std::thread::id>>& out) {
  waiting = true;
  Permit permit = co_await sem.acquire();
  out.set_value({strand.running_in_this_thread(), std::this_thread::get_id()});
}

TEST(Semaphore, AWaiterResumesOnItsOwnExecutorWhenReleasedFromAnotherThread) {
  boost::asio::io_context ctx;
  auto work = boost::asio::make_work_guard(ctx);
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { ctx.run(); });

  Semaphore sem(1);
  auto held = sem.try_acquire();
  auto strand = boost::asio::make_strand(ctx);
  std::atomic<bool> waiting{false};
  std::promise<std::pair<bool, std::thread::id>> resumed;
  auto result = resumed.get_future();
  boost::asio::co_spawn(strand, acquire_on_strand(sem, strand, waiting, resumed), detached);
  const auto deadline = Clock::now() + 10s;
  while (!waiting && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(10ms);  // suspended in acquire()
  ASSERT_EQ(result.wait_for(0s), std::future_status::timeout);

  held.reset();  // from this thread, which runs no handler of ctx
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  const auto [on_strand, thread] = result.get();
  EXPECT_TRUE(on_strand);
  EXPECT_NE(thread, std::this_thread::get_id());

  work.reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(sem.available(), 1u);
}

// Takes one permit and then waits for another, which never comes.
awaitable<void> hold_and_wait_again(Semaphore sem, DropFlag /*frame*/) {
  Permit first = co_await sem.acquire();
  Permit second = co_await sem.acquire();
  ADD_FAILURE() << "the second wait completed";
}

awaitable<void> wait_once(Semaphore sem, DropFlag /*frame*/) {
  Permit permit = co_await sem.acquire();
  ADD_FAILURE() << "the wait completed";
}

TEST(Semaphore, WaitersOfADestroyedContextAreDroppedAndTheirPermitsComeBack) {
  {  // queued waiters: dropped with their context, later releases skip them
    Semaphore sem(2);
    auto held = sem.try_acquire();
    boost::asio::io_context live;
    std::vector<int> order;
    std::vector<std::optional<Permit>> kept(1);
    auto frame_gone = std::make_shared<std::atomic<bool>>(false);
    {
      boost::asio::io_context doomed;
      boost::asio::co_spawn(doomed, hold_and_wait_again(sem, DropFlag{frame_gone}), detached);
      doomed.poll();  // holds the second permit, waits first in line for a third
      boost::asio::co_spawn(live, take_and_keep(sem, 0, order, kept), detached);
      live.poll();  // waits second in line
      EXPECT_FALSE(frame_gone->load());
      EXPECT_EQ(sem.available(), 0u);
    }
    // The dropped frame gave its permit back, to the live waiter.
    EXPECT_TRUE(frame_gone->load());
    live.poll();
    EXPECT_EQ(order, (std::vector<int>{0}));
    held.reset();
    EXPECT_EQ(sem.available(), 1u);
    kept[0].reset();
    EXPECT_EQ(sem.available(), 2u);
  }
  {  // a permit already posted to a waiter whose context is then destroyed,
     // with a second waiter of that context still queued
    Semaphore sem(1);
    auto held = sem.try_acquire();
    auto first_gone = std::make_shared<std::atomic<bool>>(false);
    auto second_gone = std::make_shared<std::atomic<bool>>(false);
    {
      boost::asio::io_context doomed;
      boost::asio::co_spawn(doomed, wait_once(sem, DropFlag{first_gone}), detached);
      boost::asio::co_spawn(doomed, wait_once(sem, DropFlag{second_gone}), detached);
      doomed.poll();
      held.reset();  // handed to the first waiter; its completion is queued, never run
      EXPECT_EQ(sem.available(), 0u);
    }
    // The queued completion gave its permit back; the second waiter, dropped
    // with the context, did not take it.
    EXPECT_TRUE(first_gone->load());
    EXPECT_TRUE(second_gone->load());
    EXPECT_EQ(sem.available(), 1u);
    EXPECT_TRUE(sem.try_acquire().has_value());
  }
  {  // one waiter of a context served, another still queued when it is destroyed
    Semaphore sem(1);
    auto held = sem.try_acquire();
    std::vector<int> order;
    std::vector<std::optional<Permit>> kept(1);
    auto frame_gone = std::make_shared<std::atomic<bool>>(false);
    {
      boost::asio::io_context doomed;
      boost::asio::co_spawn(doomed, take_and_keep(sem, 0, order, kept), detached);
      boost::asio::co_spawn(doomed, wait_once(sem, DropFlag{frame_gone}), detached);
      doomed.poll();
      held.reset();
      doomed.poll();
      EXPECT_EQ(order, (std::vector<int>{0}));
    }
    EXPECT_TRUE(frame_gone->load());
    kept[0].reset();  // must not go to the dropped waiter's dead context
    EXPECT_EQ(sem.available(), 1u);
  }
}

}  // namespace
}  // namespace kit::async
