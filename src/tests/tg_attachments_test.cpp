#include "tg/attachments.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/json/read.h"
#include "process.h"
#include "tg/api/types.h"

namespace wispline::tg {

// Failures show an attachment as the stored text of a message carrying it.
static void PrintTo(const OutboundAttachment& attachment, std::ostream* out) {
  OutboundAttachment description{attachment.file_info, attachment.kind};
  *out << OutboundItem(OutboundMsgData{0, 0, std::nullopt, {}, std::nullopt, "", std::move(description)}).to_json();
}

namespace {

using wispline::core::util::MimeType;
MimeType mime(std::string_view text) { return std::move(MimeType::parse(text)).value(); }

kit::json::Value parse(std::string_view text) {
  auto parsed = kit::json::parse(text);
  if (!parsed) throw std::runtime_error("bad test JSON: " + parsed.error().text());
  return std::move(parsed).value();
}

// A Bot API record read from JSON text; the test fails on a refusal.
template <class T>
T read(std::string_view text) {
  T out;
  kit::record::ReadError error;
  EXPECT_TRUE(T::read_json(parse(text), out, error)) << error.message << " in " << text;
  return out;
}

// The refusal of a Bot API record read from JSON text.
template <class T>
std::string refusal(std::string_view text) {
  T out;
  kit::record::ReadError error;
  if (T::read_json(parse(text), out, error)) return "(read)";
  return error.message;
}

std::vector<api::PhotoSize> read_photo(std::string_view text) {
  std::vector<api::PhotoSize> out;
  kit::record::ReadError error;
  EXPECT_TRUE(api::read_photo(parse(text), out, error)) << error.message;
  return out;
}

OutboundFileInfo file(std::string download_id, std::string uniq_id, std::optional<std::string> name,
                      std::string_view type, std::uint32_t size) {
  return {std::move(download_id), std::move(uniq_id), std::move(name), mime(type), size};
}

// The thumbnail every conversion makes of a photo size.
OutboundThumbnail thumb(std::string download_id, std::string uniq_id, std::uint32_t size) {
  return {file(std::move(download_id), std::move(uniq_id), std::nullopt, "image/*", size), {}};
}

constexpr std::string_view kThumbJson =
    R"({"file_id":"t-id","file_unique_id":"t-uniq","file_size":1500,"width":90,"height":90})";

// An object's text whose last member is that thumbnail.
std::string with_thumb(std::string_view head) {
  return std::string(head) + R"(,"thumbnail":)" + std::string(kThumbJson) + "}";
}

TEST(TgAttachments, EachMediaRecordBecomesItsAttachment) {
  using K = OutboundAttachmentKind;
  struct Case {
    const char* what;
    OutboundAttachment got;
    OutboundAttachment want;
  };
  const Case cases[] = {
      {"audio keeps its name and type; its thumbnail and tags are dropped",
       to_attachment(read<api::Audio>(with_thumb(
           R"({"file_id":"a-id","file_unique_id":"a-uniq","duration":215,"performer":"P","title":"T",)"
           R"("file_name":"song.mp3","mime_type":"audio/mpeg","file_size":3500000)"))),
       {file("a-id", "a-uniq", "song.mp3", "audio/mpeg", 3500000), {K::Audio{215}}}},
      {"audio without a media type or size",
       to_attachment(read<api::Audio>(R"({"file_id":"a-id","file_unique_id":"a-uniq","duration":3})")),
       {file("a-id", "a-uniq", std::nullopt, "audio/*", 0), {K::Audio{3}}}},
      {"video with its thumbnail",
       to_attachment(read<api::Video>(with_thumb(
           R"({"file_id":"v-id","file_unique_id":"v-uniq","width":1280,"height":720,"duration":61,)"
           R"("file_name":"clip.mov","mime_type":"video/quicktime","file_size":900000)"))),
       {file("v-id", "v-uniq", "clip.mov", "video/quicktime", 900000),
        {K::Video{thumb("t-id", "t-uniq", 1500), 61}}}},
      {"video without a type or thumbnail",
       to_attachment(read<api::Video>(
           R"({"file_id":"v-id","file_unique_id":"v-uniq","width":1,"height":1,"duration":0,"file_size":7})")),
       {file("v-id", "v-uniq", std::nullopt, "video/*", 7), {K::Video{std::nullopt, 0}}}},
      {"voice note reported as audio/ogg",
       to_attachment(read<api::Voice>(
           R"({"file_id":"n-id","file_unique_id":"n-uniq","duration":9,"mime_type":"audio/ogg","file_size":12000})")),
       {file("n-id", "n-uniq", std::nullopt, "audio/*", 12000), {K::Voice{9}}}},
      {"animation with name, type and thumbnail",
       to_attachment(read<api::Animation>(with_thumb(
           R"({"file_id":"g-id","file_unique_id":"g-uniq","width":320,"height":240,"duration":4,)"
           R"("file_name":"cat.mp4","mime_type":"video/mp4","file_size":250000)"))),
       {file("g-id", "g-uniq", "cat.mp4", "video/mp4", 250000), {K::Animation{thumb("t-id", "t-uniq", 1500), 4}}}},
      {"animation without a type",
       to_attachment(read<api::Animation>(
           R"({"file_id":"g-id","file_unique_id":"g-uniq","width":1,"height":1,"duration":2})")),
       {file("g-id", "g-uniq", std::nullopt, "*/*", 0), {K::Animation{std::nullopt, 2}}}},
      {"document with name and type",
       to_attachment(read<api::Document>(
           R"({"file_id":"d-id","file_unique_id":"d-uniq","file_name":"notes.pdf","mime_type":"application/pdf",)"
           R"("file_size":48213})")),
       {file("d-id", "d-uniq", "notes.pdf", "application/pdf", 48213), {K::File{}}}},
      {"document without a type: its thumbnail is dropped",
       to_attachment(read<api::Document>(with_thumb(R"({"file_id":"d-id","file_unique_id":"d-uniq","file_name":"x")"))),
       {file("d-id", "d-uniq", "x", "*/*", 0), {K::File{}}}},
      {"video note with its thumbnail",
       to_attachment(read<api::VideoNote>(with_thumb(
           R"({"file_id":"r-id","file_unique_id":"r-uniq","length":240,"duration":14,"file_size":600000)"))),
       {file("r-id", "r-uniq", std::nullopt, "video/*", 600000), {K::Video{thumb("t-id", "t-uniq", 1500), 14}}}},
      {"video note without a thumbnail",
       to_attachment(read<api::VideoNote>(R"({"file_id":"r-id","file_unique_id":"r-uniq","length":240,"duration":1})")),
       {file("r-id", "r-uniq", std::nullopt, "video/*", 0), {K::Video{std::nullopt, 1}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(TgAttachments, PhotoDescribesItsLastSizeWithTheFirstAsThumbnail) {
  const auto several = to_attachment(read_photo(
      R"([{"file_id":"p90","file_unique_id":"u90","width":90,"height":60,"file_size":1200},)"
      R"({"file_id":"p320","file_unique_id":"u320","width":320,"height":213,"file_size":15000},)"
      R"({"file_id":"p1280","file_unique_id":"u1280","width":1280,"height":853,"file_size":160000}])"));
  ASSERT_TRUE(several.ok());
  EXPECT_EQ(several.value(), (OutboundAttachment{file("p1280", "u1280", std::nullopt, "image/*", 160000),
                                                 {OutboundAttachmentKind::Image{thumb("p90", "u90", 1200)}}}));

  const auto one = to_attachment(read_photo(R"([{"file_id":"p","file_unique_id":"u","width":90,"height":90}])"));
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one.value(), (OutboundAttachment{file("p", "u", std::nullopt, "image/*", 0),
                                             {OutboundAttachmentKind::Image{thumb("p", "u", 0)}}}));

  const auto none = to_attachment(std::vector<api::PhotoSize>{});
  ASSERT_FALSE(none.ok());
  EXPECT_FALSE(none.error().text().empty());
}

TEST(TgAttachments, StickerKindsByTheirFlags) {
  using K = OutboundAttachmentKind;
  const std::string head = R"({"file_id":"s-id","file_unique_id":"s-uniq","type":"regular","width":512,"height":512,)"
                           R"("set_name":"pack","file_size":30000,)";
  struct Case {
    const char* what;
    std::string json;
    OutboundAttachment want;
  };
  const Case cases[] = {
      {"static with its thumbnail", with_thumb(head + R"("is_animated":false,"is_video":false,"emoji":"😀")"),
       {file("s-id", "s-uniq", std::nullopt, "image/webp", 30000),
        {K::StaticSticker{thumb("t-id", "t-uniq", 1500), "😀"}}}},
      {"static without thumbnail is its own thumbnail", head + R"("is_animated":false,"is_video":false,"emoji":"👍"})",
       {file("s-id", "s-uniq", std::nullopt, "image/webp", 30000),
        {K::StaticSticker{thumb("s-id", "s-uniq", 30000), "👍"}}}},
      {"video with its thumbnail", with_thumb(head + R"("is_animated":false,"is_video":true,"emoji":"🎉")"),
       {file("s-id", "s-uniq", std::nullopt, "video/webm", 30000),
        {K::VideoSticker{thumb("t-id", "t-uniq", 1500), "🎉"}}}},
      {"video without thumbnail has none", head + R"("is_animated":false,"is_video":true})",
       {file("s-id", "s-uniq", std::nullopt, "video/webm", 30000), {K::VideoSticker{std::nullopt, std::nullopt}}}},
      {"animated with its thumbnail", with_thumb(head + R"("is_animated":true,"is_video":false,"emoji":"❤")"),
       {file("s-id", "s-uniq", std::nullopt, "application/json", 30000),
        {K::AnimatedSticker{thumb("t-id", "t-uniq", 1500), "❤"}}}},
      {"animated without thumbnail has none", head + R"("is_animated":true,"is_video":false,"emoji":"❤"})",
       {file("s-id", "s-uniq", std::nullopt, "application/json", 30000), {K::AnimatedSticker{std::nullopt, "❤"}}}},
  };
  for (const auto& c : cases) {
    const auto got = to_attachment(read<api::Sticker>(c.json));
    ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().text();
    EXPECT_EQ(got.value(), c.want) << c.what;
  }

  const auto both = to_attachment(read<api::Sticker>(head + R"("is_animated":true,"is_video":true})"));
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error().text(), "`is_animated` and `is_video` flags present at the same time");
}

TEST(TgAttachments, MediaRecordsRefuseMalformedMembers) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {refusal<api::Audio>(R"({"file_unique_id":"u","duration":1})"), "missing field `file_id`"},
      {refusal<api::Voice>(R"({"file_id":"f","file_unique_id":"u"})"), "missing field `duration`"},
      {refusal<api::Video>(R"({"file_id":"f","file_unique_id":"u","duration":1,"thumbnail":{"file_unique_id":"t"}})"),
       "missing field `file_id` at thumbnail"},
      {refusal<api::Animation>(R"({"file_id":"f","file_unique_id":"u","duration":1,)"
                               R"("thumbnail":{"file_id":"t","file_unique_id":"t","file_size":"9"}})"),
       "invalid type: string \"9\", expected u32 at thumbnail.file_size"},
      {refusal<api::Document>(R"({"file_id":"f","file_unique_id":"u","file_size":4294967296})"),
       "invalid value: integer `4294967296`, expected u32 at file_size"},
      {refusal<api::VideoNote>(R"({"file_id":"f","file_unique_id":"u","duration":-1})"),
       "invalid value: integer `-1`, expected u32 at duration"},
      {refusal<api::Sticker>(
           R"({"file_id":"f","file_unique_id":"u","is_animated":false,"is_video":false,"is_video":true})"),
       "duplicate field `is_video`"},
      {refusal<api::Sticker>(R"({"file_id":"f","file_unique_id":"u","is_animated":0,"is_video":false})"),
       "invalid type: integer `0`, expected a boolean at is_animated"},
      {refusal<api::PhotoSize>(R"(["f"])"), "invalid type: sequence, expected struct PhotoSize"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // A media type that does not parse is refused where it stands.
  EXPECT_THAT(refusal<api::Audio>(R"({"file_id":"f","file_unique_id":"u","duration":1,"mime_type":"audio"})"),
              ::testing::EndsWith(" at mime_type"));

  // Null optional members read as absent; members not held are skipped whatever they are.
  EXPECT_EQ(read<api::Audio>(R"({"file_id":"f","file_unique_id":"u","duration":1,"file_name":null,"mime_type":null,)"
                             R"("file_size":null,"thumbnail":{"bogus":true},"performer":[1,2]})"),
            (api::Audio{"f", "u", 1, std::nullopt, std::nullopt, 0}));

  std::vector<api::PhotoSize> sizes;
  kit::record::ReadError error;
  EXPECT_FALSE(api::read_photo(parse(R"([{"file_id":"a","file_unique_id":"a"},{"file_id":"b"}])"), sizes, error));
  EXPECT_EQ(error.message, "missing field `file_unique_id` at [1]");
  EXPECT_FALSE(api::read_photo(parse(R"([{"file_id":"a","file_unique_id":"a","file_size":-5}])"), sizes, error));
  EXPECT_EQ(error.message, "invalid value: integer `-5`, expected u32 at [0].file_size");
}

// ---- store names --------------------------------------------------------------

// The store name's hash part made by the system's own tools: b3sum's raw
// digest of the bytes, in URL-safe base64 by coreutils' basenc, "=" removed.
std::string oracle_hash_part(std::string_view uniq_id) {
  wispline::testing::TempDir dir;
  const auto path = dir.path() / "uniq_id";
  std::ofstream(path, std::ios::binary).write(uniq_id.data(), static_cast<std::streamsize>(uniq_id.size()));
  const std::string command = "b3sum --raw " + path.string() + " | basenc --base64url";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(could not run b3sum)";
  std::string out;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  // 32 bytes give 44 characters with one "=", then a line break.
  if (out.size() != 45 || out.substr(43) != "=\n") return "(unexpected oracle output: " + out + ")";
  return out.substr(0, 43);
}

std::string store_name(const std::string& uniq_id, std::optional<std::string> name) {
  return file("download-" + uniq_id, uniq_id, std::move(name), "*/*", 1).uniq_name();
}

TEST(TgStoreNames, HashPartMatchesB3sum) {
  const std::vector<std::string> uniq_ids = {"AgADBAADmq0xG5wR", "", "AQADcKsxG-1qAAJ9", "ünïcödé-🙂",
                                             std::string(2000, 'x')};
  for (const std::string& uniq_id : uniq_ids) {
    const std::string hash = oracle_hash_part(uniq_id);
    ASSERT_EQ(hash.size(), 43u) << hash;
    EXPECT_EQ(store_name(uniq_id, std::nullopt), hash);
    EXPECT_EQ(store_name(uniq_id, "Report.PDF"), hash + ".PDF");
  }
}

TEST(TgStoreNames, ExtensionOfTheLastPathComponent) {
  const std::string hash = store_name("AgADBAADmq0xG5wR", std::nullopt);
  ASSERT_EQ(hash.size(), 43u);
  EXPECT_EQ(hash.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  struct Case {
    std::optional<std::string> name;
    const char* suffix;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"report.PDF", ".PDF"},  // letter case kept
      {"photo.Jpg", ".Jpg"},
      {"archive.tar.gz", ".gz"},
      {"dir/photo.jpg", ".jpg"},
      {"/abs/dir/clip.mp4", ".mp4"},
      {"photo.jpg/", ".jpg"},  // a trailing slash ends no component
      {"a/./b.png", ".png"},
      {"a.png/.", ".png"},     // "." is no component of its own
      {"фото.ЖПГ", ".ЖПГ"},
      {"notes.", "."},         // the empty extension
      {"...", "."},
      {"..a", ".a"},
      {".bashrc", ""},         // a leading dot starts no extension
      {"dir/.profile", ""},
      {"README", ""},
      {"dir.d/file", ""},      // dots of directories do not count
      {"", ""},
      {".", ""},
      {"..", ""},
      {"a.txt/..", ""},
      {"/", ""},
      {"//", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store_name("AgADBAADmq0xG5wR", c.name), hash + c.suffix) << (c.name ? *c.name : "(no name)");
  }
}

TEST(TgStoreNames, DependOnTheUniqueIdAlone) {
  OutboundFileInfo a = file("download-1", "AgADBAADmq0xG5wR", "a.jpg", "image/jpeg", 10);
  OutboundFileInfo b = file("download-2", "AgADBAADmq0xG5wR", "b.jpg", "image/*", 20);
  EXPECT_EQ(a.uniq_name(), b.uniq_name());
  b.uniq_id = "AgADBAADmq0xG5wS";
  EXPECT_NE(a.uniq_name(), b.uniq_name());
  b.uniq_id = "agadbaadmq0xg5wr";  // unique ids differ by letter case alone
  EXPECT_NE(a.uniq_name(), b.uniq_name());
}

}  // namespace
}  // namespace wispline::tg
