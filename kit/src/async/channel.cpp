#include "kit/async/channel.h"

#include <vector>

namespace kit::async::detail {

boost::asio::execution_context::id WaitRegistry::id;

WaitRegistry::WaitRegistry(boost::asio::execution_context& context)
    : boost::asio::execution_context::service(context) {}

void WaitRegistry::add(const std::shared_ptr<WaitHolder>& holder) {
  std::lock_guard lock(mutex_);
  holders_[holder.get()] = holder;
}

void WaitRegistry::remove(const WaitHolder* holder) noexcept {
  std::lock_guard lock(mutex_);
  holders_.erase(holder);
}

void WaitRegistry::shutdown() {
  // Taken out under the lock, abandoned outside it: dropping a wait destroys a
  // coroutine frame, whose destructors may end other waits of this context.
  for (;;) {
    std::vector<std::shared_ptr<WaitHolder>> holders;
    {
      std::lock_guard lock(mutex_);
      if (holders_.empty()) return;
      for (auto& entry : holders_) {
        if (auto holder = entry.second.lock()) holders.push_back(std::move(holder));
      }
      holders_.clear();
    }
    for (auto& holder : holders) holder->abandon_wait(*this);
  }
}

}  // namespace kit::async::detail
