// The store handle of one database file and the access to its connection.
//
// A DBStore holds the one open connection to its file in a slot that one
// caller at a time can take. Every store operation goes through
// runStoreTransaction: take the connection (priority callers go before
// ordinary ones), retry while SQLite reports the file busy or locked, and run
// the action in one immediate transaction.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "Quillnet/Messaging/Agent/Store/SQLite/Util.h"
#include "kit/secret.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::Common {

using Util::SQLiteFuncDef;

// The options for opening a database.
struct DBOpts {
  std::string databasePath;
  std::vector<SQLiteFuncDef> sqlFunctions;  // registered on every connection, in order
  kit::Secret encryptionKey;                // empty: a plain file, no key at all
  bool retainKey = false;                   // keep the key so the store can be reopened
  bool vacuumAfterUpgrade = false;
  DB::QueryTracking queryTracking;
};

// The open store of one database file, shared by every thread that uses it.
class DBStore {
 public:
  DBStore(std::string databasePath, std::vector<SQLiteFuncDef> sqlFunctions, bool isNewDatabase,
          DB::Connection connection, std::optional<kit::Secret> keptKey);
  DBStore(const DBStore&) = delete;
  DBStore& operator=(const DBStore&) = delete;

  const std::string databasePath;
  const std::vector<SQLiteFuncDef> sqlFunctions;
  // Nothing but possibly a directory existed at the path when the store was created.
  const bool isNewDatabase;

  // The key to reopen with (a copy), and whether the file is closed.
  std::optional<kit::Secret> keptKey() const;
  bool isClosed() const;
  // Both in one step: after a successful reopen with `key`.
  void markOpened(std::optional<kit::Secret> key);
  void markClosed();

  // Priority callers announced and not yet finished.
  std::int64_t priorityWaiters() const;

  // The connection slot, taken directly (reopening replaces the connection
  // this way). take waits while the slot is empty; put fills it again and
  // does nothing when it is already full.
  DB::Connection takeConnection();
  void putConnection(DB::Connection connection);

 private:
  friend void withConnection(DBStore& store, bool priority, const std::function<void(DB::Connection&)>& action);

  mutable std::mutex stateMutex_;
  std::optional<kit::Secret> keptKey_;
  bool isClosed_ = false;

  mutable std::mutex accessMutex_;
  std::condition_variable accessChanged_;
  std::int64_t priorityWaiters_ = 0;
  std::optional<DB::Connection> slot_;
};

// Runs `action` with exclusive use of the store's connection.
void withConnection(DBStore& store, bool priority, const std::function<void(DB::Connection&)>& action);

template <class F>
auto withConnectionPriority(DBStore& store, bool priority, F&& action)
    -> std::invoke_result_t<F&, DB::Connection&> {
  using R = std::invoke_result_t<F&, DB::Connection&>;
  if constexpr (std::is_void_v<R>) {
    withConnection(store, priority, [&](DB::Connection& c) { action(c); });
  } else {
    std::optional<R> result;
    withConnection(store, priority, [&](DB::Connection& c) { result.emplace(action(c)); });
    return std::move(*result);
  }
}

// Pauses of the busy retry, in microseconds; replaceable so that tests do not wait.
using Sleep = std::function<void(std::int64_t micros)>;
void sleepMicros(std::int64_t micros);

// Runs `action`, repeating it while it fails with SQLITE_BUSY or
// SQLITE_LOCKED: pauses of 500 microseconds growing by 9/8 each time, within
// a budget of 3 seconds (57 runs at most). Other failures pass at once.
template <class F>
auto dbBusyLoop(F&& action, const Sleep& sleep = sleepMicros) -> std::invoke_result_t<F&> {
  std::int64_t pause = 500;
  std::int64_t budget = 3'000'000;
  while (true) {
    try {
      return action();
    } catch (const DB::SQLError& e) {
      const bool busy = e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED;
      if (!(budget > pause && busy)) throw;
    }
    sleep(pause);
    budget -= pause;
    pause = pause * 9 / 8;
  }
}

namespace detail {
void begin(DB::Connection& db);
void commit(DB::Connection& db);
void rollback(DB::Connection& db) noexcept;
}  // namespace detail

// Runs `action` in one immediate transaction: committed when it returns,
// rolled back when it throws.
template <class F>
auto withImmediateTransaction(DB::Connection& db, F&& action) -> std::invoke_result_t<F&, DB::Connection&> {
  using R = std::invoke_result_t<F&, DB::Connection&>;
  detail::begin(db);
  if constexpr (std::is_void_v<R>) {
    try {
      action(db);
    } catch (...) {
      detail::rollback(db);
      throw;
    }
    detail::commit(db);
  } else {
    std::optional<R> result;
    try {
      result.emplace(action(db));
    } catch (...) {
      detail::rollback(db);
      throw;
    }
    detail::commit(db);
    return std::move(*result);
  }
}

// Connection access, busy retry and one immediate transaction, in this order.
template <class F>
auto runStoreTransaction(DBStore& store, bool priority, F&& action, const Sleep& sleep = sleepMicros)
    -> std::invoke_result_t<F&, DB::Connection&> {
  return withConnectionPriority(store, priority, [&](DB::Connection& db) {
    return dbBusyLoop([&] { return withImmediateTransaction(db, action); }, sleep);
  });
}

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Common
