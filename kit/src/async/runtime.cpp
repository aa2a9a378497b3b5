#include "kit/async/runtime.h"

#include <pthread.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace kit::async {
namespace {

// Linux keeps 15 bytes of a thread name and refuses longer ones outright.
void name_this_thread(const std::string& name) {
  if (name.empty()) return;
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// An exception escaping a detached task: thrown from a noexcept function, it
// ends the process through std::terminate, which reports the exception.
[[noreturn]] void fail_detached(std::exception_ptr error) noexcept { std::rethrow_exception(error); }

}  // namespace

Runtime::Runtime(std::optional<std::size_t> workers, std::string thread_name)
    : thread_name_(std::move(thread_name)) {
  worker_count_ = workers.value_or(std::thread::hardware_concurrency());
  if (worker_count_ == 0) worker_count_ = 1;
  workers_.emplace(static_cast<int>(worker_count_));
  workers_guard_.emplace(workers_->get_executor());
  blocking_.emplace();
  blocking_guard_.emplace(blocking_->get_executor());
  try {
    for (std::size_t i = 0; i < worker_count_; ++i) start_thread(worker_threads_, *workers_);
  } catch (...) {
    shutdown();
    throw;
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::start_thread(std::vector<std::thread>& threads, boost::asio::io_context& ctx) {
  threads.emplace_back([&ctx, this] {
    name_this_thread(thread_name_);
    // A handler that throws ends the process: nothing here could recover from it.
    ctx.run();
  });
}

void Runtime::spawn(boost::asio::awaitable<void> task) {
  if (stopped_.load()) return;
  boost::asio::co_spawn(*workers_, std::move(task), [](std::exception_ptr error) {
    if (error) fail_detached(error);
  });
}

void Runtime::blocking_job_queued() {
  std::lock_guard lock(blocking_mutex_);
  ++blocking_jobs_;
  if (stopped_.load() || blocking_jobs_ <= blocking_threads_.size() ||
      blocking_threads_.size() >= kMaxBlockingThreads) {
    return;
  }
  try {
    start_thread(blocking_threads_, *blocking_);
  } catch (...) {
    // The jobs queue up for the threads that exist; without any they would never run.
    if (blocking_threads_.empty()) {
      --blocking_jobs_;
      throw;
    }
  }
}

void Runtime::blocking_job_done() noexcept {
  std::lock_guard lock(blocking_mutex_);
  --blocking_jobs_;
}

void Runtime::shutdown() {
  {
    std::lock_guard lock(blocking_mutex_);
    if (stopped_.exchange(true)) return;
  }
  if (workers_) workers_->stop();
  if (blocking_) blocking_->stop();
  for (auto& thread : worker_threads_) thread.join();
  worker_threads_.clear();
  for (auto& thread : blocking_threads_) thread.join();
  blocking_threads_.clear();
  workers_guard_.reset();
  blocking_guard_.reset();
  // Queued blocking jobs hold the coroutines awaiting them, which may own
  // objects of the workers' context: drop them first.
  blocking_.reset();
  workers_.reset();
}

boost::asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace kit::async
