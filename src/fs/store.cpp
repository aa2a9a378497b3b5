#include "fs/store.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/util/pending_item_queue.h"
#include "fs/cleaner.h"
#include "kit/async/channel.h"
#include "kit/json/debug.h"
#include "kit/log.h"

namespace wispline::fs::store {
namespace {

struct Acquire {
  std::string uniq_name;
  kit::async::OneshotSender<FileAcquire> reply;
};
struct Submit {
  FileMeta meta;
  std::string uniq_name;
};
struct Release {
  std::string uniq_name;
};
struct RemoveNow {
  std::string uniq_name;
};
struct Purge {
  std::string uniq_name;
  kit::async::OneshotSender<std::optional<StoredFile>> reply;
};
using Command = std::variant<Acquire, Submit, Release, RemoveNow, Purge>;
using CommandSender = kit::async::UnboundedSender<Command>;

// The sending side of the store's queue, set once by init() and kept for the
// rest of the process: handles may be dropped from any thread at any time.
std::atomic<const CommandSender*> g_sender{nullptr};

void send(Command command) {
  const CommandSender* sender = g_sender.load(std::memory_order_acquire);
  if (!sender) kit::log::crash("init() was called first");
  // Refused only while the process shuts down; the command is dropped then.
  (void)sender->send(std::move(command));
}

// The registry, owned by the store task.
class FileStore {
 public:
  explicit FileStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

  std::map<std::string, StoredFile> entries;
  core::util::PendingItemQueue<std::string, kit::async::OneshotSender<FileAcquire>> waiters;

  std::filesystem::path path_of(const std::string& uniq_name) const { return dir_ / uniq_name; }

  // The entry of a name that a handle stands for.
  StoredFile& held(const std::string& uniq_name) {
    auto it = entries.find(uniq_name);
    if (it == entries.end()) kit::log::crash("acquire() was called first");
    return it->second;
  }

  // One user of `uniq_name` is gone; the users left.
  std::uint64_t drop_user(const std::string& uniq_name) {
    StoredFile& entry = held(uniq_name);
    if (entry.use_count == 0) kit::log::crash("Every release matches the acquire call");
    return --entry.use_count;
  }

  // Takes the entry out when nobody uses it.
  std::optional<StoredFile> purge(const std::string& uniq_name) {
    auto it = entries.find(uniq_name);
    if (it == entries.end() || it->second.use_count != 0) return std::nullopt;
    StoredFile entry = std::move(it->second);
    entries.erase(it);
    return entry;
  }

 private:
  std::filesystem::path dir_;
};

// Handles one command completely. An answer that finds its caller gone is
// dropped here, and the handle in it tells the store through the queue.
class StoreTask {
 public:
  StoreTask(std::filesystem::path dir, FileCleaner cleaner) : store_(std::move(dir)), cleaner_(std::move(cleaner)) {}

  void operator()(Acquire& c) {
    cleaner_.cancel(c.uniq_name);
    auto it = store_.entries.find(c.uniq_name);
    if (it != store_.entries.end()) {
      StoredFile& entry = it->second;
      ++entry.use_count;
      if (entry.meta) {
        (void)c.reply.send(FileAcquire{ReadyHandle(*entry.meta, c.uniq_name, entry.path)});
      } else {
        store_.waiters.put(c.uniq_name, std::move(c.reply));
      }
      return;
    }
    std::filesystem::path path = store_.path_of(c.uniq_name);
    store_.entries.emplace(c.uniq_name, StoredFile{std::nullopt, path, 1});
    (void)c.reply.send(FileAcquire{UninitHandle(c.uniq_name, std::move(path))});
  }

  void operator()(Submit& c) {
    StoredFile& entry = store_.held(c.uniq_name);
    entry.meta = c.meta;
    for (auto& waiter : store_.waiters.take(c.uniq_name)) {
      (void)waiter.send(FileAcquire{ReadyHandle(c.meta, c.uniq_name, entry.path)});
    }
  }

  void operator()(Release& c) {
    if (store_.drop_user(c.uniq_name) == 0) cleaner_.schedule_removal(c.uniq_name);
  }

  void operator()(RemoveNow& c) {
    if (store_.drop_user(c.uniq_name) == 0) {
      if (std::optional<StoredFile> entry = store_.purge(c.uniq_name)) remove_file(entry->path);
      return;
    }
    // The most recent caller waiting for the file produces it instead.
    if (auto waiter = store_.waiters.take_last(c.uniq_name)) {
      (void)waiter->send(FileAcquire{UninitHandle(c.uniq_name, store_.path_of(c.uniq_name))});
    }
  }

  void operator()(Purge& c) { (void)c.reply.send(store_.purge(c.uniq_name)); }

 private:
  FileStore store_;
  FileCleaner cleaner_;
};

boost::asio::awaitable<void> run_store(kit::async::UnboundedReceiver<Command> commands, StoreTask task) {
  for (;;) {
    std::optional<Command> command = co_await commands.recv();
    if (!command) co_return;
    std::visit(task, *command);
  }
}

void log_command(const char* name, const std::string& uniq_name) {
  KIT_LOG_TRACE(name, {"file_uniq_name", uniq_name});
}

}  // namespace

std::string FileMeta::debug() const {
  std::string out = "FileMeta { real_name: ";
  kit::json::debug_string(out, real_name);
  out += ", mime: ";
  kit::json::debug_string(out, mime.text());
  out += " }";
  return out;
}

ReadyHandle::ReadyHandle(FileMeta meta, std::string uniq_name, std::filesystem::path path)
    : meta_(std::move(meta)), uniq_name_(std::move(uniq_name)), path_(std::move(path)) {}

ReadyHandle::ReadyHandle(ReadyHandle&& other) noexcept
    : remove_on_drop(other.remove_on_drop),
      meta_(std::move(other.meta_)),
      uniq_name_(std::move(other.uniq_name_)),
      path_(std::move(other.path_)),
      live_(std::exchange(other.live_, false)) {}

ReadyHandle& ReadyHandle::operator=(ReadyHandle&& other) noexcept {
  if (this != &other) {
    drop();
    remove_on_drop = other.remove_on_drop;
    meta_ = std::move(other.meta_);
    uniq_name_ = std::move(other.uniq_name_);
    path_ = std::move(other.path_);
    live_ = std::exchange(other.live_, false);
  }
  return *this;
}

ReadyHandle::~ReadyHandle() { drop(); }

void ReadyHandle::drop() noexcept {
  if (!std::exchange(live_, false)) return;
  if (remove_on_drop) {
    remove_now(uniq_name_);
  } else {
    release(uniq_name_);
  }
}

UninitHandle::UninitHandle(std::string uniq_name, std::filesystem::path path)
    : uniq_name_(std::move(uniq_name)), path_(std::move(path)) {}

UninitHandle::UninitHandle(UninitHandle&& other) noexcept
    : uniq_name_(std::move(other.uniq_name_)),
      path_(std::move(other.path_)),
      live_(std::exchange(other.live_, false)) {}

UninitHandle& UninitHandle::operator=(UninitHandle&& other) noexcept {
  if (this != &other) {
    drop();
    uniq_name_ = std::move(other.uniq_name_);
    path_ = std::move(other.path_);
    live_ = std::exchange(other.live_, false);
  }
  return *this;
}

UninitHandle::~UninitHandle() { drop(); }

void UninitHandle::drop() noexcept {
  if (std::exchange(live_, false)) remove_now(uniq_name_);
}

ReadyHandle UninitHandle::init(UninitHandle handle, FileMeta meta) {
  KIT_LOG_TRACE("SUBMIT", {"file_uniq_name", handle.uniq_name_}, {"file_meta", meta.debug()});
  send(Submit{meta, handle.uniq_name_});
  // The user this handle counted goes on as the ReadyHandle.
  handle.live_ = false;
  return ReadyHandle(std::move(meta), std::move(handle.uniq_name_), std::move(handle.path_));
}

void init(const boost::asio::any_io_executor& executor, Options options) {
  static std::once_flag once;
  std::call_once(once, [&] {
    auto [sender, commands] = kit::async::unbounded<Command>();
    FileCleaner cleaner(executor, std::move(options.sleep));
    boost::asio::co_spawn(executor, run_store(std::move(commands), StoreTask(std::move(options.dir), std::move(cleaner))),
                          boost::asio::detached);
    // Kept for the whole process: handles dropped during exit still send through it.
    g_sender.store(new CommandSender(std::move(sender)), std::memory_order_release);
  });
}

boost::asio::awaitable<FileAcquire> acquire(std::string uniq_name) {
  log_command("ACQUIRE", uniq_name);
  auto channel = kit::async::oneshot<FileAcquire>();
  send(Acquire{std::move(uniq_name), std::move(channel.first)});
  std::optional<FileAcquire> answer = co_await channel.second.recv();
  if (!answer) kit::log::crash("store task always sends responses");
  co_return std::move(*answer);
}

void release(const std::string& uniq_name) {
  log_command("RELEASE", uniq_name);
  send(Release{uniq_name});
}

void remove_now(const std::string& uniq_name) {
  log_command("REMOVE_NOW", uniq_name);
  send(RemoveNow{uniq_name});
}

boost::asio::awaitable<std::optional<StoredFile>> purge(std::string uniq_name) {
  log_command("PURGE", uniq_name);
  auto channel = kit::async::oneshot<std::optional<StoredFile>>();
  send(Purge{std::move(uniq_name), std::move(channel.first)});
  std::optional<std::optional<StoredFile>> answer = co_await channel.second.recv();
  if (!answer) kit::log::crash("store task always sends responses");
  co_return std::move(*answer);
}

}  // namespace wispline::fs::store
