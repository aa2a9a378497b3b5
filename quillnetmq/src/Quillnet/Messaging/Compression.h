// Message bodies, passed through or compressed with zstd, with a one-byte
// tag that tells the receiver which: "0" and a byte string (at most 255
// bytes) for a short body, "1" and a Large zstd frame otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Parsers.h"

namespace Quillnet::Messaging::Compression {

// Bodies up to this many bytes are passed through.
inline constexpr std::size_t maxPassthroughLength = 180;
inline constexpr int compressionLevel = 3;

struct Compressed {
  enum class Kind : std::uint8_t { Passthrough, Compressed };
  Kind kind = Kind::Passthrough;
  // The body (Passthrough) or one zstd frame that declares its content size.
  std::string bytes;

  friend bool operator==(const Compressed&, const Compressed&) = default;
};

// Passthrough for bodies of at most 180 bytes, else one zstd frame at level 3.
Compressed compress1(std::string body);

// The body. A frame must declare a content size of 1 to `limit` bytes, else
// "compressed size not specified or exceeds <limit>"; a zstd failure gives
// zstd's error name. A passed-through body is returned whatever its size.
Parsers::Decoded<std::string> decompress1(std::size_t limit, const Compressed& c);

}  // namespace Quillnet::Messaging::Compression

template <>
struct Quillnet::Messaging::Encoding::Codec<Quillnet::Messaging::Compression::Compressed> {
  static void encode(const Compression::Compressed& v, Writer& w);
  // Unknown tags fail with "Failed reading: unknown Compressed tag: " and the
  // tag as a character literal, e.g. '2' or '\NUL'.
  static Result<Compression::Compressed> parse(Input& in);
};
