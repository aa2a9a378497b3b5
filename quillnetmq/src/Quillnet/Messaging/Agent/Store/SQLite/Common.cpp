#include "Quillnet/Messaging/Agent/Store/SQLite/Common.h"

#include <chrono>
#include <thread>

namespace Quillnet::Messaging::Agent::Store::SQLite::Common {

DBStore::DBStore(std::string path, std::vector<SQLiteFuncDef> functions, bool isNew, DB::Connection connection,
                 std::optional<kit::Secret> keptKey)
    : databasePath(std::move(path)),
      sqlFunctions(std::move(functions)),
      isNewDatabase(isNew),
      keptKey_(std::move(keptKey)),
      slot_(std::move(connection)) {}

std::optional<kit::Secret> DBStore::keptKey() const {
  std::lock_guard lock(stateMutex_);
  if (!keptKey_) return std::nullopt;
  return keptKey_->clone();
}

bool DBStore::isClosed() const {
  std::lock_guard lock(stateMutex_);
  return isClosed_;
}

void DBStore::markOpened(std::optional<kit::Secret> key) {
  std::lock_guard lock(stateMutex_);
  isClosed_ = false;
  keptKey_ = std::move(key);
}

void DBStore::markClosed() {
  std::lock_guard lock(stateMutex_);
  isClosed_ = true;
}

std::int64_t DBStore::priorityWaiters() const {
  std::lock_guard lock(accessMutex_);
  return priorityWaiters_;
}

DB::Connection DBStore::takeConnection() {
  std::unique_lock lock(accessMutex_);
  accessChanged_.wait(lock, [this] { return slot_.has_value(); });
  DB::Connection connection = std::move(*slot_);
  slot_.reset();
  return connection;
}

void DBStore::putConnection(DB::Connection connection) {
  {
    std::lock_guard lock(accessMutex_);
    if (slot_) return;
    slot_.emplace(std::move(connection));
  }
  accessChanged_.notify_all();
}

void withConnection(DBStore& store, bool priority, const std::function<void(DB::Connection&)>& action) {
  std::unique_lock lock(store.accessMutex_);
  if (priority) {
    ++store.priorityWaiters_;
    store.accessChanged_.wait(lock, [&] { return store.slot_.has_value(); });
  } else {
    // Wait until no priority caller is announced and the slot is full, both
    // seen at once; the slot is only taken when nobody has priority.
    store.accessChanged_.wait(lock, [&] { return store.priorityWaiters_ == 0 && store.slot_.has_value(); });
  }
  DB::Connection connection = std::move(*store.slot_);
  store.slot_.reset();
  lock.unlock();

  // Puts the connection back and, for a priority caller, ends its
  // announcement: exactly once, also when the action throws.
  struct Release {
    DBStore& store;
    DB::Connection& connection;
    bool priority;
    ~Release() {
      {
        std::lock_guard relock(store.accessMutex_);
        store.slot_.emplace(std::move(connection));
        if (priority) store.priorityWaiters_ = store.priorityWaiters_ > 0 ? store.priorityWaiters_ - 1 : 0;
      }
      store.accessChanged_.notify_all();
    }
  } release{store, connection, priority};
  action(connection);
}

void sleepMicros(std::int64_t micros) { std::this_thread::sleep_for(std::chrono::microseconds(micros)); }

namespace detail {

namespace {
void run(DB::Connection& db, const char* sql) {
  auto r = db.sqliteConnection.exec_script(sql);
  if (!r) throw DB::SQLError(std::move(r).error(), "exec");
}
}  // namespace

void begin(DB::Connection& db) { run(db, "BEGIN IMMEDIATE TRANSACTION"); }

void commit(DB::Connection& db) {
  try {
    run(db, "COMMIT TRANSACTION");
  } catch (...) {
    // A COMMIT that fails (busy) leaves the transaction open; end it so the
    // connection can start the next one.
    rollback(db);
    throw;
  }
}

void rollback(DB::Connection& db) noexcept {
  if (db.sqliteConnection.in_transaction()) (void)db.sqliteConnection.exec_script("ROLLBACK TRANSACTION");
}

}  // namespace detail

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Common
