#include "Quillnet/Messaging/Crypto/Ratchet/MessageKeys.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

SkippedMsgKeys unionSkippedKeys(const SkippedMsgKeys& left, const SkippedMsgKeys& right) {
  SkippedMsgKeys out = left;
  for (const auto& [hk, keys] : right) out.emplace(hk, keys);  // keeps the left map's entry
  return out;
}

SkippedKeysChange changeOfKeys(SkippedMsgKeys keys) {
  if (keys.empty()) return SMDNoChange{};
  return SMDAdd{std::move(keys)};
}

namespace DB = Agent::Store::SQLite::DB;

DB::SQLData toField(const MessageKey& k) { return DB::SQLBlob{Encoding::qmpEncode(k).value()}; }

DB::FieldResult<MessageKey> messageKeyFromField(const DB::SQLData& f) {
  return DB::blobFieldDecoder<MessageKey>(
      "MessageKey", [](std::string_view b) -> kit::Expected<MessageKey, std::string> {
        auto k = Encoding::qmpDecode<MessageKey>(b);
        if (!k) return std::move(k).error().text;
        return std::move(k).value();
      },
      f);
}

}  // namespace Quillnet::Messaging::Crypto::Ratchet

namespace Quillnet::Messaging::Encoding {

void Codec<Crypto::Ratchet::MessageKey>::encode(const Crypto::Ratchet::MessageKey& v, Writer& w) {
  // The lengths are written as their low 8 bits, unchecked: the ratchet
  // only makes 32-byte keys and 16-byte IVs.
  w.byte(static_cast<std::uint8_t>(v.mkAesKey.unKey().size()));
  w.append(v.mkAesKey.unKey());
  w.byte(static_cast<std::uint8_t>(v.mkIV.unIV.size()));
  w.append(v.mkIV.unIV);
}

Result<Crypto::Ratchet::MessageKey> Codec<Crypto::Ratchet::MessageKey>::parse(Input& in) {
  QN_TRY(key, bytesP(in));
  QN_TRY(iv, bytesP(in));
  return Crypto::Ratchet::MessageKey{Crypto::Key(key), Crypto::IV{std::string(iv)}};
}

}  // namespace Quillnet::Messaging::Encoding
