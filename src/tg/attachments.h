// Telegram media as attachment descriptions: which Telegram file to fetch,
// under what name and media type, of what kind, with which thumbnail and
// duration. Nothing is downloaded here; the attachment's file is fetched later
// by its `download_id` and stored under `OutboundFileInfo::uniq_name()`.
//
// Every description takes `download_id`, `uniq_id` and `size` from the
// Telegram file it describes. A thumbnail always points at one Telegram photo
// size, has no name, the media type "image/*" and an empty buffer.
#pragma once

#include <vector>

#include "kit/error.h"
#include "tg/api/types.h"
#include "tg/outbound_item.h"

namespace wispline::tg {

// Named as Telegram reports it, "audio/*" when Telegram gives no media type.
// Telegram's thumbnail of an audio file is not carried.
OutboundAttachment to_attachment(api::Audio audio);
// Named as Telegram reports it, "video/*" when Telegram gives no media type.
OutboundAttachment to_attachment(api::Video video);
// No name and always "audio/*", whatever Telegram reports.
OutboundAttachment to_attachment(api::Voice voice);
// Named as Telegram reports it, "*/*" when Telegram gives no media type.
OutboundAttachment to_attachment(api::Animation animation);
// A `File`: named as Telegram reports it, "*/*" when Telegram gives no media type.
OutboundAttachment to_attachment(api::Document document);
// The last (largest) size, with the first (smallest) as its thumbnail; one
// size serves as both. An empty list is refused.
kit::Result<OutboundAttachment> to_attachment(std::vector<api::PhotoSize> photo);
// A static (WebP), video (WebM) or animated (Lottie JSON) sticker with its
// emoji. A static sticker without a thumbnail is its own thumbnail. A sticker
// flagged both animated and video is refused.
kit::Result<OutboundAttachment> to_attachment(api::Sticker sticker);
// A `Video` with "video/*" and no name.
OutboundAttachment to_attachment(api::VideoNote video_note);

}  // namespace wispline::tg
