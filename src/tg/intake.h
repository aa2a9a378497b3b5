// From Telegram updates to bridge items: what the message and reaction
// handlers hand on, decided without any queue, so the handlers only carry
// the results to the bridge loop and the command executor.
//
// Messages: a message a user wrote to the bot in a private chat becomes a
// `Message` item. Messages from other chats, without a sender, or without
// content (service messages) are dropped. Contents that cannot be bridged at
// all (paid media, stories, group chat migrations) are refused; the refusal
// still reaches Quillnet as a `Message` item whose text is a warning.
//
// Reactions: only ❤ (U+2764 without a variation selector), 👍, 👎 and 😢
// cross as reactions; every other emoji crosses as a text tied to the
// reacted message, and taking such emojis back deletes those texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/error.h"
#include "tg/api/message.h"
#include "tg/outbound_item.h"

namespace wispline::tg {

// ---- messages ------------------------------------------------------------------

// The debug line of a message dropped because it was not sent in a private chat.
inline constexpr std::string_view kNonDirectChatLog = "Dropping message from non direct chat";
// The heading of the warning that replaces a refused message.
inline constexpr std::string_view kUnsupportedMessageHeading =
    "The received Telegram message has unsupported features and cannot be bridged properly";

// A message that is not bridged and not answered. Only `NonDirectChat` is
// logged (at debug level, kNonDirectChatLog, target "wispline::tg").
struct MsgDropped {
  enum class Reason : std::uint8_t { NonDirectChat, NoSender, ServiceMessage };
  Reason reason;
  friend bool operator==(const MsgDropped&, const MsgDropped&) = default;
};

// A message whose content cannot be bridged: `error` is "Unsupported media
// kind - Story" and the like.
struct MsgRefused {
  std::int64_t chat_id = 0;
  std::int32_t id = 0;
  OutboundUserInfo user_info;
  kit::Error error;

  // What goes to the bridge loop in the message's place: the same chat,
  // message id and user, no forwarder, reply or attachment, and as text the
  // warning "⚠ *<kUnsupportedMessageHeading>*\n\n!1 <error>!\n". The command
  // executor is not told about the sender.
  OutboundMsgData replacement() const;
};

// The outcome of converting a message: the record to bridge, a drop, or a
// refusal. After a record, the handler asks the command executor to watch
// the record's user and then hands the item to the bridge loop, in that order.
using MsgConversion = std::variant<OutboundMsgData, MsgDropped, MsgRefused>;

// The conversion of a Telegram message (new or edited alike) into the record
// of a `Message` item. The attachment has no stored file yet.
MsgConversion msg_data_try_from(api::Message message);

OutboundUserInfo user_info_from(api::User user);

// Whom a forwarded message came from: a shown user by full name (never the
// username); a hidden user by the name Telegram gives; a chat or channel by
// the first of its title, username, first name, last name and the message's
// author signature, else "[Hidden Chat]" or "[Hidden Channel]".
OutboundForwarderInfo forwarder_from(api::MessageOrigin origin);

// ---- reactions -----------------------------------------------------------------

// The warning line of a reaction change that cannot be bridged; the error
// goes into the field "error". Target "wispline::tg::bot".
inline constexpr std::string_view kReactionFailureLog = "The message reactions cannot be bridged";

// Whether `emoji` is one of the four reactions Quillnet shows, byte for byte.
bool is_supported_emoji(std::string_view emoji) noexcept;

// The emoji texts of `reactions`, in order; fails with "Paid and custom emojis
// are not supported!" at the first reaction that is not a plain emoji.
kit::Result<std::vector<std::string>> filter_emojis(const std::vector<api::ReactionType>& reactions);

// The conversion of a reaction change into the record of a `Reaction` item,
// holding every emoji of both lists. Fails as filter_emojis does, or, for a
// change made on behalf of a chat, with "Non-direct chats are not supported".
// The chat is not examined.
kit::Result<OutboundReactionUpdate> reaction_update_try_from(const api::MessageReactionUpdated& update);

// A request to the bridge loop to delete the texts it made for one Telegram
// message.
struct DeleteVirtItems {
  std::int64_t chat_id = 0;
  std::int32_t msg_id = 0;
  friend bool operator==(const DeleteVirtItems&, const DeleteVirtItems&) = default;
};

using ReactionStep = std::variant<OutboundItem, DeleteVirtItems>;

// What a reaction change sends to the bridge loop, in order:
//   1. when the new list holds emojis outside the supported set, a
//      `VirtualMessage` item with those emojis joined by ", ";
//      otherwise, when the old list held such emojis, a DeleteVirtItems for
//      the message;
//   2. a `Reaction` item with the supported emojis of both lists, unless
//      both are empty.
// Fails as reaction_update_try_from does; then nothing is sent and the
// handler logs kReactionFailureLog with the error.
kit::Result<std::vector<ReactionStep>> reaction_steps(const api::MessageReactionUpdated& update);

}  // namespace wispline::tg
