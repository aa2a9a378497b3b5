// Reads arbitrary bytes with every binary and text decoder of the messaging
// encodings. Nothing may crash or read past the input; whatever decodes
// writes back to a form that decodes to the same value, and binary forms,
// which have one spelling per value, write back to the very input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "Quillnet/Messaging/Parsers.h"

namespace {

namespace P = Quillnet::Messaging::Parsers;
namespace E = Quillnet::Messaging::Encoding;
namespace S = Quillnet::Messaging::Encoding::String;

void fail(const char* what) {
  std::fprintf(stderr, "encoding_fuzz: %s\n", what);
  std::abort();
}

template <class T>
void binary(std::string_view bytes) {
  auto v = E::qmpDecode<T>(bytes);
  if (!v) return;
  auto again = E::qmpEncode(*v);
  if (!again) fail("a decoded binary value is refused by its writer");
  if (*again != bytes) fail("a decoded binary value writes other bytes");
  auto back = E::qmpDecode<T>(*again);
  if (!back || !(*back == *v)) fail("a written binary form does not decode to the same value");
}

void binaryList(std::string_view bytes) {
  using Item = std::optional<std::string>;
  auto v = P::parseAll(&E::qmpListP<Item>, bytes);
  if (!v) return;
  auto again = E::qmpEncodeList(*v);
  if (!again || *again != bytes) fail("a decoded list writes other bytes");
}

template <class T>
void text(std::string_view bytes) {
  auto v = S::strDecode<T>(bytes);
  if (!v) return;
  const std::string written = S::strEncode(*v);
  auto back = S::strDecode<T>(written);
  if (!back || !(*back == *v)) fail("a written text form does not decode to the same value");
}

void base64(std::string_view bytes) {
  if (auto v = P::parseAll(&P::base64P, bytes)) {
    auto back = P::base64Decode(S::base64Encode(*v));
    if (!back || *back != *v) fail("standard base64 does not read back");
    if (S::base64Encode(*v) != bytes) fail("a decoded standard base64 token has another spelling");
  }
  if (auto v = S::base64urlDecode(bytes)) {
    auto back = S::base64urlDecode(S::base64urlEncode(*v));
    if (!back || *back != *v) fail("base64url does not read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  binary<bool>(bytes);
  binary<std::uint16_t>(bytes);
  binary<std::uint32_t>(bytes);
  binary<std::int64_t>(bytes);
  binary<E::SystemTime>(bytes);
  binary<std::string>(bytes);
  binary<std::u32string>(bytes);
  binary<E::Large>(bytes);
  binary<E::Tail>(bytes);
  binary<std::optional<std::string>>(bytes);
  binary<E::NonEmpty<E::Large>>(bytes);
  binary<std::pair<bool, E::Large>>(bytes);
  binary<std::tuple<std::uint16_t, std::optional<std::u32string>, E::Tail>>(bytes);
  binaryList(bytes);

  text<std::string>(bytes);
  text<bool>(bytes);
  text<std::int64_t>(bytes);
  text<std::uint16_t>(bytes);
  text<E::SystemTime>(bytes);
  text<std::u32string>(bytes);
  text<std::optional<std::int64_t>>(bytes);
  text<E::NonEmpty<std::string>>(bytes);
  base64(bytes);

  // Readers without writers: they only have to stay inside the input.
  (void)P::parseAll(&S::strP<S::UTCTime>, bytes);
  (void)P::parseAll(&S::textP, bytes);
  (void)P::parseAll(&P::parseRead<std::int64_t>, bytes);
  (void)P::parseAll(&S::_strP<std::int64_t>, bytes);
  (void)P::parseAll(&S::strPThenSpace<bool>, bytes);
  return 0;
}
