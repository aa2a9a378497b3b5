// One encrypted file store for a whole test program, and calls on it.
//
// The store runs once per process: on a context of its own with two threads,
// in a temporary directory, with delayed removals that wait until the test
// ends them (Sleeps::finish_all). Tests give every file a name of their own.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "fs/store.h"
#include "kit/async/channel.h"

namespace wispline::tests::store {

namespace net = boost::asio;
using namespace std::chrono_literals;
using namespace wispline::fs::store;
using std::chrono::milliseconds;

// The waits of the delayed removals: each lasts until the test ends it.
class Sleeps {
 public:
  Sleeper sleeper() {
    return [this](milliseconds duration) { return wait(duration); };
  }

  // Ends every wait begun so far.
  void finish_all() {
    std::vector<kit::async::OneshotSender<bool>> waiting;
    {
      std::lock_guard lock(mutex_);
      waiting.swap(waiting_);
    }
    for (auto& wake : waiting) (void)wake.send(true);
  }

  std::vector<milliseconds> durations() {
    std::lock_guard lock(mutex_);
    return durations_;
  }

 private:
  net::awaitable<void> wait(milliseconds duration) {
    auto channel = kit::async::oneshot<bool>();
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(channel.first));
      durations_.push_back(duration);
    }
    (void)co_await channel.second.recv();
  }

  std::mutex mutex_;
  std::vector<kit::async::OneshotSender<bool>> waiting_;
  std::vector<milliseconds> durations_;
};

// The one store of the test program: a temporary directory, a context run by
// two threads, and removal waits the tests end.
class StoreEnv : public ::testing::Environment {
 public:
  static StoreEnv& get() {
    static StoreEnv* const env = static_cast<StoreEnv*>(::testing::AddGlobalTestEnvironment(new StoreEnv));
    return *env;
  }

  void SetUp() override {
    char name[] = "/tmp/wispline_fs_store_XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("cannot make the store directory");
    dir = name;
    init(context.get_executor(), Options{dir, sleeps.sleeper()});
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { context.run(); });
  }

  void TearDown() override {
    work.reset();
    context.stop();
    for (auto& thread : threads) thread.join();
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  Sleeps sleeps;
  net::io_context context;
  net::executor_work_guard<net::io_context::executor_type> work{context.get_executor()};
  std::vector<std::thread> threads;
};

inline StoreEnv& kStoreEnv = StoreEnv::get();

// Runs a client call on the store's context.
template <class T>
std::future<T> start(net::awaitable<T> call) {
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  auto run = [](net::awaitable<T> task, std::promise<T> answer) -> net::awaitable<void> {
    answer.set_value(co_await std::move(task));
  };
  net::co_spawn(StoreEnv::get().context, run(std::move(call), std::move(promise)), net::detached);
  return result;
}

// Waits for an answer the store must give; the limit only turns a hang into
// a failure, so it is generous enough for a loaded machine and a sanitizer build.
template <class T>
T wait(std::future<T> result) {
  if (result.wait_for(60s) != std::future_status::ready) throw std::runtime_error("the store did not answer");
  return result.get();
}

inline FileAcquire acquire_now(const std::string& name) { return wait(start(acquire(name))); }
inline std::optional<StoredFile> purge_now(const std::string& name) { return wait(start(purge(name))); }

// Waits until the store has handled every command sent so far, and those its
// dropped answers sent meanwhile.
inline void settle() {
  for (int i = 0; i < 2; ++i) (void)purge_now("settle");
}

inline UninitHandle uninit(FileAcquire acquired) {
  if (acquired.is_ready()) throw std::runtime_error("expected Uninit, got Ready");
  return std::get<UninitHandle>(std::move(acquired.handle));
}
inline ReadyHandle ready(FileAcquire acquired) {
  if (!acquired.is_ready()) throw std::runtime_error("expected Ready, got Uninit");
  return std::get<ReadyHandle>(std::move(acquired.handle));
}

inline FileMeta meta(std::string real_name) {
  FileMeta m{std::move(real_name), *core::util::MimeType::parse("application/pdf"), {}};
  m.crypto_args.key.fill(0xab);
  m.crypto_args.nonce.fill(0xcd);
  return m;
}

}  // namespace wispline::tests::store
