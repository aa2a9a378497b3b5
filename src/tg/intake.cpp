#include "tg/intake.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/util/error_msg_fmt.h"
#include "tg/attachments.h"
#include "tg/texts.h"

namespace wispline::tg {

namespace {

// What a content becomes: a text and an attachment, or a refusal.
struct Converted {
  std::string text;
  std::optional<OutboundAttachment> attachment;
};

kit::Result<Converted> with_attachment(std::string text, kit::Result<OutboundAttachment> attachment) {
  if (!attachment) return std::move(attachment).error();
  return Converted{std::move(text), std::move(attachment).value()};
}

kit::Result<Converted> convert(api::Message::Content content, std::string caption) {
  return std::visit(
      [&caption](auto&& c) -> kit::Result<Converted> {
        using T = std::decay_t<decltype(c)>;
        namespace content = api::content;
        if constexpr (std::is_same_v<T, content::Text>) {
          return Converted{std::move(c.text), std::nullopt};
        } else if constexpr (std::is_same_v<T, api::Animation> || std::is_same_v<T, api::Audio> ||
                             std::is_same_v<T, api::Document> || std::is_same_v<T, api::Video> ||
                             std::is_same_v<T, api::Voice>) {
          return Converted{std::move(caption), to_attachment(std::move(c))};
        } else if constexpr (std::is_same_v<T, content::Photo>) {
          return with_attachment(std::move(caption), to_attachment(std::move(c.sizes)));
        } else if constexpr (std::is_same_v<T, api::Sticker>) {
          return with_attachment({}, to_attachment(std::move(c)));
        } else if constexpr (std::is_same_v<T, api::VideoNote>) {
          return Converted{{}, to_attachment(std::move(c))};
        } else if constexpr (std::is_same_v<T, content::Game>) {
          std::string text = fmt::game(c.game);
          if (c.animation) return Converted{std::move(text), to_attachment(std::move(*c.animation))};
          return with_attachment(std::move(text), to_attachment(std::move(c.photo)));
        } else if constexpr (std::is_same_v<T, api::Contact>) {
          return Converted{fmt::contact(c), std::nullopt};
        } else if constexpr (std::is_same_v<T, api::Venue>) {
          return Converted{fmt::venue(c), std::nullopt};
        } else if constexpr (std::is_same_v<T, api::Location>) {
          return Converted{fmt::location(c), std::nullopt};
        } else if constexpr (std::is_same_v<T, api::Poll>) {
          return Converted{fmt::poll(c), std::nullopt};
        } else if constexpr (std::is_same_v<T, api::Checklist>) {
          return Converted{fmt::checklist(c), std::nullopt};
        } else if constexpr (std::is_same_v<T, content::PaidMedia>) {
          return kit::Error("Unsupported media kind - Paid media");
        } else if constexpr (std::is_same_v<T, content::Story>) {
          return kit::Error("Unsupported media kind - Story");
        } else if constexpr (std::is_same_v<T, content::ChatMigration>) {
          return kit::Error("Unsupported media kind - Group chat migration");
        } else {
          static_assert(std::is_same_v<T, content::Service>);
          // Service messages are dropped before their content is looked at.
          return kit::Error("a service message has no content to bridge");
        }
      },
      std::move(content));
}

// The first name that is present, else `fallback`.
std::string first_of(std::initializer_list<std::optional<std::string>*> names, std::string_view fallback) {
  for (std::optional<std::string>* name : names) {
    if (name->has_value()) return std::move(**name);
  }
  return std::string(fallback);
}

}  // namespace

OutboundUserInfo user_info_from(api::User user) {
  return OutboundUserInfo{user.id, std::move(user.username), std::move(user.first_name), std::move(user.last_name)};
}

OutboundForwarderInfo forwarder_from(api::MessageOrigin origin) {
  using Info = OutboundForwarderInfo;
  return std::visit(
      [](auto&& o) -> Info {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, api::MessageOriginUser>) {
          return Info{Info::FullName{std::move(o.sender_user.first_name), std::move(o.sender_user.last_name)}};
        } else if constexpr (std::is_same_v<T, api::MessageOriginHiddenUser>) {
          return Info{Info::Username{std::move(o.sender_user_name)}};
        } else if constexpr (std::is_same_v<T, api::MessageOriginChat>) {
          api::Chat& chat = o.sender_chat;
          return Info{Info::Username{first_of(
              {&chat.title, &chat.username, &chat.first_name, &chat.last_name, &o.author_signature},
              "[Hidden Chat]")}};
        } else {
          static_assert(std::is_same_v<T, api::MessageOriginChannel>);
          api::Chat& chat = o.chat;
          return Info{Info::Username{first_of(
              {&chat.title, &chat.username, &chat.first_name, &chat.last_name, &o.author_signature},
              "[Hidden Channel]")}};
        }
      },
      std::move(origin.value));
}

OutboundMsgData MsgRefused::replacement() const {
  return OutboundMsgData{chat_id,
                         id,
                         std::nullopt,
                         user_info,
                         std::nullopt,
                         core::util::ErrorMsgFmt(kUnsupportedMessageHeading, error).to_string(),
                         std::nullopt};
}

MsgConversion msg_data_try_from(api::Message message) {
  if (!message.chat.is_private()) return MsgDropped{MsgDropped::Reason::NonDirectChat};
  if (!message.from) return MsgDropped{MsgDropped::Reason::NoSender};
  if (std::holds_alternative<api::content::Service>(message.content)) {
    return MsgDropped{MsgDropped::Reason::ServiceMessage};
  }
  OutboundUserInfo user_info = user_info_from(std::move(*message.from));
  auto converted = convert(std::move(message.content), message.caption.value_or(std::string()));
  if (!converted) {
    return MsgRefused{message.chat.id, message.message_id, std::move(user_info), std::move(converted).error()};
  }
  std::optional<OutboundForwarderInfo> forwarder;
  if (message.forward_origin) forwarder = forwarder_from(std::move(*message.forward_origin));
  return OutboundMsgData{message.chat.id,
                         message.message_id,
                         std::move(forwarder),
                         std::move(user_info),
                         message.reply_to_message_id,
                         std::move(converted->text),
                         std::move(converted->attachment)};
}

// ---- reactions -------------------------------------------------------------------

namespace {

// ❤ (U+2764, no variation selector), 👍 (U+1F44D), 👎 (U+1F44E), 😢 (U+1F622),
// sorted by their UTF-8 bytes (string_view compares bytes as unsigned).
constexpr std::array<std::string_view, 4> kSupportedEmojis = {
    "\xE2\x9D\xA4",
    "\xF0\x9F\x91\x8D",
    "\xF0\x9F\x91\x8E",
    "\xF0\x9F\x98\xA2",
};
static_assert(std::is_sorted(kSupportedEmojis.begin(), kSupportedEmojis.end()));

// Moves the unsupported emojis out of `emojis`, in order, and returns them.
std::vector<std::string> take_unsupported(std::vector<std::string>& emojis) {
  std::vector<std::string> unsupported;
  std::vector<std::string> supported;
  for (std::string& emoji : emojis) {
    (is_supported_emoji(emoji) ? supported : unsupported).push_back(std::move(emoji));
  }
  emojis = std::move(supported);
  return unsupported;
}

}  // namespace

bool is_supported_emoji(std::string_view emoji) noexcept {
  return std::binary_search(kSupportedEmojis.begin(), kSupportedEmojis.end(), emoji);
}

kit::Result<std::vector<std::string>> filter_emojis(const std::vector<api::ReactionType>& reactions) {
  std::vector<std::string> emojis;
  emojis.reserve(reactions.size());
  for (const api::ReactionType& reaction : reactions) {
    const auto* emoji = std::get_if<api::ReactionTypeEmoji>(&reaction.value);
    if (emoji == nullptr) return kit::Error("Paid and custom emojis are not supported!");
    emojis.push_back(emoji->emoji);
  }
  return emojis;
}

kit::Result<OutboundReactionUpdate> reaction_update_try_from(const api::MessageReactionUpdated& update) {
  auto old_emojis = filter_emojis(update.old_reaction);
  if (!old_emojis) return std::move(old_emojis).error();
  auto new_emojis = filter_emojis(update.new_reaction);
  if (!new_emojis) return std::move(new_emojis).error();
  if (!update.user) return kit::Error("Non-direct chats are not supported");
  return OutboundReactionUpdate{update.chat.id, update.message_id, user_info_from(*update.user),
                                std::move(old_emojis).value(), std::move(new_emojis).value()};
}

kit::Result<std::vector<ReactionStep>> reaction_steps(const api::MessageReactionUpdated& update) {
  auto converted = reaction_update_try_from(update);
  if (!converted) return std::move(converted).error();
  OutboundReactionUpdate reaction = std::move(converted).value();

  const std::vector<std::string> unsupported_old = take_unsupported(reaction.old_emojis);
  const std::vector<std::string> unsupported_new = take_unsupported(reaction.new_emojis);

  std::vector<ReactionStep> steps;
  if (!unsupported_new.empty()) {
    std::string text = unsupported_new.front();
    for (std::size_t i = 1; i < unsupported_new.size(); ++i) {
      text += ", ";
      text += unsupported_new[i];
    }
    steps.emplace_back(OutboundItem(
        OutboundVirtMsgData{reaction.chat_id, reaction.msg_id, reaction.user_info, std::move(text)}));
  } else if (!unsupported_old.empty()) {
    steps.emplace_back(DeleteVirtItems{reaction.chat_id, reaction.msg_id});
  }
  if (!reaction.old_emojis.empty() || !reaction.new_emojis.empty()) {
    steps.emplace_back(OutboundItem(std::move(reaction)));
  }
  return steps;
}

}  // namespace wispline::tg
