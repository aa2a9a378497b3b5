#include "kit/async/channel.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drop_flag.h"
#include "kit/async/runtime.h"

namespace kit::async {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using Clock = std::chrono::steady_clock;

using testing::DropFlag;

// Runs `f` on another thread after `delay`; joined when destroyed.
class Later {
 public:
  template <class F>
  Later(std::chrono::milliseconds delay, F f)
      : thread_([delay, f = std::move(f)]() mutable {
          std::this_thread::sleep_for(delay);
          f();
        }) {}
  ~Later() { thread_.join(); }

 private:
  std::thread thread_;
};

// ---- one-shot ----------------------------------------------------------------------

TEST(Oneshot, AValueSentFromAnotherThreadResumesTheWaiterOnItsOwnThread) {
  Runtime runtime(1);
  auto channel = oneshot<std::string>();  // named ends: the lambdas below capture them
  auto& tx = channel.first;
  auto& rx = channel.second;
  Later sender(30ms, [tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("hello").ok()); });
  const auto caller = std::this_thread::get_id();
  const auto [value, resumed_on_caller] =
      runtime.block_on([&]() -> awaitable<std::pair<std::optional<std::string>, bool>> {
        auto v = co_await rx.recv();
        co_return std::pair{std::move(v), std::this_thread::get_id() == caller};
      }());
  EXPECT_EQ(value, "hello");
  EXPECT_TRUE(resumed_on_caller);
}

TEST(Oneshot, ReceiverSeesValueSentBeforeItWaitedAndThenClosed) {
  Runtime runtime(1);
  auto channel = oneshot<int>();  // named ends: the lambdas below capture them
  auto& tx = channel.first;
  auto& rx = channel.second;
  ASSERT_TRUE(tx.send(7).ok());
  const auto [first, second] = runtime.block_on([&]() -> awaitable<std::pair<std::optional<int>, std::optional<int>>> {
    auto a = co_await rx.recv();
    auto b = co_await rx.recv();
    co_return std::pair{a, b};
  }());
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, std::nullopt);
}

TEST(Oneshot, DroppingTheSenderUnsentClosesTheChannel) {
  Runtime runtime(1);
  {  // dropped before the receiver waits
    auto [tx, rx] = oneshot<int>();
    { auto gone = std::move(tx); }
    EXPECT_EQ(runtime.block_on(rx.recv()), std::nullopt);
  }
  {  // dropped on another thread while the receiver waits
    auto [tx, rx] = oneshot<int>();
    Later dropper(30ms, [tx = std::make_shared<OneshotSender<int>>(std::move(tx))]() mutable { tx.reset(); });
    EXPECT_EQ(runtime.block_on(rx.recv()), std::nullopt);
  }
}

TEST(Oneshot, SendAfterTheReceiverIsGoneHandsTheValueBack) {
  auto [tx, rx] = oneshot<std::unique_ptr<int>>();
  EXPECT_FALSE(tx.is_closed());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  auto result = tx.send(std::make_unique<int>(5));
  ASSERT_FALSE(result.ok());
  ASSERT_NE(result.value(), nullptr);
  EXPECT_EQ(*result.value(), 5);
}

TEST(Oneshot, AnUnreadValueIsDestroyedWithTheReceiver) {
  // The value may own the end of another channel: that channel must close.
  auto [outer_tx, outer_rx] = oneshot<OneshotSender<int>>();
  auto [inner_tx, inner_rx] = oneshot<int>();
  ASSERT_TRUE(outer_tx.send(std::move(inner_tx)).ok());
  { auto gone = std::move(outer_rx); }
  Runtime runtime(1);
  EXPECT_EQ(runtime.block_on(inner_rx.recv()), std::nullopt);
}

// ---- unbounded ---------------------------------------------------------------------

TEST(Unbounded, TryRecvTellsEmptyFromDisconnectedAndKeepsOrder) {
  auto [tx, rx] = unbounded<int>();
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Empty);
  ASSERT_TRUE(tx.send(1).ok());
  ASSERT_TRUE(tx.send(2).ok());
  auto copy = tx;
  { auto gone = std::move(tx); }
  ASSERT_TRUE(copy.send(3).ok());
  { auto gone = std::move(copy); }
  std::vector<int> got;
  for (auto r = rx.try_recv(); r; r = rx.try_recv()) got.push_back(*r.item);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Disconnected);
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Disconnected);
}

TEST(Unbounded, RecvUntilWakesForAnItemTimesOutAndSeesDisconnection) {
  auto [tx, rx] = unbounded<std::string>();
  {
    const auto start = Clock::now();
    auto r = rx.recv_until(start + 50ms);
    EXPECT_EQ(r.status, RecvStatus::TimedOut);
    EXPECT_GE(Clock::now() - start, 50ms);
  }
  {
    auto sender = std::make_shared<UnboundedSender<std::string>>(tx);
    Later later(30ms, [sender] { EXPECT_TRUE(sender->send("late").ok()); });
    auto r = rx.recv_until(Clock::now() + 10s);
    ASSERT_EQ(r.status, RecvStatus::Item);
    EXPECT_EQ(*r.item, "late");
  }
  {
    // Every sender dropped on another thread while the receiver blocks.
    Later dropper(30ms, [tx = std::make_shared<UnboundedSender<std::string>>(std::move(tx))]() mutable { tx.reset(); });
    const auto start = Clock::now();
    EXPECT_EQ(rx.recv_until(start + 10s).status, RecvStatus::Disconnected);
    EXPECT_LT(Clock::now() - start, 5s);
  }
}

TEST(Unbounded, SendsFailOnceTheReceiverIsGoneAndQueuedItemsAreDestroyed) {
  auto [tx, rx] = unbounded<OneshotSender<int>>();
  auto [reply_tx, reply_rx] = oneshot<int>();
  ASSERT_TRUE(tx.send(std::move(reply_tx)).ok());
  EXPECT_FALSE(tx.is_closed());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  auto [other_tx, other_rx] = oneshot<int>();
  auto refused = tx.send(std::move(other_tx));
  ASSERT_FALSE(refused.ok());
  // The queued item was destroyed with the receiver: its channel is closed.
  Runtime runtime(1);
  EXPECT_EQ(runtime.block_on(reply_rx.recv()), std::nullopt);
  // The refused one came back and still works.
  ASSERT_TRUE(refused.value().send(4).ok());
  EXPECT_EQ(runtime.block_on(other_rx.recv()), 4);
}

awaitable<std::vector<int>> collect(UnboundedReceiver<int>& rx) {
  std::vector<int> got;
  while (auto item = co_await rx.recv()) got.push_back(*item);
  co_return got;
}

TEST(Unbounded, AnAwaitingReceiverGetsEveryItemOfManyProducersInTheirOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  Runtime runtime(2);
  auto [tx, rx] = unbounded<int>();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, tx = tx] {
      for (int i = 0; i < kPerProducer; ++i) {
        EXPECT_TRUE(tx.send(p * kPerProducer + i).ok());
        if (i % 512 == 0) std::this_thread::sleep_for(100us);  // let the receiver catch up and wait
      }
    });
  }
  { auto gone = std::move(tx); }  // the end comes once every producer is done
  const std::vector<int> got = runtime.block_on(collect(rx));
  for (auto& t : producers) t.join();
  ASSERT_EQ(got.size(), std::size_t{kProducers * kPerProducer});
  std::vector<int> next(kProducers, 0);
  for (int value : got) {
    const int p = value / kPerProducer;
    ASSERT_EQ(value % kPerProducer, next[p]) << "producer " << p << " out of order";
    ++next[p];
  }
}

TEST(Unbounded, TheEndIsReportedAgainAfterTheLastItem) {
  Runtime runtime(1);
  auto channel = unbounded<int>();  // named ends: the lambdas below capture them
  auto& tx = channel.first;
  auto& rx = channel.second;
  ASSERT_TRUE(tx.send(1).ok());
  Later dropper(30ms, [tx = std::make_shared<UnboundedSender<int>>(std::move(tx))]() mutable { tx.reset(); });
  const auto got = runtime.block_on([&]() -> awaitable<std::vector<std::optional<int>>> {
    std::vector<std::optional<int>> out;
    for (int i = 0; i < 3; ++i) out.push_back(co_await rx.recv());
    co_return out;
  }());
  EXPECT_EQ(got, (std::vector<std::optional<int>>{1, std::nullopt, std::nullopt}));
}

awaitable<void> wait_forever(UnboundedReceiver<int> rx, DropFlag /*frame*/, std::atomic<bool>& waiting) {
  waiting = true;
  auto item = co_await rx.recv();
  ADD_FAILURE() << "the wait completed: " << item.has_value();
}

awaitable<void> wait_oneshot(OneshotReceiver<int> rx, DropFlag /*frame*/, std::atomic<bool>& waiting) {
  waiting = true;
  auto item = co_await rx.recv();
  ADD_FAILURE() << "the wait completed: " << item.has_value();
}

TEST(Channels, AWaiterIsDroppedWithItsContextAndLaterSendsAreRefused) {
  auto [tx, rx] = unbounded<int>();
  auto [once_tx, once_rx] = oneshot<int>();
  auto frame_gone = std::make_shared<std::atomic<bool>>(false);
  auto once_frame_gone = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> waiting{false}, once_waiting{false};
  {
    Runtime runtime(1);
    runtime.spawn(wait_forever(std::move(rx), DropFlag{frame_gone}, waiting));
    runtime.spawn(wait_oneshot(std::move(once_rx), DropFlag{once_frame_gone}, once_waiting));
    const auto deadline = Clock::now() + 10s;
    while (!(waiting && once_waiting) && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(waiting && once_waiting);
    std::this_thread::sleep_for(10ms);  // both are suspended in recv()
    EXPECT_FALSE(frame_gone->load());
  }
  // The runtime is gone: the suspended coroutines were destroyed with it, and
  // with them the receivers they owned.
  EXPECT_TRUE(frame_gone->load());
  EXPECT_TRUE(once_frame_gone->load());
  EXPECT_FALSE(tx.send(1).ok());
  EXPECT_FALSE(once_tx.send(1).ok());
}

TEST(Channels, ManyRoundTripsBetweenATaskAndAThread) {
  // A request channel served by a plain thread, each request with its own
  // one-shot reply: the shape of a command queue.
  struct Request {
    int value;
    OneshotSender<int> reply;
  };
  Runtime runtime(2);
  auto channel = unbounded<Request>();  // named ends: the lambdas below capture them
  auto& tx = channel.first;
  auto& rx = channel.second;
  std::thread server([rx = std::move(rx)]() mutable {
    for (;;) {
      auto r = rx.recv_until(Clock::now() + 10s);
      if (r.status != RecvStatus::Item) return;
      EXPECT_TRUE(r.item->reply.send(r.item->value * 2).ok());
    }
  });
  const int sum = runtime.block_on([&]() -> awaitable<int> {
    int total = 0;
    for (int i = 0; i < 2000; ++i) {
      auto [reply_tx, reply_rx] = oneshot<int>();
      EXPECT_TRUE(tx.send(Request{i, std::move(reply_tx)}).ok());
      auto answer = co_await reply_rx.recv();
      total += answer.value_or(-1000000);
    }
    co_return total;
  }());
  { auto gone = std::move(tx); }
  server.join();
  EXPECT_EQ(sum, 2 * (1999 * 2000 / 2));
}

}  // namespace
}  // namespace kit::async
