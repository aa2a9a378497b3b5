// The async runtime: coroutine tasks on a few worker threads, plus a pool of
// threads for work that blocks (file I/O, library calls that wait).
//
// Tasks are Boost.Asio awaitables. Worker threads all run one io_context; the
// blocking pool runs a second one, so a blocking call never holds up a worker.
// The pool grows on demand (up to kMaxBlockingThreads) whenever every pool
// thread is busy, so one long blocking call cannot starve the others; its
// threads stay until shutdown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kit::async {

class Runtime {
 public:
  static constexpr std::size_t kMaxBlockingThreads = 64;

  // `workers`: the number of worker threads; by default the hardware
  // concurrency (1 when unknown). `thread_name`: given to every thread the
  // runtime starts, workers and blocking pool alike (the kernel keeps its
  // first 15 bytes); empty leaves the names alone. Throws std::system_error
  // when a thread cannot be started.
  explicit Runtime(std::optional<std::size_t> workers = std::nullopt, std::string thread_name = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  std::size_t worker_count() const noexcept { return worker_count_; }

  // Runs `task` on the calling thread until it completes and returns its
  // result or rethrows its exception. What it spawns runs on the workers.
  template <class T>
  T block_on(boost::asio::awaitable<T> task);

  // The workers' executor, for tasks started elsewhere (co_spawn).
  boost::asio::any_io_executor executor() { return workers_->get_executor(); }

  // Starts `task` detached on the workers. An exception escaping it ends the
  // process (std::terminate). After shutdown() the task is dropped unstarted.
  void spawn(boost::asio::awaitable<void> task);

  // Runs `f` on the blocking pool; the awaiting coroutine resumes on its own
  // executor with f's result, or with f's exception rethrown.
  template <class F>
  auto spawn_blocking(F f) -> boost::asio::awaitable<std::invoke_result_t<F&>>;

  // Stops the workers and the pool and joins their threads; tasks still
  // pending are dropped (their frames destroyed). A blocking call that is
  // running cannot be interrupted and is waited for. Must not be called from
  // a runtime thread or while block_on() runs. Idempotent.
  void shutdown();

 private:
  template <class T>
  static boost::asio::awaitable<void> store_result(boost::asio::awaitable<T> task, std::optional<T>& out) {
    out.emplace(co_await std::move(task));
  }

  // Queues one job on the blocking pool, starting another pool thread when
  // every existing one is busy.
  template <class Job>
  void post_blocking(Job job);
  void blocking_job_queued();
  void blocking_job_done() noexcept;
  void start_thread(std::vector<std::thread>& threads, boost::asio::io_context& ctx);

  const std::string thread_name_;
  std::size_t worker_count_ = 0;
  std::atomic<bool> stopped_{false};

  std::optional<boost::asio::io_context> workers_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> workers_guard_;
  std::vector<std::thread> worker_threads_;

  std::optional<boost::asio::io_context> blocking_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> blocking_guard_;
  std::mutex blocking_mutex_;                 // guards the two below, and growth against shutdown
  std::vector<std::thread> blocking_threads_;
  std::size_t blocking_jobs_ = 0;             // queued or running
};

// Waits `duration` on the current coroutine's executor.
boost::asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);

template <class T>
T Runtime::block_on(boost::asio::awaitable<T> task) {
  boost::asio::io_context local(1);
  std::exception_ptr error;
  bool done = false;
  const auto finish = [&](std::exception_ptr e) {
    error = std::move(e);
    done = true;
  };
  if constexpr (std::is_void_v<T>) {
    boost::asio::co_spawn(local, std::move(task), finish);
    local.run();
    if (error) std::rethrow_exception(error);
    if (!done) throw std::runtime_error("block_on: the task was dropped before it completed");
  } else {
    std::optional<T> value;
    boost::asio::co_spawn(local, store_result(std::move(task), value), finish);
    local.run();
    if (error) std::rethrow_exception(error);
    if (!done || !value) throw std::runtime_error("block_on: the task was dropped before it completed");
    return std::move(*value);
  }
}

template <class Job>
void Runtime::post_blocking(Job job) {
  blocking_job_queued();
  boost::asio::post(*blocking_, [this, job = std::move(job)]() mutable {
    job();
    blocking_job_done();
  });
}

template <class F>
auto Runtime::spawn_blocking(F f) -> boost::asio::awaitable<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_reference_v<R>, "spawn_blocking: return a value, not a reference");
  using Token = decltype(boost::asio::use_awaitable);  // const: the token is passed as a const lvalue

  // Runs fn on the pool, then posts the completion to the awaiter's executor,
  // which is kept from running out of work meanwhile.
  auto initiate = [this](auto handler, F fn) {
    auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
    this->post_blocking([fn = std::move(fn), handler = std::move(handler), work = std::move(work)]() mutable {
      std::exception_ptr error;
      if constexpr (std::is_void_v<R>) {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
        boost::asio::post(work.get_executor(),
                          [handler = std::move(handler), error]() mutable { std::move(handler)(error); });
      } else {
        // An optional, so that R need not be default-constructible.
        std::optional<R> result;
        try {
          result.emplace(fn());
        } catch (...) {
          error = std::current_exception();
        }
        boost::asio::post(work.get_executor(),
                          [handler = std::move(handler), error, result = std::move(result)]() mutable {
                            std::move(handler)(error, std::move(result));
                          });
      }
      work.reset();
    });
  };

  if constexpr (std::is_void_v<R>) {
    co_await boost::asio::async_initiate<Token, void(std::exception_ptr)>(
        std::move(initiate), boost::asio::use_awaitable, std::move(f));
  } else {
    using Signature = void(std::exception_ptr, std::optional<R>);
    std::optional<R> result = co_await boost::asio::async_initiate<Token, Signature>(
        std::move(initiate), boost::asio::use_awaitable, std::move(f));
    co_return std::move(*result);
  }
}

}  // namespace kit::async
