#include "tg/attachments.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "kit/blake3.h"
#include "tg/base64.h"

namespace wispline::tg {
namespace {

// A media type written in this file; all of them are valid.
MimeType fixed_mime(std::string_view text) {
  auto parsed = MimeType::parse(text);
  if (!parsed) throw std::logic_error("invalid fixed media type " + std::string(text));
  return std::move(parsed).value();
}

OutboundFileInfo file_info(std::string download_id, std::string uniq_id, std::optional<std::string> name,
                           MimeType mime, std::uint32_t size) {
  return OutboundFileInfo{std::move(download_id), std::move(uniq_id), std::move(name), std::move(mime), size};
}

OutboundThumbnail thumbnail_of(api::PhotoSize size) {
  return OutboundThumbnail{
      file_info(std::move(size.file_id), std::move(size.file_unique_id), std::nullopt, fixed_mime("image/*"),
                size.file_size),
      {}};
}

std::optional<OutboundThumbnail> thumbnail_of(std::optional<api::PhotoSize> size) {
  if (!size) return std::nullopt;
  return thumbnail_of(std::move(*size));
}

MimeType mime_or(std::optional<MimeType> mime, std::string_view fallback) {
  return mime ? std::move(*mime) : fixed_mime(fallback);
}

// The last component of a slash-separated path when it is an ordinary file
// name: empty components and "." are skipped, as path resolution does, and
// a path that ends at a root, at "." or at ".." has none.
std::optional<std::string_view> file_name_of(std::string_view path) {
  std::optional<std::string_view> last;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    last = component;
  }
  if (last == "..") return std::nullopt;
  return last;
}

// The text after the last dot of the file name in `path`, unless that dot
// begins the name (".bashrc" has none); empty for a name ending in a dot.
std::optional<std::string_view> extension_of(std::string_view path) {
  const auto name = file_name_of(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

}  // namespace

std::string OutboundFileInfo::uniq_name() const {
  const auto hash = kit::blake3(uniq_id);
  std::string out;
  base64_encode(hash, Base64::UrlSafeNoPad, out);
  if (name) {
    if (const auto extension = extension_of(*name)) {
      out += '.';
      out += *extension;
    }
  }
  return out;
}

OutboundAttachment to_attachment(api::Audio audio) {
  return OutboundAttachment{
      file_info(std::move(audio.file_id), std::move(audio.file_unique_id), std::move(audio.file_name),
                mime_or(std::move(audio.mime_type), "audio/*"), audio.file_size),
      {OutboundAttachmentKind::Audio{audio.duration}}};
}

OutboundAttachment to_attachment(api::Video video) {
  return OutboundAttachment{
      file_info(std::move(video.file_id), std::move(video.file_unique_id), std::move(video.file_name),
                mime_or(std::move(video.mime_type), "video/*"), video.file_size),
      {OutboundAttachmentKind::Video{thumbnail_of(std::move(video.thumbnail)), video.duration}}};
}

OutboundAttachment to_attachment(api::Voice voice) {
  // Telegram's own media type of a voice note is not carried.
  return OutboundAttachment{file_info(std::move(voice.file_id), std::move(voice.file_unique_id), std::nullopt,
                                      fixed_mime("audio/*"), voice.file_size),
                            {OutboundAttachmentKind::Voice{voice.duration}}};
}

OutboundAttachment to_attachment(api::Animation animation) {
  return OutboundAttachment{
      file_info(std::move(animation.file_id), std::move(animation.file_unique_id), std::move(animation.file_name),
                mime_or(std::move(animation.mime_type), "*/*"), animation.file_size),
      {OutboundAttachmentKind::Animation{thumbnail_of(std::move(animation.thumbnail)), animation.duration}}};
}

OutboundAttachment to_attachment(api::Document document) {
  return OutboundAttachment{
      file_info(std::move(document.file_id), std::move(document.file_unique_id), std::move(document.file_name),
                mime_or(std::move(document.mime_type), "*/*"), document.file_size),
      {OutboundAttachmentKind::File{}}};
}

kit::Result<OutboundAttachment> to_attachment(std::vector<api::PhotoSize> photo) {
  if (photo.empty()) return kit::Error("a photo without any size");
  OutboundThumbnail thumbnail = thumbnail_of(photo.front());
  api::PhotoSize& largest = photo.back();
  return OutboundAttachment{file_info(std::move(largest.file_id), std::move(largest.file_unique_id), std::nullopt,
                                      fixed_mime("image/*"), largest.file_size),
                            {OutboundAttachmentKind::Image{std::move(thumbnail)}}};
}

kit::Result<OutboundAttachment> to_attachment(api::Sticker sticker) {
  if (sticker.is_animated && sticker.is_video) {
    return kit::Error("`is_animated` and `is_video` flags present at the same time");
  }
  std::optional<OutboundThumbnail> thumbnail = thumbnail_of(std::move(sticker.thumbnail));
  OutboundAttachmentKind kind;
  std::string_view mime;
  if (sticker.is_video) {
    mime = "video/webm";
    kind.value = OutboundAttachmentKind::VideoSticker{std::move(thumbnail), std::move(sticker.emoji)};
  } else if (sticker.is_animated) {
    mime = "application/json";
    kind.value = OutboundAttachmentKind::AnimatedSticker{std::move(thumbnail), std::move(sticker.emoji)};
  } else {
    // A static sticker is a small image already: without a thumbnail of its
    // own, the sticker file serves as one.
    if (!thumbnail) {
      thumbnail = thumbnail_of(api::PhotoSize{sticker.file_id, sticker.file_unique_id, sticker.file_size});
    }
    mime = "image/webp";
    kind.value = OutboundAttachmentKind::StaticSticker{std::move(thumbnail), std::move(sticker.emoji)};
  }
  OutboundFileInfo file = file_info(std::move(sticker.file_id), std::move(sticker.file_unique_id), std::nullopt,
                                    fixed_mime(mime), sticker.file_size);
  return OutboundAttachment{std::move(file), std::move(kind)};
}

OutboundAttachment to_attachment(api::VideoNote video_note) {
  return OutboundAttachment{
      file_info(std::move(video_note.file_id), std::move(video_note.file_unique_id), std::nullopt,
                fixed_mime("video/*"), video_note.file_size),
      {OutboundAttachmentKind::Video{thumbnail_of(std::move(video_note.thumbnail)), video_note.duration}}};
}

}  // namespace wispline::tg
