#include "bridge/db/contact_linker.h"

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace wispline::bridge::db {
namespace {

using kit::sql::Result;
using kit::sql::Statement;

constexpr std::string_view kContacts = "Contacts";

}  // namespace

Result<LinkStatus> read_link_status(const Statement& row, int column) {
  auto number = row.read<std::uint8_t>(column);
  if (!number) return std::move(number).error();
  if (*number < 1 || *number > 4) return kit::sql::Error::out_of_range(column, *number, "LinkStatus (1 to 4)");
  return static_cast<LinkStatus>(*number);
}

// ---- ContactLinker ----

Result<std::optional<std::pair<std::int64_t, LinkStatus>>> ContactLinker::tg_chat_id(core::UserId qnc_user_id) {
  auto st = conn_->query("SELECT tg_chat_id, status FROM contact_linker WHERE qnc_user_id = ?1", qnc_user_id.value());
  if (!st) return std::move(st).error();
  return st->optional_row([](const Statement& row) -> Result<std::pair<std::int64_t, LinkStatus>> {
    auto chat = row.read<std::int64_t>(0);
    if (!chat) return std::move(chat).error();
    auto status = read_link_status(row, 1);
    if (!status) return std::move(status).error();
    return std::pair(*chat, *status);
  });
}

Result<std::optional<std::pair<core::UserId, LinkStatus>>> ContactLinker::qnc_user_id(std::int64_t tg_chat_id) {
  auto st = conn_->query("SELECT qnc_user_id, status FROM contact_linker WHERE tg_chat_id = ?1", tg_chat_id);
  if (!st) return std::move(st).error();
  return st->optional_row([](const Statement& row) -> Result<std::pair<core::UserId, LinkStatus>> {
    auto user = row.read<std::int64_t>(0);
    if (!user) return std::move(user).error();
    auto status = read_link_status(row, 1);
    if (!status) return std::move(status).error();
    return std::pair(core::UserId(*user), *status);
  });
}

Result<void> ContactLinker::link_contacts(std::int64_t tg_chat_id, core::UserId qnc_user_id) {
  auto st = conn_->query_uncached("INSERT INTO contact_linker (tg_chat_id, qnc_user_id, status) VALUES (?1, ?2, ?3)",
                                  tg_chat_id, qnc_user_id.value(), static_cast<std::int64_t>(LinkStatus::Pending));
  if (!st) return std::move(st).error();
  return st->run();
}

Result<std::int64_t> ContactLinker::accept_tg_contact(core::UserId qnc_user_id) {
  auto st = conn_->query_uncached("UPDATE contact_linker SET status=?1 WHERE qnc_user_id=?2 RETURNING tg_chat_id",
                                  static_cast<std::int64_t>(LinkStatus::Accepted), qnc_user_id.value());
  if (!st) return std::move(st).error();
  return st->one_row([](const Statement& row) { return row.read<std::int64_t>(0); });
}

Result<std::optional<core::UserId>> ContactLinker::unlink_tg_chat_id(std::int64_t tg_chat_id) {
  auto st = conn_->query_uncached("DELETE FROM contact_linker WHERE tg_chat_id = ?1 RETURNING qnc_user_id\n",
                                  tg_chat_id);
  if (!st) return std::move(st).error();
  return st->optional_row([](const Statement& row) -> Result<core::UserId> {
    auto user = row.read<std::int64_t>(0);
    if (!user) return std::move(user).error();
    return core::UserId(*user);
  });
}

// ---- PendingContactQueue ----

Result<void> PendingContactQueue::put(std::int64_t tg_chat_id, tg::OutboundItem item) {
  std::string data;
  data.reserve(128);
  item.write_json(data);
  auto st = conn_->query("INSERT INTO queues (queue_name, key1, key2, data) VALUES (?1, ?2, ?3, ?4)", kContacts,
                         tg_chat_id, std::nullopt, data);
  if (!st) return std::move(st).error();
  return st->run();
}

kit::Result<std::size_t> PendingContactQueue::take(std::int64_t tg_chat_id, const Handler& handler) {
  kit::sql::Database& conn = *conn_;
  // Set when the take stops early; the items handed on before are still removed.
  std::optional<kit::Error> stopped;
  kit::Result<std::size_t> handed = conn.transact([&]() -> kit::Result<std::size_t> {
    // All rows are read before any handler runs, so that a handler may use
    // the connection (and this table) freely.
    struct Row {
      std::int64_t increment;
      std::string data;
    };
    std::vector<Row> rows;
    {
      auto st = conn.query_uncached(
          "SELECT increment, data FROM queues WHERE queue_name=?1 AND key1 = ?2 ORDER BY increment", kContacts,
          tg_chat_id);
      if (!st) return std::move(st).error().to_error();
      while (true) {
        auto more = st->step();
        if (!more) return std::move(more).error().to_error();
        if (!*more) break;
        auto increment = st->read<std::int64_t>(0);
        if (!increment) return std::move(increment).error().to_error();
        auto data = st->read<std::string>(1);
        if (!data) return std::move(data).error().to_error();
        rows.push_back({*increment, std::move(*data)});
      }
    }
    auto remove = conn.prepare_uncached("DELETE FROM queues WHERE increment = ?1");
    if (!remove) return std::move(remove).error().to_error();

    std::size_t count = 0;
    for (Row& row : rows) {
      auto item = tg::OutboundItem::from_json(row.data);
      if (!item) {
        stopped = kit::Error(fmt::format("queued item {} of Telegram chat {} cannot be read and stays queued: {}",
                                         row.increment, tg_chat_id, item.error().text()));
        break;
      }
      kit::Result<void> accepted = conn.transact([&]() -> kit::Result<void> {
        if (auto r = handler(std::move(*item)); !r) return r;
        remove->reset();
        if (auto r = remove->bind_all(row.increment); !r) return std::move(r).error().to_error();
        if (auto r = remove->run(); !r) return std::move(r).error().to_error();
        return {};
      });
      if (!accepted) {
        stopped = std::move(accepted).error();
        break;
      }
      ++count;
    }
    return count;
  });
  if (!handed) return handed;
  if (stopped) return std::move(*stopped);
  return handed;
}

Result<std::uint32_t> PendingContactQueue::count(std::int64_t tg_chat_id) {
  auto st = conn_->query_uncached("SELECT COUNT(*) FROM queues WHERE queue_name=?1 AND key1 = ?2", kContacts,
                                  tg_chat_id);
  if (!st) return std::move(st).error();
  return st->one_row([](const Statement& row) { return row.read<std::uint32_t>(0); });
}

}  // namespace wispline::bridge::db
