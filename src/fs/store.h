// The encrypted file store: one task owns the registry of the files under
// "fs/", keyed by unique name (an opaque file name chosen by the caller from
// the identity of the file), and everything else talks to it through one
// unbounded command queue.
//
// The first caller that acquires a name is told to produce the file (an
// UninitHandle); callers of the same name meanwhile wait and then get
// ReadyHandles to the finished file. A handle counts as one user of its file
// while it lives; dropping it tells the store. A file nobody holds any more is
// removed 30 minutes after its last release, unless it is acquired again
// first; a ReadyHandle marked remove_on_drop removes it as soon as its last
// user lets go.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/util/mime.h"

namespace wispline::fs::store {

inline constexpr const char* kStoreDir = "fs/";
// How long a file nobody holds stays in the store.
inline constexpr std::chrono::seconds kRemovalDelay{1800};

// The key and nonce of one encrypted store file. Debug forms never show them.
struct FileCryptoArgs {
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 24> nonce{};
  friend bool operator==(const FileCryptoArgs&, const FileCryptoArgs&) = default;
};

// What a store file is registered with.
struct FileMeta {
  std::string real_name;  // the file's name as the user or the chat saw it
  core::util::MimeType mime;
  FileCryptoArgs crypto_args;

  // "FileMeta { real_name: \"a.pdf\", mime: \"application/pdf\" }"; the key and nonce are left out.
  std::string debug() const;
  friend bool operator==(const FileMeta&, const FileMeta&) = default;
};

// A file of the store that exists and may be read. Not copyable. Dropping it
// sends RELEASE for its name, or REMOVE_NOW when remove_on_drop is set.
class ReadyHandle {
 public:
  ReadyHandle(FileMeta meta, std::string uniq_name, std::filesystem::path path);
  ReadyHandle(ReadyHandle&& other) noexcept;
  ReadyHandle& operator=(ReadyHandle&& other) noexcept;
  ReadyHandle(const ReadyHandle&) = delete;
  ReadyHandle& operator=(const ReadyHandle&) = delete;
  ~ReadyHandle();

  const FileMeta& meta() const noexcept { return meta_; }
  const std::string& uniq_name() const noexcept { return uniq_name_; }
  const std::filesystem::path& path() const noexcept { return path_; }
  bool remove_on_drop = false;

 private:
  void drop() noexcept;

  FileMeta meta_;
  std::string uniq_name_;
  std::filesystem::path path_;
  bool live_ = true;  // false once moved from
};

// A name whose file the holder must produce. Not copyable. Dropping it
// unconsumed sends REMOVE_NOW: the partial file is deleted, or a waiting
// caller becomes the producer.
class UninitHandle {
 public:
  UninitHandle(std::string uniq_name, std::filesystem::path path);
  UninitHandle(UninitHandle&& other) noexcept;
  UninitHandle& operator=(UninitHandle&& other) noexcept;
  UninitHandle(const UninitHandle&) = delete;
  UninitHandle& operator=(const UninitHandle&) = delete;
  ~UninitHandle();

  const std::string& uniq_name() const noexcept { return uniq_name_; }
  const std::filesystem::path& path() const noexcept { return path_; }

  // Registers the produced file under `meta` (SUBMIT, without waiting) and
  // gives its ReadyHandle.
  static ReadyHandle init(UninitHandle handle, FileMeta meta);

 private:
  void drop() noexcept;

  std::string uniq_name_;
  std::filesystem::path path_;
  bool live_ = true;  // false once moved from or consumed
};

// The store's answer to acquire().
struct FileAcquire {
  std::variant<UninitHandle, ReadyHandle> handle;

  bool is_ready() const noexcept { return std::holds_alternative<ReadyHandle>(handle); }
};

// One registry entry, as purge() hands it out.
struct StoredFile {
  std::optional<FileMeta> meta;  // absent while the file is being produced
  std::filesystem::path path;
  std::uint64_t use_count = 0;
};

// Waits the given time; the store's delayed removals wait through it, so
// tests can replace the 30-minute wait.
using Sleeper = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)>;

struct Options {
  std::filesystem::path dir = kStoreDir;  // where the files live
  Sleeper sleep{};                        // empty: a real timer
};

// Starts the store task once per process on `executor`; later calls do
// nothing. The directory must exist.
void init(const boost::asio::any_io_executor& executor, Options options = {});

// Asks for a name: Ready when the file exists; Uninit when the caller must
// produce it. Waits while another caller produces it.
boost::asio::awaitable<FileAcquire> acquire(std::string uniq_name);
// This user is done with the file. Any thread, never waits.
void release(const std::string& uniq_name);
// This user is done and the file goes at once when nobody else holds it (or
// a waiting caller becomes the producer). Any thread, never waits.
void remove_now(const std::string& uniq_name);
// Takes the entry out of the registry when nobody uses it; used by the
// delayed removal.
boost::asio::awaitable<std::optional<StoredFile>> purge(std::string uniq_name);

}  // namespace wispline::fs::store
