// Wire formats of ratchet messages, outermost first:
// - EncRatchetMessage: the encoded EncMessageHeader behind a versioned
//   length prefix, the body's 16-byte tag, the body ciphertext to the end;
// - EncMessageHeader: version, header IV, header tag, header ciphertext
//   behind a versioned length prefix;
// - the header ciphertext opens to a padded MsgHeader (88 or 2310 bytes);
// - MsgHeader: announced version, DH ratchet key, KEM parameters (from
//   version 3 on), previous chain length, message number.
//
// Versioned length prefix: a 2-byte length from version 3 on, a 1-byte one
// below. The reader needs no version: a first byte below 0x20 starts a
// 2-byte length. This holds because 1-byte lengths are only ever written for
// 88 and 123 (both 32 or more) and 2-byte lengths stay below 8192.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Quillnet/Messaging/Crypto/AesGcm.h"
#include "Quillnet/Messaging/Crypto/KeyForms.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Ratchet/MessageKeys.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Params.h"
#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Parsers.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

// Version 3 or more: KEM parameters in headers, the post-quantum header size.
constexpr bool hasPQHeaders(Version v) noexcept { return v >= 3; }

inline constexpr std::size_t kHeaderPaddedLength = 88;
inline constexpr std::size_t kPQHeaderPaddedLength = 2310;

template <Algorithm A>
struct MsgHeader {
  Version hdrMaxVersion = 0;
  PublicKey<A> hdrDHRs;
  std::optional<ARKEMParams> hdrKEM;
  std::uint32_t hdrPN = 0;
  std::uint32_t hdrNs = 0;
  friend bool operator==(const MsgHeader&, const MsgHeader&) = default;
};

struct EncMessageHeader {
  Version encHdrVersion = 0;
  IV encHdrIV;
  AuthTag encHdrAuthTag;
  std::string encHdrBody;
  friend bool operator==(const EncMessageHeader&, const EncMessageHeader&) = default;
};

struct EncRatchetMessage {
  std::string encMsgHeader;
  AuthTag encMsgAuthTag;
  std::string encMsgBody;
  friend bool operator==(const EncRatchetMessage&, const EncRatchetMessage&) = default;
};

// 2310 with post-quantum support from version 3 on, else 88.
constexpr std::size_t headerPaddedLength(Version v, bool pqSupport) noexcept {
  return pqSupport && hasPQHeaders(v) ? kPQHeaderPaddedLength : kHeaderPaddedLength;
}

// Appends the bytes behind the prefix of version v: 2 bytes from 3 on, else
// the low 8 bits of the length in one byte.
void writeVersionedBytes(Encoding::Writer& w, Version v, std::string_view bytes);
std::string encodeVersionedBytes(Version v, std::string_view bytes);
// A first byte below 0x20 starts a 2-byte length, any other byte is the length.
Parsers::Result<std::string_view> versionedBytesP(Parsers::Input& in);

// The header in the form of version v: no KEM field below 3.
template <Algorithm A>
std::string encodeMsgHeader(Version v, const MsgHeader<A>& h);
// Reads a header written at version v with a DH key of algorithm A; bytes
// after the message number are left unread.
template <Algorithm A>
Parsers::Result<MsgHeader<A>> msgHeaderP(Version v, Parsers::Input& in);

std::string encodeEncMessageHeader(const EncMessageHeader& h);
Parsers::Result<EncMessageHeader> encMessageHeaderP(Parsers::Input& in);

std::string encodeRatchetMessage(Version v, const EncRatchetMessage& m);
// Always consumes the whole input: the body runs to the end.
Parsers::Result<EncRatchetMessage> ratchetMessageP(Parsers::Input& in);

}  // namespace Quillnet::Messaging::Crypto::Ratchet

namespace Quillnet::Messaging::Encoding {

template <>
struct Codec<Crypto::Ratchet::EncMessageHeader> {
  static void encode(const Crypto::Ratchet::EncMessageHeader& v, Writer& w);
  static Result<Crypto::Ratchet::EncMessageHeader> parse(Input& in) {
    return Crypto::Ratchet::encMessageHeaderP(in);
  }
};

}  // namespace Quillnet::Messaging::Encoding
