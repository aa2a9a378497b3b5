// Sets a flag when destroyed, to see a coroutine frame go away.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace kit::async::testing {

struct DropFlag {
  explicit DropFlag(std::shared_ptr<std::atomic<bool>> f) : flag(std::move(f)) {}
  DropFlag(DropFlag&& other) noexcept : flag(std::move(other.flag)) {}
  ~DropFlag() {
    if (flag) flag->store(true);
  }
  std::shared_ptr<std::atomic<bool>> flag;
};

}  // namespace kit::async::testing
