#include "kit/async/semaphore.h"

#include <algorithm>
#include <vector>

namespace kit::async {

Permit& Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

void Permit::release() noexcept {
  if (!state_) return;
  const auto state = std::move(state_);
  state->give_back(state);
}

std::optional<Permit> Semaphore::try_acquire() const { return take_free(state_); }

std::size_t Semaphore::available() const {
  std::lock_guard lock(state_->mutex);
  return state_->free;
}

std::optional<Permit> Semaphore::take_free(const std::shared_ptr<detail::SemaphoreState>& state) {
  {
    std::lock_guard lock(state->mutex);
    if (state->free == 0) return std::nullopt;
    --state->free;
  }
  return Permit(state);
}

namespace detail {

void SemaphoreState::enqueue(const std::shared_ptr<SemaphoreState>& self, std::unique_ptr<Waiter<Permit>> waiter) {
  WaitRegistry& registry = waiter->registry();
  std::size_t& count = waiting_in[&registry];
  if (count == 0) registry.add(self);
  ++count;
  waiters.push_back(std::move(waiter));
}

void SemaphoreState::give_back(const std::shared_ptr<SemaphoreState>& self) noexcept {
  std::lock_guard lock(mutex);
  if (waiters.empty()) {
    ++free;
    return;
  }
  std::unique_ptr<Waiter<Permit>> waiter = std::move(waiters.front());
  waiters.pop_front();
  WaitRegistry& registry = waiter->registry();
  const auto it = waiting_in.find(&registry);
  if (--it->second == 0) {
    waiting_in.erase(it);
    registry.remove(this);
  }
  // Posted with the lock held, so that the registry's shutdown either finds
  // the waiter or finds its completion already queued on the (still running)
  // context. The waiter itself holds nothing once completed.
  waiter->complete(Permit(self));
}

void SemaphoreState::abandon_wait(const WaitRegistry& registry) noexcept {
  // Destroyed outside the lock: dropping a waiter destroys its coroutine
  // frame, which may hold permits of this semaphore.
  std::vector<std::unique_ptr<Waiter<Permit>>> dropped;
  std::lock_guard lock(mutex);
  if (waiting_in.erase(&registry) == 0) return;
  const auto keep = std::stable_partition(waiters.begin(), waiters.end(),
                                          [&](const auto& waiter) { return &waiter->registry() != &registry; });
  for (auto it = keep; it != waiters.end(); ++it) dropped.push_back(std::move(*it));
  waiters.erase(keep, waiters.end());
}

}  // namespace detail
}  // namespace kit::async
