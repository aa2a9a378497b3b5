// Commands to the bridge loop, and the sending end of its queue.
//
// The bridge loop takes its queue in order and runs one operation for each
// command. The queue is unbounded: a send never waits, and a command sent
// after the loop has ended is refused and handed back; senders drop it.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

#include "bridge/db/message_linker.h"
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

  using Kind = std::variant<TgItem, BlockQncContact, UnblockQncContact, TgDeleteVirtItems>;
  Kind kind;
};

// The sending end of the bridge loop's queue; copies share the queue.
using ToQnc = kit::async::UnboundedSender<BridgeCommand>;

}  // namespace wispline::bridge
