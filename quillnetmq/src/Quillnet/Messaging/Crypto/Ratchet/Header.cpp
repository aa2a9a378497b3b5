#include "Quillnet/Messaging/Crypto/Ratchet/Header.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

namespace P = Parsers;
using Encoding::Codec;
using Encoding::Writer;

void writeVersionedBytes(Writer& w, Version v, std::string_view bytes) {
  if (hasPQHeaders(v)) {
    w.byte(static_cast<std::uint8_t>(bytes.size() >> 8));
    w.byte(static_cast<std::uint8_t>(bytes.size()));
  } else {
    w.byte(static_cast<std::uint8_t>(bytes.size()));
  }
  w.append(bytes);
}

std::string encodeVersionedBytes(Version v, std::string_view bytes) {
  Writer w(bytes.size() + 2);
  writeVersionedBytes(w, v, bytes);
  return std::move(w.out());
}

P::Result<std::string_view> versionedBytesP(P::Input& in) {
  QN_TRY(first, P::peekWord8(in));
  std::size_t n = 0;
  if (first < 0x20) {
    QN_TRY(len, P::take(in, 2));
    n = (static_cast<std::size_t>(static_cast<std::uint8_t>(len[0])) << 8) | static_cast<std::uint8_t>(len[1]);
  } else {
    in.remove_prefix(1);
    n = first;
  }
  return P::take(in, n);
}

template <Algorithm A>
std::string encodeMsgHeader(Version v, const MsgHeader<A>& h) {
  Writer w(96);
  Codec<Version>::encode(h.hdrMaxVersion, w);
  Codec<PublicKey<A>>::encode(h.hdrDHRs, w);
  if (hasPQHeaders(v)) Codec<std::optional<ARKEMParams>>::encode(h.hdrKEM, w);
  Codec<std::uint32_t>::encode(h.hdrPN, w);
  Codec<std::uint32_t>::encode(h.hdrNs, w);
  return std::move(w.out());
}

template <Algorithm A>
P::Result<MsgHeader<A>> msgHeaderP(Version v, P::Input& in) {
  QN_TRY(maxVersion, Codec<Version>::parse(in));
  QN_TRY(dhKey, Codec<PublicKey<A>>::parse(in));
  std::optional<ARKEMParams> kem;
  if (hasPQHeaders(v)) {
    QN_TRY(k, Codec<std::optional<ARKEMParams>>::parse(in));
    kem = std::move(k);
  }
  QN_TRY(pn, Codec<std::uint32_t>::parse(in));
  QN_TRY(ns, Codec<std::uint32_t>::parse(in));
  return MsgHeader<A>{maxVersion, std::move(dhKey), std::move(kem), pn, ns};
}

template std::string encodeMsgHeader(Version, const MsgHeader<Algorithm::X25519>&);
template std::string encodeMsgHeader(Version, const MsgHeader<Algorithm::X448>&);
template P::Result<MsgHeader<Algorithm::X25519>> msgHeaderP(Version, P::Input&);
template P::Result<MsgHeader<Algorithm::X448>> msgHeaderP(Version, P::Input&);

std::string encodeEncMessageHeader(const EncMessageHeader& h) {
  Writer w(h.encHdrBody.size() + 36);
  Codec<EncMessageHeader>::encode(h, w);
  return std::move(w.out());
}

P::Result<EncMessageHeader> encMessageHeaderP(P::Input& in) {
  QN_TRY(version, Codec<Version>::parse(in));
  QN_TRY(iv, Codec<IV>::parse(in));
  QN_TRY(tag, Codec<AuthTag>::parse(in));
  QN_TRY(body, versionedBytesP(in));
  return EncMessageHeader{version, std::move(iv), tag, std::string(body)};
}

std::string encodeRatchetMessage(Version v, const EncRatchetMessage& m) {
  Writer w(m.encMsgHeader.size() + m.encMsgBody.size() + 18);
  writeVersionedBytes(w, v, m.encMsgHeader);
  w.append(m.encMsgAuthTag.view());
  w.append(m.encMsgBody);
  return std::move(w.out());
}

P::Result<EncRatchetMessage> ratchetMessageP(P::Input& in) {
  QN_TRY(header, versionedBytesP(in));
  QN_TRY(tag, Codec<AuthTag>::parse(in));
  return EncRatchetMessage{std::string(header), tag, std::string(P::takeRest(in))};
}

}  // namespace Quillnet::Messaging::Crypto::Ratchet

namespace Quillnet::Messaging::Encoding {

void Codec<Crypto::Ratchet::EncMessageHeader>::encode(const Crypto::Ratchet::EncMessageHeader& v, Writer& w) {
  Codec<std::uint16_t>::encode(v.encHdrVersion, w);
  w.append(v.encHdrIV.unIV);
  w.append(v.encHdrAuthTag.view());
  Crypto::Ratchet::writeVersionedBytes(w, v.encHdrVersion, v.encHdrBody);
}

}  // namespace Quillnet::Messaging::Encoding
