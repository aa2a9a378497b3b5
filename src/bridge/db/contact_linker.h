// Contact links (which Telegram chat belongs to which Quillnet profile, and
// how far the contact has come) and the queue of Telegram items that wait
// until a contact is accepted. Thin handles on the bridge task's connection,
// used from the bridge loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "core/user_id.h"
#include "kit/error.h"
#include "kit/sql.h"
#include "tg/outbound_item.h"

namespace wispline::bridge::db {

// The state of a contact link, stored as its number.
enum class LinkStatus : std::uint8_t {
  Pending = 1,      // the profile exists; the owner has not accepted the contact; items are queued
  Accepted = 2,     // connected; items flow both ways
  Blocked = 3,      // the owner blocked the contact; Telegram items are dropped
  Blacklisted = 4,  // the Telegram user blocked the bot
};

// Column `column` of `row` as a LinkStatus: any other stored value (one that
// does not fit 8 bits included) is an OutOfRange error with the column and
// the value.
kit::sql::Result<LinkStatus> read_link_status(const kit::sql::Statement& row, int column);

class ContactLinker {
 public:
  explicit ContactLinker(kit::sql::Database& conn) noexcept : conn_(&conn) {}

  // The Telegram chat linked to a Quillnet user, with the link's status.
  kit::sql::Result<std::optional<std::pair<std::int64_t, LinkStatus>>> tg_chat_id(core::UserId qnc_user_id);
  // The Quillnet user linked to a Telegram chat, with the link's status.
  kit::sql::Result<std::optional<std::pair<core::UserId, LinkStatus>>> qnc_user_id(std::int64_t tg_chat_id);
  // A new link with status Pending; an existing chat or user fails on the
  // table's constraints.
  kit::sql::Result<void> link_contacts(std::int64_t tg_chat_id, core::UserId qnc_user_id);
  // Marks the user's link Accepted and gives its Telegram chat; without a
  // link a NoRows error, and nothing changes.
  kit::sql::Result<std::int64_t> accept_tg_contact(core::UserId qnc_user_id);
  // Deletes the chat's link and gives the Quillnet user it named, nothing
  // when there was none.
  kit::sql::Result<std::optional<core::UserId>> unlink_tg_chat_id(std::int64_t tg_chat_id);

 private:
  kit::sql::Database* conn_;
};

// Telegram items of chats whose contact is not accepted yet, kept in the
// table `queues` under the queue name "Contacts" (first key the chat id) as
// their JSON text, and handed back in the order they were put.
class PendingContactQueue {
 public:
  // Takes an item that is handed on; an error keeps it queued and stops the take.
  using Handler = std::function<kit::Result<void>(tg::OutboundItem)>;

  explicit PendingContactQueue(kit::sql::Database& conn) noexcept : conn_(&conn) {}

  // Queues `item` for the chat, after the items already queued for it.
  kit::sql::Result<void> put(std::int64_t tg_chat_id, tg::OutboundItem item);

  // Hands the chat's items to `handler` one by one, in the order of put(),
  // and removes each row only once its item is accepted, all in one
  // transaction: each handler call and the removal of its row form a
  // savepoint, so the handler's own database writes for a refused item are
  // undone with it. The take stops at the first failure and keeps that
  // item and every later one queued:
  //  - a handler error is returned as it is;
  //  - a row whose text cannot be read back as an item (rows are written by
  //    put() only, so this means damage or a format the program does not
  //    know) is never dropped: the take stops there with an error naming
  //    the row's number and the reader's reason, and the row stays queued
  //    for the owner to look at;
  //  - a database error is returned.
  // The items before the failure are removed (committed); a crash before the
  // commit keeps them all queued, so an item may be handed on twice but is
  // never lost. Success gives the number of items handed on (0 for none).
  kit::Result<std::size_t> take(std::int64_t tg_chat_id, const Handler& handler);

  // The number of items queued for the chat.
  kit::sql::Result<std::uint32_t> count(std::int64_t tg_chat_id);

 private:
  kit::sql::Database* conn_;
};

}  // namespace wispline::bridge::db
