// Commands to the Telegram command executor, and the sending end of its queue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/db/message_linker.h"
#include "fs/store.h"
#include "kit/async/channel.h"
#include "tg/outbound_item.h"

namespace wispline::tg {

// How a file goes to Telegram.
struct MediaKind {
  struct Video {
    std::uint32_t duration = 0;  // seconds
    friend bool operator==(const Video&, const Video&) = default;
  };
  struct Voice {
    std::uint32_t duration = 0;  // seconds
    friend bool operator==(const Voice&, const Voice&) = default;
  };
  struct Image {
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct File {
    friend bool operator==(const File&, const File&) = default;
  };

  std::variant<Video, Voice, Image, File> kind;
  friend bool operator==(const MediaKind&, const MediaKind&) = default;
};

// A file of the store to send, and how.
struct MediaAttachment {
  fs::store::ReadyHandle handle;
  MediaKind kind;
};

// A Quillnet message to put on Telegram: a text, or a file with `text` as its
// caption, as a new message (answering `reply_to` when set); or, with
// `edit_id`, the new text of an earlier message.
struct MsgData {
  std::optional<MediaAttachment> attachment;
  std::string text;
  std::optional<std::int32_t> edit_id;
  std::optional<std::int32_t> reply_to;
  bridge::db::QncUniqueMessageId qnc_id;
  std::int64_t chat_id = 0;
};

}  // namespace wispline::tg

namespace wispline::tg::bot {

struct Command {
  // Start watching this Telegram user's profile (once per user id).
  struct MonitorUser {
    OutboundUserInfo user_info;
    friend bool operator==(const MonitorUser&, const MonitorUser&) = default;
  };

  // Send or edit a text.
  struct SendMessage {
    MsgData data;
  };
  // Delete a Telegram message.
  struct DeleteMessage {
    bridge::db::TgUniqueMessageId msg;
    friend bool operator==(const DeleteMessage&, const DeleteMessage&) = default;
  };
  // Send a text the bridge made as a reply to `reply_to` and link it to `qnc_id`.
  struct SendVirtMessage {
    std::string text;
    bridge::db::QncUniqueMessageId qnc_id;
    bridge::db::TgUniqueMessageId reply_to;
    friend bool operator==(const SendVirtMessage&, const SendVirtMessage&) = default;
  };
  // Set the bot's reaction on a message to `emoji`, or clear it.
  struct UpdateReaction {
    std::optional<std::string> emoji;
    bridge::db::TgUniqueMessageId msg;
    friend bool operator==(const UpdateReaction&, const UpdateReaction&) = default;
  };
  // Forward `source` into chat `chat_id` and link the copy to `qnc_id`.
  struct PerfectForward {
    bridge::db::QncUniqueMessageId qnc_id;
    bridge::db::TgUniqueMessageId source;
    std::int64_t chat_id = 0;
    friend bool operator==(const PerfectForward&, const PerfectForward&) = default;
  };

  // Download a Telegram message's attachment into the file store and hand
  // the completed item back to the bridge loop.
  struct Download {
    OutboundMsgData msg;
  };

  using Kind = std::variant<MonitorUser, SendMessage, DeleteMessage, SendVirtMessage, UpdateReaction, PerfectForward,
                            Download>;
  Kind kind;
};

// The sending end of the executor's unbounded queue; copies share the queue.
class BotController {
 public:
  explicit BotController(kit::async::UnboundedSender<Command> tx) : tx_(std::move(tx)) {}

  // Queues `command` without waiting. Once the executor is gone the command
  // is dropped without a report.
  void send_cmd(Command command) const { static_cast<void>(tx_.send(std::move(command))); }

 private:
  kit::async::UnboundedSender<Command> tx_;
};

}  // namespace wispline::tg::bot
