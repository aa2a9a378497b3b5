// A counting semaphore for coroutines: it bounds how many tasks do a thing at
// once (`Permit p = co_await sem.acquire();` at the top of each task).
//
// - Semaphore is a copyable handle to one shared state; its copies share the
//   permits.
// - acquire() takes a free permit at once, else waits. Waiters are served in
//   the order they came: a permit given back while someone waits goes straight
//   to the oldest waiter, never to the free count, so a later acquire() or
//   try_acquire() cannot overtake.
// - Permit gives its permit back when destroyed, from any thread.
//
// As for channels, a waiting coroutine resumes on its own executor (the
// completion is posted there, never run inside the releasing call) and counts
// as outstanding work of that executor meanwhile. When its execution context
// is destroyed first, the wait is dropped with the context; a permit already
// posted to it comes back when the posted completion is destroyed.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "kit/async/channel.h"

namespace kit::async {

class Semaphore;

namespace detail {
class SemaphoreState;
}

// One permit of a semaphore, given back when destroyed. A moved-from permit
// is empty and gives nothing back.
class [[nodiscard]] Permit {
 public:
  Permit(Permit&& other) noexcept = default;
  Permit& operator=(Permit&& other) noexcept;
  ~Permit() { release(); }

 private:
  friend class Semaphore;
  friend class detail::SemaphoreState;
  explicit Permit(std::shared_ptr<detail::SemaphoreState> state) noexcept : state_(std::move(state)) {}

  void release() noexcept;

  std::shared_ptr<detail::SemaphoreState> state_;
};

namespace detail {

// The free count and the queue of waiting coroutines, oldest first.
class SemaphoreState final : public WaitHolder {
 public:
  explicit SemaphoreState(std::size_t permits) noexcept : free(permits) {}

  // Queues `waiter` last; registers the state with the waiter's registry when
  // it is the first waiter of that context. With the lock held.
  void enqueue(const std::shared_ptr<SemaphoreState>& self, std::unique_ptr<Waiter<Permit>> waiter);

  // Hands the permit of `self` (this state) to the oldest waiter, or adds it
  // to the free count when nobody waits.
  void give_back(const std::shared_ptr<SemaphoreState>& self) noexcept;

  void abandon_wait(const WaitRegistry& registry) noexcept override;

  std::mutex mutex;
  std::size_t free;
  std::deque<std::unique_ptr<Waiter<Permit>>> waiters;
  // How many queued waiters each registry has: the state stays registered
  // with a context while any waiter of it is queued.
  std::unordered_map<const WaitRegistry*, std::size_t> waiting_in;
};

}  // namespace detail

class Semaphore {
 public:
  explicit Semaphore(std::size_t permits) : state_(std::make_shared<detail::SemaphoreState>(permits)) {}

  // A permit: at once when one is free, else once every earlier waiter was
  // served. The handle need not outlive the returned operation.
  boost::asio::awaitable<Permit> acquire() const { return acquire(state_); }

  // A permit when one is free now; never waits.
  std::optional<Permit> try_acquire() const;

  // The permits free now (none while anyone waits).
  std::size_t available() const;

 private:
  static boost::asio::awaitable<Permit> acquire(std::shared_ptr<detail::SemaphoreState> state) {
    if (auto permit = take_free(state)) co_return std::move(*permit);
    // A named operation: g++ 12 destroys some temporaries of a co_await
    // expression twice.
    auto wait = boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(Permit)>(
        Initiation{std::move(state)}, boost::asio::use_awaitable);
    co_return co_await std::move(wait);
  }

  static std::optional<Permit> take_free(const std::shared_ptr<detail::SemaphoreState>& state);

  // Queues the waiter, or completes it at once when a permit became free
  // after acquire() looked.
  struct Initiation {
    std::shared_ptr<detail::SemaphoreState> state;

    template <class Handler>
    void operator()(Handler handler) const {
      auto waiter = std::make_unique<detail::HandlerWaiter<Permit, Handler>>(std::move(handler));
      std::unique_lock lock(state->mutex);
      if (state->free > 0) {
        --state->free;
        lock.unlock();  // the waiter is not queued, so no shutdown can miss it
        waiter->complete(Permit(state));
        return;
      }
      state->enqueue(state, std::move(waiter));
    }
  };

  std::shared_ptr<detail::SemaphoreState> state_;
};

}  // namespace kit::async
