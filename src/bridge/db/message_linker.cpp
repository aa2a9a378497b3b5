#include "bridge/db/message_linker.h"

#include <utility>

#include <fmt/format.h>

namespace wispline::bridge::db {
namespace {

using kit::sql::Result;
using kit::sql::Statement;

// Steps once: whether the statement gives a row.
Result<bool> any_row(Result<Statement> st) {
  if (!st) return std::move(st).error();
  return st->step();
}

}  // namespace

// ---- message keys ----

Result<TgUniqueMessageId> TgUniqueMessageId::from_sqlite_row(const Statement& row) {
  auto chat = row.read<std::int64_t>(0);
  if (!chat) return std::move(chat).error();
  auto msg = row.read<std::int32_t>(1);
  if (!msg) return std::move(msg).error();
  return TgUniqueMessageId{*chat, *msg};
}

std::string TgUniqueMessageId::debug() const {
  return fmt::format("TgUniqueMessageId {{ chat_id: {}, msg_id: {} }}", chat_id, msg_id);
}

Result<QncUniqueMessageId> QncUniqueMessageId::from_sqlite_row(const Statement& row) {
  auto user = row.read<std::int64_t>(0);
  if (!user) return std::move(user).error();
  auto msg = row.read<std::int64_t>(1);
  if (!msg) return std::move(msg).error();
  return QncUniqueMessageId{core::UserId(*user), *msg};
}

std::string QncUniqueMessageId::debug() const {
  return fmt::format("QncUniqueMessageId {{ user_id: {}, msg_id: MessageId({}) }}", user_id.debug(), msg_id);
}

// ---- MessageLinker ----

Result<LinkLookup<QncUniqueMessageId>> MessageLinker::qnc_id(std::int64_t tg_chat_id, std::int32_t tg_msg_id) {
  using Lookup = LinkLookup<QncUniqueMessageId>;
  auto st = conn_->query("SELECT qnc_user_id, qnc_msg_id FROM tg_to_qnc WHERE tg_chat_id=?1 AND tg_msg_id=?2",
                         tg_chat_id, std::int64_t{tg_msg_id});
  if (!st) return std::move(st).error();
  auto found = st->optional_row([](const Statement& row) -> Result<Lookup> {
    // The message id is not looked at while the user id is missing.
    auto user = row.read<std::optional<std::int64_t>>(0);
    if (!user) return std::move(user).error();
    if (!*user) return Lookup::in_flight();
    auto msg = row.read<std::optional<std::int64_t>>(1);
    if (!msg) return std::move(msg).error();
    if (!*msg) return Lookup::in_flight();
    return Lookup::linked(QncUniqueMessageId{core::UserId(**user), **msg});
  });
  if (!found) return std::move(found).error();
  return found->value_or(Lookup::no_row());
}

Result<LinkLookup<TgUniqueMessageId>> MessageLinker::tg_id(core::UserId qnc_user_id, std::int64_t qnc_msg_id) {
  using Lookup = LinkLookup<TgUniqueMessageId>;
  auto st = conn_->query("SELECT tg_chat_id, tg_msg_id FROM qnc_to_tg WHERE qnc_user_id=?1 AND qnc_msg_id=?2",
                         qnc_user_id.value(), qnc_msg_id);
  if (!st) return std::move(st).error();
  auto found = st->optional_row([](const Statement& row) -> Result<Lookup> {
    // Both columns are read, so a bad message id fails even without a chat id.
    auto chat = row.read<std::optional<std::int64_t>>(0);
    if (!chat) return std::move(chat).error();
    auto msg = row.read<std::optional<std::int32_t>>(1);
    if (!msg) return std::move(msg).error();
    if (!*chat || !*msg) return Lookup::in_flight();
    return Lookup::linked(TgUniqueMessageId{**chat, **msg});
  });
  if (!found) return std::move(found).error();
  return found->value_or(Lookup::no_row());
}

Result<bool> MessageLinker::is_virt_tg_id(std::int64_t tg_chat_id, std::int32_t tg_msg_id) {
  return any_row(conn_->query(kIsVirtTgIdSql, tg_chat_id, std::int64_t{tg_msg_id}));
}

Result<bool> MessageLinker::is_virt_qnc_id(core::UserId qnc_user_id, std::int64_t qnc_msg_id) {
  return any_row(conn_->query(kIsVirtQncIdSql, qnc_user_id.value(), qnc_msg_id));
}

// ---- TgItemFeatures ----

namespace {
constexpr std::string_view kSetFileSql = "UPDATE tg_to_qnc SET file_id = ?1 WHERE tg_chat_id = ?2 AND tg_msg_id = ?3";
}  // namespace

Result<void> TgItemFeatures::set_file(std::string file_name) {
  const std::string name = std::move(file_name);  // released when this returns
  auto st = conn_->query_uncached(kSetFileSql, name, chat_id_, std::int64_t{msg_id_});
  if (!st) return std::move(st).error();
  auto changed = st->execute();
  if (!changed) return std::move(changed).error();
  if (*changed == 0) return kit::sql::Error::unchanged_rows();
  return {};
}

Result<void> TgItemFeatures::remove_file() {
  auto st = conn_->query_uncached(kSetFileSql, std::nullopt, chat_id_, std::int64_t{msg_id_});
  if (!st) return std::move(st).error();
  return st->run();
}

Result<std::optional<std::string>> TgItemFeatures::get_ref() {
  auto st = conn_->query("SELECT ref FROM tg_to_qnc WHERE tg_chat_id = ?1 AND tg_msg_id = ?2", chat_id_,
                         std::int64_t{msg_id_});
  if (!st) return std::move(st).error();
  return st->one_row([](const Statement& row) { return row.read<std::optional<std::string>>(0); });
}

Result<void> TgItemFeatures::set_ref(std::string_view ref) {
  auto st = conn_->query("UPDATE tg_to_qnc SET ref = ?1 WHERE tg_chat_id = ?2 AND tg_msg_id = ?3", ref, chat_id_,
                         std::int64_t{msg_id_});
  if (!st) return std::move(st).error();
  auto changed = st->execute();
  if (!changed) return std::move(changed).error();
  if (*changed == 0) return kit::sql::Error::unchanged_rows();
  return {};
}

}  // namespace wispline::bridge::db
