#include "fs/store.h"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "json_text.h"
#include "kit/async/channel.h"
#include "log_file.h"
#include "store_env.h"

namespace wispline::fs::store {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using tests::log_text;

const auto* const kLogFile = ::testing::AddGlobalTestEnvironment(new tests::LogFile);

using namespace wispline::tests::store;

void write_file(const std::filesystem::path& path) { std::ofstream(path) << "ciphertext"; }

// ---- the log ---------------------------------------------------------------------

// The records written since `mark` with `message` whose `key` is `value`.
std::vector<kit::json::Value> records(std::size_t mark, std::string_view message, std::string_view key,
                                      std::string_view value) {
  std::vector<kit::json::Value> out;
  std::istringstream lines(log_text().substr(mark));
  for (std::string line; std::getline(lines, line);) {
    kit::json::Value record = tests::json(line);
    const kit::json::Value* m = kit::json::find(record.as_object(), "message");
    const kit::json::Value* k = kit::json::find(record.as_object(), key);
    if (m && k && k->is_string() && m->as_string() == message && k->as_string() == value) {
      out.push_back(std::move(record));
    }
  }
  return out;
}

// The records of a removal task, which logs on its own time.
std::vector<kit::json::Value> await_records(std::size_t mark, std::string_view message, std::string_view key,
                                            std::string_view value) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  auto found = records(mark, message, key, value);
  while (found.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    found = records(mark, message, key, value);
  }
  return found;
}

std::string field(const kit::json::Value& record, std::string_view key) {
  const kit::json::Value* v = kit::json::find(record.as_object(), key);
  return v ? tests::text_of(*v) : "<absent>";
}

std::size_t mark() { return log_text().size(); }

// ---- tests -----------------------------------------------------------------------

TEST(FileStore, FirstAcquireProducesAndLaterOnesWaitForTheSubmit) {
  const std::string name = "produce-and-wait";
  const std::size_t from = mark();
  UninitHandle producer = uninit(acquire_now(name));
  EXPECT_EQ(producer.path(), StoreEnv::get().dir / name);
  std::future<FileAcquire> second = start(acquire(name));
  settle();
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout) << "answered before the file was submitted";

  write_file(producer.path());
  ReadyHandle first = UninitHandle::init(std::move(producer), meta("a \"b\".pdf"));
  ReadyHandle other = ready(wait(std::move(second)));
  EXPECT_EQ(other.meta(), meta("a \"b\".pdf"));
  EXPECT_EQ(other.path(), StoreEnv::get().dir / name);
  EXPECT_FALSE(other.remove_on_drop);

  // Two users: the entry goes only with the second release.
  { ReadyHandle gone = std::move(first); }
  EXPECT_FALSE(purge_now(name));
  { ReadyHandle gone = std::move(other); }
  const std::optional<StoredFile> purged = purge_now(name);
  ASSERT_TRUE(purged);
  EXPECT_EQ(purged->use_count, 0u);
  EXPECT_EQ(purged->meta, meta("a \"b\".pdf"));

  const auto acquires = records(from, "ACQUIRE", "file_uniq_name", name);
  ASSERT_EQ(acquires.size(), 2u);
  EXPECT_EQ(field(acquires[0], "level"), R"("TRACE")");
  EXPECT_EQ(field(acquires[0], "target"), R"("wispline::fs::store")");
  const auto submits = records(from, "SUBMIT", "file_uniq_name", name);
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_EQ(field(submits[0], "file_meta"),
            tests::text_of(kit::json::Value(R"(FileMeta { real_name: "a \"b\".pdf", mime: "application/pdf" })")));
  EXPECT_EQ(records(from, "RELEASE", "file_uniq_name", name).size(), 2u);
}

TEST(FileStore, ADroppedProducerHandsTheFileToTheLatestWaiter) {
  const std::string name = "producer-gives-up";
  UninitHandle producer = uninit(acquire_now(name));
  std::future<FileAcquire> earlier = start(acquire(name));
  settle();
  std::future<FileAcquire> later = start(acquire(name));
  settle();
  write_file(producer.path());

  { UninitHandle gone = std::move(producer); }
  UninitHandle next_producer = uninit(wait(std::move(later)));
  settle();
  EXPECT_EQ(earlier.wait_for(0s), std::future_status::timeout) << "the earlier waiter should wait on";
  EXPECT_TRUE(std::filesystem::exists(next_producer.path())) << "a file with users was deleted";

  ReadyHandle produced = UninitHandle::init(std::move(next_producer), meta("next.pdf"));
  ReadyHandle waited = ready(wait(std::move(earlier)));
  EXPECT_EQ(waited.meta(), meta("next.pdf"));
}

TEST(FileStore, ADroppedProducerWithoutWaitersRemovesTheEntryAndTheFile) {
  struct Case {
    const char* name;
    bool file_written;
    const char* message;
    const char* level;
  };
  const Case cases[] = {
      {"dropped-with-file", true, "File removed", "DEBUG"},
      {"dropped-without-file", false, "Failed to remove file", "WARN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t from = mark();
    UninitHandle producer = uninit(acquire_now(c.name));
    const std::filesystem::path path = producer.path();
    if (c.file_written) write_file(path);
    { UninitHandle gone = std::move(producer); }
    settle();
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto logged = records(from, c.message, "path", path.string());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(field(logged[0], "level"), std::string("\"") + c.level + "\"");
    EXPECT_EQ(field(logged[0], "target"), R"("wispline::fs::store")");
    if (!c.file_written) {
      EXPECT_EQ(field(logged[0], "error"), R"("No such file or directory")");
    }
    // The entry is gone: the next caller produces the file anew.
    UninitHandle again = uninit(acquire_now(c.name));
  }
}

// Acquires `name` on a context of its own and leaves the call waiting there.
net::awaitable<void> acquire_and_wait(std::string name) { (void)co_await acquire(std::move(name)); }

TEST(FileStore, ACallerThatStopsWaitingKeepsNoUse) {
  const std::string name = "caller-gives-up";
  UninitHandle producer = uninit(acquire_now(name));
  {
    net::io_context elsewhere;
    net::co_spawn(elsewhere, acquire_and_wait(name), net::detached);
    elsewhere.poll();  // sends ACQUIRE and waits for the answer
    settle();
  }  // the waiting call is dropped with its context
  ReadyHandle produced = UninitHandle::init(std::move(producer), meta("given-up.pdf"));
  settle();
  { ReadyHandle gone = std::move(produced); }
  const std::optional<StoredFile> purged = purge_now(name);
  ASSERT_TRUE(purged) << "the dropped caller still counts as a user";
  EXPECT_EQ(purged->use_count, 0u);
}

TEST(FileStore, TheLastReleaseRemovesTheFileAfterTheDelayUnlessAcquiredAgain) {
  const std::string name = "delayed-removal";
  const std::size_t from = mark();
  UninitHandle producer = uninit(acquire_now(name));
  const std::filesystem::path path = producer.path();
  write_file(path);
  { ReadyHandle gone = UninitHandle::init(std::move(producer), meta("delayed.pdf")); }
  settle();
  const auto scheduled = records(from, "File is scheduled for removal", "file_uniq_name", name);
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(field(scheduled[0], "removal_delay_secs"), "1800");
  EXPECT_EQ(field(scheduled[0], "level"), R"("DEBUG")");
  EXPECT_EQ(StoreEnv::get().sleeps.durations().back(), milliseconds(1800s));

  // Acquired within the delay: ready at once, and the removal is called off.
  ReadyHandle again = ready(acquire_now(name));
  EXPECT_EQ(again.meta(), meta("delayed.pdf"));
  EXPECT_EQ(await_records(from, "File deletion was cancelled", "file_uniq_name", name).size(), 1u);

  // Released again: a new removal, which the first one's time does not affect.
  { ReadyHandle gone = std::move(again); }
  settle();
  EXPECT_EQ(records(from, "File is scheduled for removal", "file_uniq_name", name).size(), 2u);
  StoreEnv::get().sleeps.finish_all();
  EXPECT_EQ(await_records(from, "File removed", "path", path.string()).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));
  settle();
  EXPECT_EQ(records(from, "File removed", "path", path.string()).size(), 1u);
  EXPECT_EQ(records(from, "File deletion was cancelled", "file_uniq_name", name).size(), 1u);

  UninitHandle produce_again = uninit(acquire_now(name));
}

TEST(FileStore, RemoveOnDropDeletesAtOnceOnlyForTheLastUser) {
  struct Case {
    const char* name;
    bool other_user;
  };
  for (const Case c : {Case{"remove-on-drop-alone", false}, Case{"remove-on-drop-shared", true}}) {
    SCOPED_TRACE(c.name);
    const std::size_t from = mark();
    UninitHandle producer = uninit(acquire_now(c.name));
    const std::filesystem::path path = producer.path();
    write_file(path);
    ReadyHandle handle = UninitHandle::init(std::move(producer), meta("once.pdf"));
    std::optional<ReadyHandle> other;
    if (c.other_user) other.emplace(ready(acquire_now(c.name)));
    handle.remove_on_drop = true;
    { ReadyHandle gone = std::move(handle); }
    settle();
    EXPECT_EQ(std::filesystem::exists(path), c.other_user);
    EXPECT_EQ(records(from, "File removed", "path", path.string()).size(), c.other_user ? 0u : 1u);
    EXPECT_TRUE(records(from, "File is scheduled for removal", "file_uniq_name", c.name).empty());
    if (c.other_user) {
      EXPECT_FALSE(purge_now(c.name)) << "the other user's entry was taken";
    }
  }
}

TEST(FileMeta, DebugFormShowsNameAndMimeOnly) {
  EXPECT_EQ(meta("x\"y\n.pdf").debug(), R"(FileMeta { real_name: "x\"y\n.pdf", mime: "application/pdf" })");
}

}  // namespace
}  // namespace wispline::fs::store
