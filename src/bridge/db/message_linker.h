// Message links: which Telegram message answers to which Quillnet message,
// one table per direction, with the attachment's store name and the owner's
// reference kept beside a Telegram message. The statements that create,
// complete and delete the rows belong to the forwarding and deletion code;
// here are the message keys, their row readers, the look-ups and the
// per-message features.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/user_id.h"
#include "kit/sql.h"

namespace wispline::bridge::db {

// A Telegram message.
struct TgUniqueMessageId {
  std::int64_t chat_id = 0;
  std::int32_t msg_id = 0;

  // Column 0 as the chat id, column 1 as a 32-bit message id; NULL is a
  // ColumnType error, a message id beyond 32 bits an OutOfRange error.
  static kit::sql::Result<TgUniqueMessageId> from_sqlite_row(const kit::sql::Statement& row);
  // "TgUniqueMessageId { chat_id: 42, msg_id: 7 }".
  std::string debug() const;

  friend auto operator<=>(const TgUniqueMessageId&, const TgUniqueMessageId&) = default;
};

// A Quillnet message: the user whose profile sent or received it, and its chat item id.
struct QncUniqueMessageId {
  core::UserId user_id;
  std::int64_t msg_id = 0;

  // Columns 0 and 1 as 64-bit integers; NULL is a ColumnType error.
  static kit::sql::Result<QncUniqueMessageId> from_sqlite_row(const kit::sql::Statement& row);
  // "QncUniqueMessageId { user_id: UserId(5), msg_id: MessageId(7) }".
  std::string debug() const;

  friend auto operator<=>(const QncUniqueMessageId&, const QncUniqueMessageId&) = default;
};

// What a link table knows of a message.
template <class Id>
struct LinkLookup {
  enum class State : std::uint8_t {
    NoRow,     // the message is unknown to the bridge
    InFlight,  // a row exists but its copy on the other side is not recorded yet
    Linked,    // `id` is the copy on the other side
  };
  State state = State::NoRow;
  std::optional<Id> id;

  static LinkLookup no_row() { return {State::NoRow, std::nullopt}; }
  static LinkLookup in_flight() { return {State::InFlight, std::nullopt}; }
  static LinkLookup linked(Id id) { return {State::Linked, id}; }

  friend bool operator==(const LinkLookup&, const LinkLookup&) = default;
};

class MessageLinker {
 public:
  explicit MessageLinker(kit::sql::Database& conn) noexcept : conn_(&conn) {}

  // The Quillnet copy of a Telegram message.
  kit::sql::Result<LinkLookup<QncUniqueMessageId>> qnc_id(std::int64_t tg_chat_id, std::int32_t tg_msg_id);
  // The Telegram copy of a Quillnet message.
  kit::sql::Result<LinkLookup<TgUniqueMessageId>> tg_id(core::UserId qnc_user_id, std::int64_t qnc_msg_id);
  // Whether a Telegram message is a notice the bridge made: its link names a
  // Quillnet message whose own link names another Telegram message.
  kit::sql::Result<bool> is_virt_tg_id(std::int64_t tg_chat_id, std::int32_t tg_msg_id);
  // The mirror test for a Quillnet message.
  kit::sql::Result<bool> is_virt_qnc_id(core::UserId qnc_user_id, std::int64_t qnc_msg_id);

 private:
  kit::sql::Database* conn_;
};

// The features kept with one Telegram message's link row.
class TgItemFeatures {
 public:
  TgItemFeatures(kit::sql::Database& conn, std::int64_t tg_chat_id, std::int32_t tg_msg_id) noexcept
      : conn_(&conn), chat_id_(tg_chat_id), msg_id_(tg_msg_id) {}

  // Records the store name of the message's attachment; without a row an
  // UnchangedRows error.
  kit::sql::Result<void> set_file(std::string file_name);
  // Clears it; succeeds also without a row.
  kit::sql::Result<void> remove_file();
  // The message's reference, nothing when it has none; without a row a NoRows error.
  kit::sql::Result<std::optional<std::string>> get_ref();
  // Records the reference; without a row an UnchangedRows error, a reference
  // another message holds fails on the column's UNIQUE constraint.
  kit::sql::Result<void> set_ref(std::string_view ref);

 private:
  kit::sql::Database* conn_;
  std::int64_t chat_id_;
  std::int32_t msg_id_;
};

// The statements of the virtual-message tests, exactly as they run.
inline constexpr std::string_view kIsVirtTgIdSql =
    R"sql(SELECT 1 WHERE 1 = (SELECT (tg_to_qnc.tg_chat_id, tg_to_qnc.tg_msg_id) <> (qnc_to_tg.tg_chat_id, qnc_to_tg.tg_msg_id) FROM tg_to_qnc JOIN qnc_to_tg ON (qnc_to_tg.qnc_user_id, qnc_to_tg.qnc_msg_id)
              =
            (tg_to_qnc.qnc_user_id, tg_to_qnc.qnc_msg_id)
        WHERE tg_to_qnc.tg_chat_id = ?1 AND tg_to_qnc.tg_msg_id = ?2))sql";
inline constexpr std::string_view kIsVirtQncIdSql =
    R"sql(SELECT 1 WHERE 1 = (SELECT (qnc_to_tg.qnc_user_id, qnc_to_tg.qnc_msg_id) <> (tg_to_qnc.qnc_user_id, tg_to_qnc.qnc_msg_id) FROM qnc_to_tg JOIN tg_to_qnc ON (tg_to_qnc.tg_chat_id, tg_to_qnc.tg_msg_id)
              =
            (qnc_to_tg.tg_chat_id, qnc_to_tg.tg_msg_id)
        WHERE qnc_to_tg.qnc_user_id = ?1 AND qnc_to_tg.qnc_msg_id = ?2))sql";

}  // namespace wispline::bridge::db
