// Commands to the bridge loop, and the sending end of its queue.
//
// The bridge loop takes its queue in order and runs one operation for each
// command. The queue is unbounded: a send never waits, and a command sent
// after the loop has ended is refused and handed back; senders drop it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/db/message_linker.h"
#include "core/user_id.h"
#include "kit/async/channel.h"
#include "tg/outbound_item.h"

namespace wispline::bridge {

struct BridgeCommand {
  // A Telegram item to link to its user's Quillnet profile and send on.
  struct TgItem {
    tg::OutboundItem item;
  };
  // The Telegram user blocked the bot in this chat.
  struct BlockQncContact {
    std::int64_t tg_chat_id = 0;
    friend bool operator==(const BlockQncContact&, const BlockQncContact&) = default;
  };
  // The Telegram user unblocked or restarted the bot in this chat.
  struct UnblockQncContact {
    std::int64_t tg_chat_id = 0;
    friend bool operator==(const UnblockQncContact&, const UnblockQncContact&) = default;
  };
  // Delete the texts the bridge sent to Quillnet for this Telegram message.
  struct TgDeleteVirtItems {
    db::TgUniqueMessageId key;
    friend bool operator==(const TgDeleteVirtItems&, const TgDeleteVirtItems&) = default;
  };

  // A Telegram message now stands for this Quillnet message.
  struct BridgedQncMsg {
    db::QncUniqueMessageId qnc_id;
    db::TgUniqueMessageId tg_id;
    friend bool operator==(const BridgedQncMsg&, const BridgedQncMsg&) = default;
  };
  // A Telegram message the bridge made for a Quillnet message (a notice).
  struct BridgedQncVirtMsg {
    db::TgUniqueMessageId tg_id;
    db::QncUniqueMessageId qnc_id;
    friend bool operator==(const BridgedQncVirtMsg&, const BridgedQncVirtMsg&) = default;
  };
  // The Telegram user of this chat cannot be reached: delete the Quillnet
  // profile, telling its contact `notice`.
  struct DeleteQncUser {
    std::string notice;
    std::int64_t tg_chat_id = 0;
    friend bool operator==(const DeleteQncUser&, const DeleteQncUser&) = default;
  };
  // Send `text` from this user's Quillnet profile, as a reply to the chat
  // item `reply_to` when there is one.
  struct DirectQncMsg {
    std::optional<std::int64_t> reply_to;
    std::string text;
    core::UserId user_id;
    friend bool operator==(const DirectQncMsg&, const DirectQncMsg&) = default;
  };

  using Kind = std::variant<TgItem, BlockQncContact, UnblockQncContact, TgDeleteVirtItems, BridgedQncMsg,
                            BridgedQncVirtMsg, DeleteQncUser, DirectQncMsg>;
  Kind kind;
};

// The sending end of the bridge loop's queue; copies share the queue.
using ToQnc = kit::async::UnboundedSender<BridgeCommand>;

}  // namespace wispline::bridge
