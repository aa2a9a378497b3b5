#include "bridge/db/db.h"

#include <sys/stat.h>

#include <chrono>
#include <span>

#include "tg/base64.h"

namespace wispline::bridge::db {

DbKey DbKey::from_passphrase(kit::Secret passphrase) {
  // Encoded straight into a buffer that is large enough, so that no partial
  // copy of the key is left behind by a reallocation; the Secret wipes it.
  std::string text;
  text.reserve((passphrase.size() + 2) / 3 * 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(passphrase.data());
  tg::base64_encode(std::span<const std::uint8_t>(bytes, passphrase.size()), tg::Base64::UrlSafeNoPad, text);
  passphrase.clear();
  return DbKey(kit::Secret(std::move(text)));
}

kit::sql::Result<kit::sql::Database> init(DbKey key) {
  const DbKey owned = std::move(key);  // wiped when this returns, whatever the path
  if (owned.text().empty()) {
    return kit::sql::Error(SQLITE_MISUSE,
                           "refusing an empty key for the link database: it would be stored unencrypted");
  }
  const std::string dir(kDbDir);
  (void)::mkdir(dir.c_str(), 0777);  // already there, or not creatable: the open decides

  const std::string path(kDbPath);
  auto conn = kit::sql::Database::open(path, owned.text(),
                                       {.busy_timeout = std::chrono::milliseconds(5000), .cache_capacity = 16});
  if (!conn) {
    return kit::sql::Error(conn.error().extended_code(), "cannot open " + path + ": " + conn.error().message());
  }
  // SQLCipher checks the key only when the file is first read: here.
  if (auto created = conn->exec_script(kBatchK); !created) {
    if (created.error().is(SQLITE_NOTADB)) {
      return kit::sql::Error(created.error().extended_code(),
                             "cannot read " + path + " with this key (a wrong passphrase?): " +
                                 created.error().message());
    }
    return std::move(created).error();
  }
  return conn;
}

kit::sql::Result<std::optional<std::string>> read(kit::sql::Database& conn, std::string_view key) {
  auto st = conn.query_uncached("SELECT v FROM kvs WHERE k=?", key);
  if (!st) return std::move(st).error();
  return st->optional_row([](const kit::sql::Statement& row) { return row.read<std::string>(0); });
}

kit::sql::Result<void> create_link_tables(kit::sql::Database& conn) {
  for (std::string_view batch : {kBatchM, kBatchC, kBatchQ}) {
    if (auto r = conn.exec_script(batch); !r) return r;
  }
  return {};
}

}  // namespace wispline::bridge::db
