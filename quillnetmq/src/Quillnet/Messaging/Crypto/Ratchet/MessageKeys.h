// The records in which per-message keys leave the ratchet state, with their
// binary and database forms:
// - MessageKey: the AES-256 key and IV of one message body;
// - MsgEncryptKey: what encrypting one body needs once its header is
//   encrypted (version, message key, associated data, encrypted header);
// - SkippedMsgKeys: the keys of messages a receiving chain passed over,
//   by header key (in byte order) and message number;
// - SkippedKeysChange: how a decryption changes the stored skipped keys.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "Quillnet/Messaging/Agent/Store/SQLite/DB.h"
#include "Quillnet/Messaging/Crypto/AesGcm.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Encoding.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

using Version = std::uint16_t;

struct MessageKey {
  Key mkAesKey;
  IV mkIV;
  friend bool operator==(const MessageKey&, const MessageKey&) = default;
};

// Tagged by the DH algorithm of the ratchet that made it; no form carries the tag.
template <Algorithm A>
struct MsgEncryptKey {
  Version mekVersion = 0;
  MessageKey mekMessageKey;
  std::string mekAD;
  std::string mekEncHeader;
  friend bool operator==(const MsgEncryptKey&, const MsgEncryptKey&) = default;
};

// Header keys in the order of their bytes read as unsigned values, a proper
// prefix first.
struct HeaderKeyLess {
  bool operator()(const Key& a, const Key& b) const noexcept { return a.unKey() < b.unKey(); }
};

using SkippedChainKeys = std::map<std::uint32_t, MessageKey>;
using SkippedMsgKeys = std::map<Key, SkippedChainKeys, HeaderKeyLess>;

// Every header key of either map; for a key present in both the left map's
// keys are taken whole.
SkippedMsgKeys unionSkippedKeys(const SkippedMsgKeys& left, const SkippedMsgKeys& right);

struct SMDNoChange {
  friend bool operator==(const SMDNoChange&, const SMDNoChange&) = default;
};
struct SMDRemove {
  Key headerKey;
  std::uint32_t msgN = 0;
  friend bool operator==(const SMDRemove&, const SMDRemove&) = default;
};
struct SMDAdd {
  SkippedMsgKeys keys;  // never empty
  friend bool operator==(const SMDAdd&, const SMDAdd&) = default;
};
using SkippedKeysChange = std::variant<SMDNoChange, SMDRemove, SMDAdd>;

// No change for no keys, else SMDAdd of them.
SkippedKeysChange changeOfKeys(SkippedMsgKeys keys);

// --- database forms -----------------------------------------------------------

// BLOBs of the binary forms; a BLOB must hold exactly one form.
Agent::Store::SQLite::DB::SQLData toField(const MessageKey& k);
Agent::Store::SQLite::DB::FieldResult<MessageKey> messageKeyFromField(const Agent::Store::SQLite::DB::SQLData& f);

template <Algorithm A>
Agent::Store::SQLite::DB::SQLData toField(const MsgEncryptKey<A>& k);
template <Algorithm A>
Agent::Store::SQLite::DB::FieldResult<MsgEncryptKey<A>> msgEncryptKeyFromField(
    const Agent::Store::SQLite::DB::SQLData& f);

}  // namespace Quillnet::Messaging::Crypto::Ratchet

namespace Quillnet::Messaging::Encoding {

// The key and the IV, each as a byte string with one length byte; neither
// length is checked when read.
template <>
struct Codec<Crypto::Ratchet::MessageKey> {
  static void encode(const Crypto::Ratchet::MessageKey& v, Writer& w);
  static Result<Crypto::Ratchet::MessageKey> parse(Input& in);
};

// Version, associated data (1-byte length), message key, encrypted header
// (2-byte length whatever the version).
template <Crypto::Algorithm A>
struct Codec<Crypto::Ratchet::MsgEncryptKey<A>> {
  static void encode(const Crypto::Ratchet::MsgEncryptKey<A>& v, Writer& w) {
    Codec<std::uint16_t>::encode(v.mekVersion, w);
    writeBytes(w, v.mekAD);
    Codec<Crypto::Ratchet::MessageKey>::encode(v.mekMessageKey, w);
    writeLarge(w, v.mekEncHeader);
  }
  static Result<Crypto::Ratchet::MsgEncryptKey<A>> parse(Input& in) {
    QN_TRY(version, Codec<std::uint16_t>::parse(in));
    QN_TRY(ad, bytesP(in));
    QN_TRY(mk, Codec<Crypto::Ratchet::MessageKey>::parse(in));
    QN_TRY(hdr, largeP(in));
    return Crypto::Ratchet::MsgEncryptKey<A>{version, std::move(mk), std::string(ad), std::string(hdr)};
  }
};

}  // namespace Quillnet::Messaging::Encoding

namespace Quillnet::Messaging::Crypto::Ratchet {

template <Algorithm A>
Agent::Store::SQLite::DB::SQLData toField(const MsgEncryptKey<A>& k) {
  return Agent::Store::SQLite::DB::SQLBlob{Encoding::qmpEncode(k).value()};
}

template <Algorithm A>
Agent::Store::SQLite::DB::FieldResult<MsgEncryptKey<A>> msgEncryptKeyFromField(
    const Agent::Store::SQLite::DB::SQLData& f) {
  return Agent::Store::SQLite::DB::blobFieldDecoder<MsgEncryptKey<A>>(
      "MsgEncryptKey", [](std::string_view b) -> kit::Expected<MsgEncryptKey<A>, std::string> {
        auto k = Encoding::qmpDecode<MsgEncryptKey<A>>(b);
        if (!k) return std::move(k).error().text;
        return std::move(k).value();
      },
      f);
}

}  // namespace Quillnet::Messaging::Crypto::Ratchet
