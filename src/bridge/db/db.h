// The bridge's link database, "./db/wispline_bridge.db": one SQLCipher file
// with the settings table and the link tables of the bridge loop.
//
//   auto conn = bridge::db::init(bridge::db::DbKey::from_passphrase(std::move(passphrase)));
//   auto target = bridge::db::read(*conn, "TARGET_ADDRESS");
//   bridge::db::create_link_tables(*conn);   // the bridge task, at its start
//
// Every statement binds its values as parameters; no SQL text is ever built
// from a value. Writes that belong together run in one transaction through
// kit::sql::Database::transact (nested calls become savepoints).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "kit/secret.h"
#include "kit/sql.h"

namespace wispline::bridge::db {

// The key of the link database: a text derived from the owner's passphrase,
// never the passphrase itself. Wiped when dropped; prints as "<scrubbed-bytes>".
class DbKey {
 public:
  // A key text made elsewhere.
  explicit DbKey(kit::Secret text) noexcept : text_(std::move(text)) {}
  // The passphrase bytes in URL-safe base64 without padding (A-Z a-z 0-9 - _,
  // so never a quote): n bytes give ceil(4n/3) characters. The passphrase is
  // wiped.
  static DbKey from_passphrase(kit::Secret passphrase);

  const kit::Secret& text() const noexcept { return text_; }

  friend std::ostream& operator<<(std::ostream& out, const DbKey& key) { return out << key.text_; }

 private:
  kit::Secret text_;
};

inline constexpr std::string_view kDbDir = "./db/";
inline constexpr std::string_view kDbPath = "./db/wispline_bridge.db";

// The schema, four batches. Each is harmless on an existing database.
// The settings table, created by init().
inline constexpr std::string_view kBatchK = R"sql(
    CREATE TABLE IF NOT EXISTS kvs (
        k TEXT UNIQUE NOT NULL,
        v TEXT DEFAULT NULL
    );
)sql";

// Message links, both directions.
inline constexpr std::string_view kBatchM = R"sql(
    CREATE TABLE IF NOT EXISTS tg_to_qnc (
        tg_chat_id INTEGER NOT NULL,
        tg_msg_id  INTEGER NOT NULL,
        qnc_user_id INTEGER DEFAULT NULL,
        qnc_msg_id INTEGER DEFAULT NULL,

        file_id TEXT DEFAULT NULL,
        ref TEXT DEFAULT NULL UNIQUE,

        PRIMARY KEY(tg_chat_id, tg_msg_id)
    ) WITHOUT ROWID;

    CREATE INDEX IF NOT EXISTS idx_tg_to_qnc_rev ON tg_to_qnc(qnc_user_id, qnc_msg_id);

    CREATE TABLE IF NOT EXISTS qnc_to_tg (
        qnc_user_id INTEGER NOT NULL,
        qnc_msg_id  INTEGER NOT NULL,
        tg_chat_id  INTEGER DEFAULT NULL,
        tg_msg_id   INTEGER DEFAULT NULL,

        PRIMARY KEY(qnc_user_id, qnc_msg_id)
    ) WITHOUT ROWID;

    CREATE INDEX IF NOT EXISTS idx_qnc_to_tg_rev ON qnc_to_tg(tg_chat_id, tg_msg_id);
)sql";

// Contact links.
inline constexpr std::string_view kBatchC = R"sql(
    CREATE TABLE IF NOT EXISTS contact_linker (
        tg_chat_id INTEGER NOT NULL PRIMARY KEY,
        qnc_user_id INTEGER NOT NULL UNIQUE,
        status INTEGER NOT NULL
    ) WITHOUT ROWID;
)sql";

// Queued items.
inline constexpr std::string_view kBatchQ = R"sql(
    CREATE TABLE IF NOT EXISTS queues (
        increment INTEGER PRIMARY KEY,
        queue_name TEXT NOT NULL,
        key1 INTEGER DEFAULT NULL,
        key2 INTEGER DEFAULT NULL,
        data TEXT NOT NULL
    );

    CREATE INDEX IF NOT EXISTS idx_queues ON queues(queue_name, key1, key2);
)sql";

// Opens the link database with `key`: creates "./db/" (mode 0777 before the
// umask; a failure is left to the open), opens or creates the file
// read-write without SQLite's connection mutex, with extended result codes,
// a busy timeout of 5 s and a statement cache of 16, keys it through
// SQLCipher's key call, and creates the settings table. The key is consumed
// and wiped before this returns, on every path.
//
// An empty key is refused before anything is touched: it would store the
// database unencrypted. A key other than the file's fails here, at the first
// read, and leaves the file as it was.
kit::sql::Result<kit::sql::Database> init(DbKey key);

// The value of setting `key`, nothing when the setting is absent. A stored
// NULL is a ColumnType error.
kit::sql::Result<std::optional<std::string>> read(kit::sql::Database& conn, std::string_view key);

// Creates the link tables on the bridge task's connection: message links,
// contact links, queues, in that order, stopping at the first failure.
kit::sql::Result<void> create_link_tables(kit::sql::Database& conn);

}  // namespace wispline::bridge::db
