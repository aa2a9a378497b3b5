// A Bot of the Telegram side pointed at a local Bot API stand-in, and waits
// that are recorded instead of slept.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "botapi_standin/standin.h"
#include "kit/async/runtime.h"
#include "kit/secret.h"
#include "tg/api/bot.h"

namespace wispline::tests::botapi {

// A Bot for `token` whose base address is the stand-in's; no retries unless
// `options` ask for them.
inline tg::api::Bot standin_bot(const BotApiStandin& standin, std::string_view token,
                                tg::api::Options options = {.retry = tg::api::RetryPolicy::none()}) {
  ::setenv(tg::api::kBaseUrlVar, standin.url().c_str(), 1);
  auto made = tg::api::Bot::create(kit::Secret(token), std::move(options));
  ::unsetenv(tg::api::kBaseUrlVar);
  if (!made) throw std::runtime_error(made.error().text());
  return std::move(made).value();
}

// Back-off waits, recorded in order. Each wait pauses for `pause` for real
// (none by default), which keeps a loop that keeps failing from spinning.
class RecordedWaits : public std::enable_shared_from_this<RecordedWaits> {
 public:
  explicit RecordedWaits(std::chrono::milliseconds pause = {}) : pause_(pause) {}

  std::vector<std::chrono::milliseconds> get() {
    std::lock_guard lock(mutex_);
    return list_;
  }

  tg::api::Sleeper sleeper() {
    return [self = shared_from_this()](std::chrono::milliseconds wait) { return record(self, wait); };
  }

 private:
  static boost::asio::awaitable<void> record(std::shared_ptr<RecordedWaits> self, std::chrono::milliseconds wait) {
    {
      std::lock_guard lock(self->mutex_);
      self->list_.push_back(wait);
    }
    if (self->pause_.count() > 0) co_await kit::async::sleep(self->pause_);
  }

  std::chrono::milliseconds pause_;
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> list_;
};

}  // namespace wispline::tests::botapi
