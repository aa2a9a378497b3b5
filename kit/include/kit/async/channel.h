// Channels between tasks, and between tasks and plain OS threads.
//
// - oneshot<T>(): one value, once. The sender may be used from any thread;
//   dropping it unsent closes the channel. The receiver is awaited from a
//   coroutine: `std::optional<T> v = co_await rx.recv();` (nullopt: closed).
// - unbounded<T>(): many producers, one consumer, no limit. Senders are
//   copyable and their send() never waits. The receiver takes items without
//   waiting (try_recv), blocks its OS thread until an item, a deadline or
//   disconnection (recv_until), or is awaited from a coroutine (recv).
//
// A send fails once the receiver is gone and hands the value back. A
// coroutine waiting on a receiver resumes on its own executor (the completion
// is posted there, never run inside send()); while it waits it counts as
// outstanding work of that executor. When the executor's execution context is
// destroyed with a coroutine still waiting, the wait is dropped with the
// context (the coroutine's frame is destroyed), as for Asio's own I/O objects.
//
// Each channel is one mutex-guarded state shared by its ends; a waiting
// coroutine is a stored completion handler.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kit::async {

// The outcome of a send: delivered, or refused because the receiver is gone,
// in which case the value comes back.
template <class T>
class [[nodiscard]] SendResult {
 public:
  static SendResult delivered() { return SendResult(); }
  static SendResult refused(T value) { return SendResult(std::move(value)); }

  bool ok() const noexcept { return !back_; }
  explicit operator bool() const noexcept { return ok(); }
  // The value that was not delivered; only when !ok().
  T& value() & { return *back_; }
  T&& value() && { return std::move(*back_); }

 private:
  SendResult() = default;
  explicit SendResult(T value) : back_(std::move(value)) {}
  std::optional<T> back_;
};

// What a receive without an item to give found instead.
enum class RecvStatus : std::uint8_t {
  Item,          // an item was taken
  Empty,         // nothing queued yet (try_recv)
  TimedOut,      // the deadline passed first (recv_until)
  Disconnected,  // every sender is gone and nothing is left
};

template <class T>
struct Received {
  RecvStatus status = RecvStatus::Empty;
  std::optional<T> item;  // set when status is Item

  explicit operator bool() const noexcept { return status == RecvStatus::Item; }
};

namespace detail {

class WaitRegistry;

// A channel state that can hold a suspended receiver.
class WaitHolder {
 public:
  virtual ~WaitHolder() = default;
  // Drops the pending wait if it belongs to `registry`'s context, which is
  // shutting down. The wait is destroyed outside the state's lock.
  virtual void abandon_wait(const WaitRegistry& registry) noexcept = 0;
};

// One per execution context: the channel states holding a waiter of that
// context. When the context shuts down, its waiters are destroyed (and with
// them the suspended coroutines), so no sender later posts to a dead context.
class WaitRegistry final : public boost::asio::execution_context::service {
 public:
  static boost::asio::execution_context::id id;

  explicit WaitRegistry(boost::asio::execution_context& context);

  void add(const std::shared_ptr<WaitHolder>& holder);
  void remove(const WaitHolder* holder) noexcept;

 private:
  void shutdown() override;

  std::mutex mutex_;
  std::unordered_map<const WaitHolder*, std::weak_ptr<WaitHolder>> holders_;
};

// A suspended receiver: its completion handler, type-erased, with the work
// that keeps its executor running meanwhile.
template <class R>
class Waiter {
 public:
  explicit Waiter(WaitRegistry& registry) noexcept : registry_(registry) {}
  virtual ~Waiter() = default;
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // Posts the completion with `result` to the waiter's executor.
  virtual void complete(R result) = 0;
  WaitRegistry& registry() const noexcept { return registry_; }

 private:
  WaitRegistry& registry_;
};

template <class Executor>
WaitRegistry& registry_of(const Executor& executor) {
  return boost::asio::use_service<WaitRegistry>(
      boost::asio::query(executor, boost::asio::execution::context));
}

template <class R, class Handler>
class HandlerWaiter final : public Waiter<R> {
 public:
  // The registry is found before the handler is moved into the waiter.
  explicit HandlerWaiter(Handler handler)
      : Waiter<R>(registry_of(boost::asio::get_associated_executor(handler))),
        handler_(std::move(handler)),
        work_(boost::asio::get_associated_executor(handler_)) {}

  void complete(R result) override {
    boost::asio::post(work_.get_executor(),
                      [handler = std::move(handler_), result = std::move(result)]() mutable {
                        std::move(handler)(std::move(result));
                      });
    work_.reset();
  }

 private:
  using Executor = boost::asio::associated_executor_t<Handler>;

  Handler handler_;
  boost::asio::executor_work_guard<Executor> work_;
};

// Hands the waiter of `state` its result: unregisters it and posts the
// completion. Called with the state's lock held, so that the registry's
// shutdown either finds the waiter or finds its completion already queued on
// the (still running) context.
template <class R>
void wake(std::unique_ptr<Waiter<R>>& slot, const WaitHolder* state, R result) {
  std::unique_ptr<Waiter<R>> waiter = std::move(slot);
  waiter->registry().remove(state);
  waiter->complete(std::move(result));
}

}  // namespace detail

// ---- one-shot ------------------------------------------------------------------

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;
template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

namespace detail {

// The lock and the waiting receiver of a channel state, and dropping that
// waiter when its context shuts down.
template <class T>
class WaitingState : public WaitHolder {
 public:
  std::mutex mutex;
  std::unique_ptr<Waiter<std::optional<T>>> waiter;

  void abandon_wait(const WaitRegistry& registry) noexcept override {
    std::unique_ptr<Waiter<std::optional<T>>> dropped;
    {
      std::lock_guard lock(mutex);
      if (waiter && &waiter->registry() == &registry) dropped = std::move(waiter);
    }
  }
};

template <class T>
class OneshotState final : public WaitingState<T> {
 public:
  std::optional<T> value;
  bool sender_alive = true;  // the sender exists and has not sent
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneshotSender() { close(); }

  // Delivers `value`; refused (the value handed back) when the receiver is
  // gone. A sender sends once: it is empty afterwards.
  SendResult<T> send(T value) {
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->sender_alive = false;
    if (!state->receiver_alive) return SendResult<T>::refused(std::move(value));
    if (state->waiter) {
      detail::wake(state->waiter, state.get(), std::optional<T>(std::move(value)));
    } else {
      state->value.emplace(std::move(value));
    }
    return SendResult<T>::delivered();
  }

  // Whether the receiver is gone (a send would be refused).
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

  void close() noexcept {
    if (!state_) return;
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->sender_alive = false;
    if (state->waiter) detail::wake(state->waiter, state.get(), std::optional<T>());
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneshotReceiver() { close(); }

  // The value, or nullopt once the sender is gone without sending. At most
  // one recv() may be pending; after the value was taken it gives nullopt.
  boost::asio::awaitable<std::optional<T>> recv() {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->value || !state_->sender_alive) co_return take(*state_);
    }
    // A named operation: g++ 12 destroys some temporaries of a co_await
    // expression twice.
    auto wait = boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::optional<T>)>(
        Initiation{state_}, boost::asio::use_awaitable);
    co_return co_await std::move(wait);
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

  static std::optional<T> take(detail::OneshotState<T>& state) {
    std::optional<T> value = std::move(state.value);
    state.value.reset();
    return value;
  }

  // Suspends the receiver: stores its handler, or completes it at once when
  // the value came (or the sender went) after recv() looked.
  struct Initiation {
    std::shared_ptr<detail::OneshotState<T>> state;

    template <class Handler>
    void operator()(Handler handler) const {
      auto waiter = std::make_unique<detail::HandlerWaiter<std::optional<T>, Handler>>(std::move(handler));
      std::lock_guard lock(state->mutex);
      if (state->value || !state->sender_alive) {
        waiter->complete(take(*state));
        return;
      }
      waiter->registry().add(state);
      state->waiter = std::move(waiter);
    }
  };

  void close() noexcept {
    if (!state_) return;
    auto state = std::move(state_);
    std::optional<T> dropped;  // destroyed outside the lock: it may own other channels' ends
    std::lock_guard lock(state->mutex);
    state->receiver_alive = false;
    dropped = std::move(state->value);
    state->value.reset();
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

// ---- unbounded, many producers, one consumer -------------------------------------

template <class T>
class UnboundedSender;
template <class T>
class UnboundedReceiver;
template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded();

namespace detail {

template <class T>
class UnboundedState final : public WaitingState<T> {
 public:
  std::condition_variable ready;  // for a receiver blocked in recv_until
  std::deque<T> items;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class UnboundedSender {
 public:
  UnboundedSender(const UnboundedSender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  UnboundedSender(UnboundedSender&&) noexcept = default;
  UnboundedSender& operator=(UnboundedSender other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
  }
  ~UnboundedSender() { release(); }

  // Queues `value` without waiting; refused (the value handed back) when the
  // receiver is gone. Safe from any thread.
  SendResult<T> send(T value) const {
    detail::UnboundedState<T>& state = *state_;
    std::unique_lock lock(state.mutex);
    if (!state.receiver_alive) return SendResult<T>::refused(std::move(value));
    if (state.waiter) {
      detail::wake(state.waiter, &state, std::optional<T>(std::move(value)));
      return SendResult<T>::delivered();
    }
    state.items.push_back(std::move(value));
    lock.unlock();
    state.ready.notify_one();
    return SendResult<T>::delivered();
  }

  // Whether the receiver is gone (every send would be refused).
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  friend std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded<T>();
  explicit UnboundedSender(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) {}

  void release() noexcept {
    if (!state_) return;
    auto state = std::move(state_);
    std::unique_lock lock(state->mutex);
    if (--state->senders > 0) return;
    // The last sender: a waiting receiver has nothing queued, so it is told the end.
    if (state->waiter) detail::wake(state->waiter, state.get(), std::optional<T>());
    lock.unlock();
    state->ready.notify_all();
  }

  std::shared_ptr<detail::UnboundedState<T>> state_;
};

template <class T>
class UnboundedReceiver {
 public:
  UnboundedReceiver(UnboundedReceiver&&) noexcept = default;
  UnboundedReceiver& operator=(UnboundedReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~UnboundedReceiver() { close(); }

  // The next item if one is queued; Empty, or Disconnected once every sender
  // is gone and nothing is left.
  Received<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    return take(*state_, RecvStatus::Empty);
  }

  // Blocks the calling thread until an item arrives, `deadline` passes
  // (TimedOut) or every sender is gone with nothing left (Disconnected).
  Received<T> recv_until(std::chrono::steady_clock::time_point deadline) {
    detail::UnboundedState<T>& state = *state_;
    std::unique_lock lock(state.mutex);
    state.ready.wait_until(lock, deadline, [&] { return !state.items.empty() || state.senders == 0; });
    return take(state, RecvStatus::TimedOut);
  }

  // The next item, or nullopt once every sender is gone and nothing is left.
  // One recv() at a time.
  boost::asio::awaitable<std::optional<T>> recv() {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->items.empty() || state_->senders == 0) co_return pop(*state_);
    }
    // A named operation: g++ 12 destroys some temporaries of a co_await
    // expression twice.
    auto wait = boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::optional<T>)>(
        Initiation{state_}, boost::asio::use_awaitable);
    co_return co_await std::move(wait);
  }

 private:
  friend std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded<T>();
  explicit UnboundedReceiver(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) {}

  static std::optional<T> pop(detail::UnboundedState<T>& state) {
    if (state.items.empty()) return std::nullopt;
    std::optional<T> item(std::move(state.items.front()));
    state.items.pop_front();
    return item;
  }

  // Suspends the receiver: stores its handler, or completes it at once when
  // an item (or the end) came after recv() looked.
  struct Initiation {
    std::shared_ptr<detail::UnboundedState<T>> state;

    template <class Handler>
    void operator()(Handler handler) const {
      auto waiter = std::make_unique<detail::HandlerWaiter<std::optional<T>, Handler>>(std::move(handler));
      std::lock_guard lock(state->mutex);
      if (!state->items.empty() || state->senders == 0) {
        waiter->complete(pop(*state));
        return;
      }
      waiter->registry().add(state);
      state->waiter = std::move(waiter);
    }
  };

  static Received<T> take(detail::UnboundedState<T>& state, RecvStatus none) {
    if (!state.items.empty()) return {RecvStatus::Item, pop(state)};
    return {state.senders == 0 ? RecvStatus::Disconnected : none, std::nullopt};
  }

  void close() noexcept {
    if (!state_) return;
    auto state = std::move(state_);
    std::deque<T> dropped;  // destroyed outside the lock: items may own other channels' ends
    std::lock_guard lock(state->mutex);
    state->receiver_alive = false;
    dropped.swap(state->items);
  }

  std::shared_ptr<detail::UnboundedState<T>> state_;
};

template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded() {
  auto state = std::make_shared<detail::UnboundedState<T>>();
  return {UnboundedSender<T>(state), UnboundedReceiver<T>(state)};
}

}  // namespace kit::async
