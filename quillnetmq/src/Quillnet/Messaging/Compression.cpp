#include "Quillnet/Messaging/Compression.h"

#include <array>
#include <memory>
#include <new>
#include <string_view>

#include <zstd.h>

namespace Quillnet::Messaging::Compression {

namespace {

constexpr std::uint8_t kPassthroughTag = '0';
constexpr std::uint8_t kCompressedTag = '1';

// One context per thread: creating a zstd context costs more than
// compressing a small batch.
struct ZstdContexts {
  struct FreeC {
    void operator()(ZSTD_CCtx* ctx) const noexcept { ZSTD_freeCCtx(ctx); }
  };
  struct FreeD {
    void operator()(ZSTD_DCtx* ctx) const noexcept { ZSTD_freeDCtx(ctx); }
  };
  std::unique_ptr<ZSTD_CCtx, FreeC> c{ZSTD_createCCtx()};
  std::unique_ptr<ZSTD_DCtx, FreeD> d{ZSTD_createDCtx()};
};

ZstdContexts& contexts() {
  thread_local ZstdContexts ctx;
  return ctx;
}

Parsers::DecodeError sizeError(std::size_t limit) {
  return Parsers::DecodeError("compressed size not specified or exceeds " + std::to_string(limit));
}

// A byte shown as a character literal: 'a', '\'', '\n', '\NUL', '\DEL', '\200'.
std::string charLiteral(std::uint8_t b) {
  static constexpr std::array<std::string_view, 32> kControl = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",  "n",  "v",  "f",  "r",  "SO", "SI",
      "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
  std::string out = "'";
  if (b == '\'' || b == '\\') {
    out += '\\';
    out += static_cast<char>(b);
  } else if (b >= 0x20 && b < 0x7F) {
    out += static_cast<char>(b);
  } else {
    out += '\\';
    out += b < 0x20 ? std::string(kControl[b]) : b == 0x7F ? std::string("DEL") : std::to_string(b);
  }
  return out + "'";
}

}  // namespace

Compressed compress1(std::string body) {
  if (body.size() <= maxPassthroughLength) return {Compressed::Kind::Passthrough, std::move(body)};
  std::string frame(ZSTD_compressBound(body.size()), '\0');
  const std::size_t n =
      ZSTD_compressCCtx(contexts().c.get(), frame.data(), frame.size(), body.data(), body.size(), compressionLevel);
  // With a buffer of ZSTD_compressBound only allocation failures remain.
  if (ZSTD_isError(n)) throw std::bad_alloc();
  frame.resize(n);
  return {Compressed::Kind::Compressed, std::move(frame)};
}

Parsers::Decoded<std::string> decompress1(std::size_t limit, const Compressed& c) {
  if (c.kind == Compressed::Kind::Passthrough) return c.bytes;
  const unsigned long long size = ZSTD_getFrameContentSize(c.bytes.data(), c.bytes.size());
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size == 0 || size > limit)
    return sizeError(limit);
  std::string out(static_cast<std::size_t>(size), '\0');
  const std::size_t n = ZSTD_decompressDCtx(contexts().d.get(), out.data(), out.size(), c.bytes.data(), c.bytes.size());
  if (ZSTD_isError(n)) return Parsers::DecodeError(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

}  // namespace Quillnet::Messaging::Compression

namespace Quillnet::Messaging::Encoding {

using Compression::Compressed;

void Codec<Compressed>::encode(const Compressed& v, Writer& w) {
  if (v.kind == Compressed::Kind::Passthrough) {
    w.byte(Compression::kPassthroughTag);
    writeBytes(w, v.bytes);
  } else {
    w.byte(Compression::kCompressedTag);
    writeLarge(w, v.bytes);
  }
}

Result<Compressed> Codec<Compressed>::parse(Input& in) {
  QN_TRY(tag, Parsers::anyWord8(in));
  if (tag == Compression::kPassthroughTag) {
    QN_TRY(body, bytesP(in));
    return Compressed{Compressed::Kind::Passthrough, std::string(body)};
  }
  if (tag == Compression::kCompressedTag) {
    QN_TRY(frame, largeP(in));
    return Compressed{Compressed::Kind::Compressed, std::string(frame)};
  }
  return Parsers::failReading("unknown Compressed tag: " + Compression::charLiteral(tag));
}

}  // namespace Quillnet::Messaging::Encoding
