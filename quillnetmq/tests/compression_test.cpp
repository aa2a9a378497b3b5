#include "Quillnet/Messaging/Compression.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <string>
#include <vector>

namespace {

using namespace Quillnet::Messaging;
using Compression::Compressed;
using Compression::compress1;
using Compression::decompress1;

std::string batch(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; out.size() < n; ++i)
    out += R"({"v":"1","event":"x.msg.new","params":{"content":{"type":"text","text":"message )" +
           std::to_string(i) + R"("}}})";
  out.resize(n);
  return out;
}

std::string frameOf(const std::string& body) {
  std::string frame(ZSTD_compressBound(body.size()), '\0');
  frame.resize(ZSTD_compress(frame.data(), frame.size(), body.data(), body.size(), 3));
  return frame;
}

TEST(Compression, PassesShortBodiesThrough) {
  EXPECT_EQ(compress1(""), (Compressed{Compressed::Kind::Passthrough, ""}));
  EXPECT_EQ(*Encoding::qmpEncode(compress1("")), std::string("\x30\x00", 2));
  EXPECT_EQ(*Encoding::qmpEncode(compress1("abc")), "\x30\x03" "abc");
  EXPECT_EQ(compress1(batch(180)).kind, Compressed::Kind::Passthrough);
  const Compressed c = compress1(batch(181));
  EXPECT_EQ(c.kind, Compressed::Kind::Compressed);
  // One standard frame at level 3 with the content size in its header.
  EXPECT_EQ(c.bytes, frameOf(batch(181)));
  EXPECT_EQ(ZSTD_getFrameContentSize(c.bytes.data(), c.bytes.size()), 181u);
}

TEST(Compression, CompressedFormHasTwoByteLength) {
  const std::string frame(300, 'z');
  EXPECT_EQ(*Encoding::qmpEncode(Compressed{Compressed::Kind::Compressed, frame}), "\x31\x01\x2c" + frame);
  // Neither field is ever truncated to fit its length bytes.
  EXPECT_FALSE(Encoding::qmpEncode(Compressed{Compressed::Kind::Compressed, std::string(65536, 'z')}));
  EXPECT_FALSE(Encoding::qmpEncode(Compressed{Compressed::Kind::Passthrough, std::string(256, 'z')}));
}

TEST(Compression, RoundTrips) {
  for (std::size_t n : {0u, 1u, 180u, 181u, 1000u, 16384u, 65536u}) {
    const std::string body = batch(n);
    const Compressed c = compress1(body);
    auto enc = Encoding::qmpEncode(c);
    ASSERT_TRUE(enc) << n;
    auto dec = Encoding::qmpDecode<Compressed>(*enc);
    ASSERT_TRUE(dec) << n;
    EXPECT_EQ(*dec, c);
    auto back = decompress1(65536, *dec);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, body);
  }
}

TEST(Compression, DecompressLimit) {
  const Compressed exact = compress1(batch(1000));
  EXPECT_EQ(*decompress1(1000, exact), batch(1000));
  EXPECT_EQ(decompress1(999, exact).error().text, "compressed size not specified or exceeds 999");
  const Compressed big = compress1(batch(65537));
  EXPECT_EQ(decompress1(65536, big).error().text, "compressed size not specified or exceeds 65536");
  // The limit is not applied to bodies that were passed through.
  EXPECT_EQ(*decompress1(2, compress1("abc")), "abc");
}

TEST(Compression, RefusesFramesWithoutUsableSize) {
  // A streaming compressor may leave the content size out of the header.
  const std::string body = batch(500);
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  std::string frame(ZSTD_compressBound(body.size()), '\0');
  ZSTD_outBuffer out{frame.data(), frame.size(), 0};
  ZSTD_inBuffer in{body.data(), body.size(), 0};
  ASSERT_EQ(ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_end), 0u);
  ZSTD_freeCCtx(cctx);
  frame.resize(out.pos);
  ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  EXPECT_EQ(decompress1(1u << 30, {Compressed::Kind::Compressed, frame}).error().text,
            "compressed size not specified or exceeds 1073741824");
  // Not a frame at all, and a frame of empty content.
  EXPECT_EQ(decompress1(100, {Compressed::Kind::Compressed, "garbage"}).error().text,
            "compressed size not specified or exceeds 100");
  EXPECT_EQ(decompress1(100, {Compressed::Kind::Compressed, frameOf("")}).error().text,
            "compressed size not specified or exceeds 100");
}

TEST(Compression, CorruptFrameGivesZstdError) {
  std::string frame = frameOf(batch(2000));
  frame.resize(frame.size() - 3);  // header intact, data cut short
  auto r = decompress1(65536, {Compressed::Kind::Compressed, frame});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(r.error().text.rfind("compressed size", 0), std::string::npos) << r.error().text;
}

TEST(Compression, ParseFailures) {
  struct Case {
    std::string input, error;
  };
  const std::vector<Case> cases = {
      {"2", "Failed reading: unknown Compressed tag: '2'"},
      {std::string("\x00", 1), "Failed reading: unknown Compressed tag: '\\NUL'"},
      {"\x07", "Failed reading: unknown Compressed tag: '\\a'"},
      {"\x0e", "Failed reading: unknown Compressed tag: '\\SO'"},
      {"\x1f", "Failed reading: unknown Compressed tag: '\\US'"},
      {"'", "Failed reading: unknown Compressed tag: '\\''"},
      {"\\", "Failed reading: unknown Compressed tag: '\\\\'"},
      {"\"", "Failed reading: unknown Compressed tag: '\"'"},
      {"\x7f", "Failed reading: unknown Compressed tag: '\\DEL'"},
      {"\x80", "Failed reading: unknown Compressed tag: '\\128'"},
      {"\xff", "Failed reading: unknown Compressed tag: '\\255'"},
      {"", "not enough input"},
      {"\x30\x05\x61", "not enough input"},
      {"\x31\x00", "not enough input"},
      {std::string("\x30\x00\x00", 3), "endOfInput"},
  };
  for (const auto& c : cases) {
    auto r = Encoding::qmpDecode<Compressed>(c.input);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().text, c.error);
  }
}

}  // namespace
