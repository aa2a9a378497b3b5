// Reads arbitrary bytes the two ways Telegram data enters the bridge: as a
// getUpdates element, put through the message and reaction intake, and as
// the stored text of a queued Telegram item. Nothing may crash; a message
// the intake makes into a record, and any stored item that reads, writes a
// text that reads back to the same item and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kit/json/read.h"
#include "kit/record/read.h"
#include "tg/api/message.h"
#include "tg/intake.h"
#include "tg/outbound_item.h"

namespace {

namespace tg = wispline::tg;

void fail(const char* what) {
  std::fprintf(stderr, "tg_update_fuzz: %s\n", what);
  std::abort();
}

// The stored text of an item reads back to the same item and text.
void round_trip(const tg::OutboundItem& item) {
  const std::string written = item.to_json();
  auto again = tg::OutboundItem::from_json(written);
  if (!again) fail("a written item does not read back");
  if (again->to_json() != written) fail("a written item reads back to another text");
}

void intake(tg::api::Message message) {
  tg::MsgConversion converted = tg::msg_data_try_from(std::move(message));
  if (auto* record = std::get_if<tg::OutboundMsgData>(&converted)) {
    round_trip(tg::OutboundItem(std::move(*record)));
  } else if (auto* refused = std::get_if<tg::MsgRefused>(&converted)) {
    round_trip(tg::OutboundItem(refused->replacement()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto item = tg::OutboundItem::from_json(text)) round_trip(*item);

  auto parsed = kit::json::parse(text);
  if (!parsed.ok()) return 0;
  tg::api::Update update;
  kit::record::ReadError error;
  if (!tg::api::Update::read_json(*parsed, update, error)) return 0;
  if (auto* message = std::get_if<tg::api::Update::NewMessage>(&update.kind)) {
    intake(std::move(message->message));
  } else if (auto* edited = std::get_if<tg::api::Update::EditedMessage>(&update.kind)) {
    intake(std::move(edited->message));
  } else if (auto* reaction = std::get_if<tg::api::MessageReactionUpdated>(&update.kind)) {
    if (auto steps = tg::reaction_steps(*reaction)) {
      for (const tg::ReactionStep& step : *steps) {
        if (auto* item = std::get_if<tg::OutboundItem>(&step)) round_trip(*item);
      }
    }
  }
  return 0;
}
