#include "Quillnet/Messaging/Crypto/Ratchet/Ratchet.h"

#include <algorithm>
#include <variant>

#include "Quillnet/Messaging/Crypto/KEM/KEM.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

namespace P = Parsers;

namespace {

std::optional<std::string_view> secretView(const std::optional<KEM::KEMSharedKey>& k) {
  if (!k) return std::nullopt;
  return k->view();
}

}  // namespace

// --- initialisation ------------------------------------------------------------------

template <Algorithm A>
kit::Expected<Ratchet<A>, CryptoError> initSndRatchet(const RatchetVersions& versions, const PublicKey<A>& peer,
                                                      const PrivateKey<A>& own, const RatchetInitParams& params,
                                                      const std::optional<KEM::KEMKeyPair>& ownKEM) {
  std::optional<std::string_view> kemSecret;
  if (params.initKEM) kemSecret = params.initKEM->rcPQRss.view();
  auto root = rootKdf(params.initRootKey, peer, own, kemSecret);
  if (!root) return root.error();
  std::optional<RatchetKEM> kem;
  if (ownKEM) kem = RatchetKEM{*ownKEM, params.initKEM};
  const bool pq = ownKEM.has_value();
  return Ratchet<A>{versions,
                    params.initAD,
                    own,
                    std::move(kem),
                    PQSupport{pq},
                    PQEncryption{pq},
                    PQEncryption{params.initKEM.has_value()},
                    PQEncryption{false},
                    std::move(root->rootKey),
                    SndRatchet<A>{peer, std::move(root->chainKey), params.initSndHK},
                    std::nullopt,
                    0,
                    0,
                    0,
                    std::move(root->nextHeaderKey),
                    params.initRcvNHK};
}

template <Algorithm A>
Ratchet<A> newRcvRatchet(const RatchetVersions& versions, const PrivateKey<A>& own, const RatchetInitParams& params,
                         const std::optional<KEM::KEMKeyPair>& ownKEM, PQSupport pqSupport) {
  std::optional<RatchetKEM> kem;
  if (ownKEM) kem = RatchetKEM{*ownKEM, params.initKEM};
  return Ratchet<A>{versions,
                    params.initAD,
                    own,
                    std::move(kem),
                    pqSupport,
                    PQEncryption{pqSupport.supportPQ},
                    PQEncryption{false},
                    PQEncryption{false},
                    params.initRootKey,
                    std::nullopt,
                    std::nullopt,
                    0,
                    0,
                    0,
                    params.initRcvNHK,
                    params.initSndHK};
}

// --- encryption ---------------------------------------------------------------------------

template <Algorithm A>
kit::Expected<EncryptedHeader<A>, CryptoError> rcEncryptHeader(const Ratchet<A>& r,
                                                               std::optional<PQEncryption> pqEncryption,
                                                               Version supportedVersion) {
  if (!r.rcSnd) return CryptoError::CERatchetState();
  const Version v = r.rcVersion.current;
  ChainStep step = chainStepKdf(r.rcSnd->rcCKs);
  const PQEncryption enable = pqEncryption ? *pqEncryption : r.rcEnableKEM;
  const bool support = r.rcSupportKEM.supportPQ || (v >= pqRatchetE2EEncryptVersion && enable.enablePQ);
  const Version maxSupported = pqEncryption && pqEncryption->enablePQ
                                   ? std::max(supportedVersion, pqRatchetE2EEncryptVersion)
                                   : std::max(v, supportedVersion);
  // The header offers the KEM state as it was before this call.
  std::optional<ARKEMParams> kem;
  if (r.rcKEM) {
    if (r.rcKEM->rcKEMs) kem = ARKP(RKParamsAccepted{r.rcKEM->rcKEMs->rcPQRct, r.rcKEM->rcPQRs.first});
    else kem = ARKP(RKParamsProposed{r.rcKEM->rcPQRs.first});
  }
  const MsgHeader<A> header{maxSupported, publicKey(r.rcDHRs), std::move(kem), r.rcPN, r.rcNs};
  const std::string encoded = encodeMsgHeader(v, header);
  auto sealed = encryptAEAD(r.rcSnd->rcHKs, step.headerIV, static_cast<std::int64_t>(headerPaddedLength(v, support)),
                            r.rcAD, encoded);
  if (!sealed) return sealed.error();
  std::string encHeader =
      encodeEncMessageHeader(EncMessageHeader{v, step.headerIV, sealed->first, std::move(sealed->second)});

  Ratchet<A> next = r;
  next.rcVersion.maxSupported = maxSupported;
  next.rcSupportKEM = PQSupport{support};
  next.rcEnableKEM = enable;
  if (pqEncryption && !pqEncryption->enablePQ && next.rcKEM) next.rcKEM->rcKEMs.reset();
  next.rcSnd->rcCKs = std::move(step.nextChainKey);
  next.rcNs = r.rcNs + 1;
  MsgEncryptKey<A> mek{v, MessageKey{std::move(step.messageKey), std::move(step.messageIV)}, r.rcAD,
                       std::move(encHeader)};
  return EncryptedHeader<A>{std::move(mek), std::move(next)};
}

template <Algorithm A>
kit::Expected<std::string, CryptoError> rcEncryptMsg(const MsgEncryptKey<A>& k, std::int64_t paddedLen,
                                                     std::string_view body) {
  std::string ad;
  ad.reserve(k.mekAD.size() + k.mekEncHeader.size());
  ad.append(k.mekAD);
  ad.append(k.mekEncHeader);
  auto sealed = encryptAEAD(k.mekMessageKey.mkAesKey, k.mekMessageKey.mkIV, paddedLen, ad, body);
  if (!sealed) return sealed.error();
  Encoding::Writer w(k.mekEncHeader.size() + sealed->second.size() + 18);
  writeVersionedBytes(w, k.mekVersion, k.mekEncHeader);
  w.append(sealed->first.view());
  w.append(sealed->second);
  return std::move(w.out());
}

// --- the receiving ratchet step ----------------------------------------------------------

kit::Expected<std::pair<std::optional<KEM::KEMSharedKey>, KEM::KEMPublicKey>, CryptoError> kemStepSecret(
    const std::optional<RatchetKEM>& state, const RKEMParams& p) {
  using R = std::pair<std::optional<KEM::KEMSharedKey>, KEM::KEMPublicKey>;
  if (const auto* proposed = std::get_if<RKParamsProposed>(&p)) return R{std::nullopt, proposed->k};
  const auto& accepted = std::get<RKParamsAccepted>(p);
  if (!state) return CryptoError::CERatchetKEMState();
  return R{KEM::sntrup761Dec(accepted.ct, state->rcPQRs.second), accepted.k};
}

kit::Expected<KEMStep, CryptoError> kemReceivingStep(RandomCell& g, Version v, PQEncryption pq,
                                                     const std::optional<RatchetKEM>& state,
                                                     const std::optional<ARKEMParams>& hdrKEM) {
  const bool on = pq.enablePQ && v >= pqRatchetE2EEncryptVersion;
  if (!hdrKEM) {
    if (!state && on) return KEMStep{std::nullopt, std::nullopt, RatchetKEM{KEM::sntrup761Keypair(g), std::nullopt}};
    return KEMStep{};
  }
  auto secret = kemStepSecret(state, hdrKEM->params);
  if (!secret) return secret.error();
  if (!on) return KEMStep{std::move(secret->first), std::nullopt, std::nullopt};
  auto [ct, ss] = KEM::sntrup761Enc(g, secret->second);
  KEM::KEMKeyPair kp = KEM::sntrup761Keypair(g);
  RatchetKEMAccepted accepted{std::move(secret->second), ss, std::move(ct)};
  return KEMStep{std::move(secret->first), std::move(ss), RatchetKEM{std::move(kp), std::move(accepted)}};
}

template <Algorithm A>
kit::Expected<Ratchet<A>, CryptoError> receivingStep(RandomCell& g, const Ratchet<A>& r, const MsgHeader<A>& h) {
  const Version v = r.rcVersion.current;
  auto kem = kemReceivingStep(g, v, r.rcEnableKEM, r.rcKEM, h.hdrKEM);
  if (!kem) return kem.error();
  const PrivateKey<A> dhs = generateKeyPair<A>(g).second;
  auto rcvRoot = rootKdf(r.rcRK, h.hdrDHRs, r.rcDHRs, secretView(kem->received));
  if (!rcvRoot) return rcvRoot.error();
  auto sndRoot = rootKdf(rcvRoot->rootKey, h.hdrDHRs, dhs, secretView(kem->sent));
  if (!sndRoot) return sndRoot.error();
  const bool anyKEM = kem->received || kem->sent || kem->state;
  return Ratchet<A>{r.rcVersion,
                    r.rcAD,
                    dhs,
                    std::move(kem->state),
                    PQSupport{r.rcSupportKEM.supportPQ || (v >= pqRatchetE2EEncryptVersion && anyKEM)},
                    PQEncryption{anyKEM},
                    PQEncryption{kem->sent.has_value()},
                    PQEncryption{kem->received.has_value()},
                    std::move(sndRoot->rootKey),
                    SndRatchet<A>{h.hdrDHRs, std::move(sndRoot->chainKey), r.rcNHKs},
                    RcvRatchet{std::move(rcvRoot->chainKey), r.rcNHKr},
                    0,
                    0,
                    r.rcNs,
                    std::move(sndRoot->nextHeaderKey),
                    std::move(rcvRoot->nextHeaderKey)};
}

// --- decryption -------------------------------------------------------------------------------

namespace {

enum class ChainMatch { SameRatchet, AdvanceRatchet };

template <Algorithm A>
class Decryption {
 public:
  using Outcome = DecryptOutcome<A>;
  using Result = kit::Expected<Outcome, CryptoError>;

  Decryption(RandomCell& g, const Ratchet<A>& r, const SkippedMsgKeys& skipped, const EncRatchetMessage& msg)
      : g_(g), r_(r), skipped_(skipped), msg_(msg) {}

  Result run(const EncMessageHeader& eh) {
    // Skipped chains first, in the byte order of their header keys.
    for (const auto& [hk, keys] : skipped_) {
      auto h = openHeader(hk, eh);
      if (!h) {
        if (h.error().kind() == CryptoError::Kind::CERatchetHeader) continue;
        return h.error();
      }
      const auto found = keys.find(h->hdrNs);
      if (found != keys.end()) return Outcome{openBody(found->second), r_, SMDRemove{hk, h->hdrNs}};
      if (r_.rcRcv && hk == r_.rcRcv->rcHKr) return decryptInChain(ChainMatch::SameRatchet, *h);
      if (hk == r_.rcNHKr) return decryptInChain(ChainMatch::AdvanceRatchet, *h);
      return CryptoError::CERatchetHeader();
    }
    // Then the ratchet's own header keys.
    if (r_.rcRcv) {
      auto h = openHeader(r_.rcRcv->rcHKr, eh);
      if (h) return decryptInChain(ChainMatch::SameRatchet, *h);
      if (h.error().kind() != CryptoError::Kind::CERatchetHeader) return h.error();
    }
    auto h = openHeader(r_.rcNHKr, eh);
    if (!h) return h.error();
    return decryptInChain(ChainMatch::AdvanceRatchet, *h);
  }

 private:
  kit::Expected<MsgHeader<A>, CryptoError> openHeader(const Key& hk, const EncMessageHeader& eh) const {
    auto plain = decryptAEAD(hk, eh.encHdrIV, r_.rcAD, eh.encHdrBody, eh.encHdrAuthTag);
    if (!plain) return CryptoError::CERatchetHeader();
    const Version v = eh.encHdrVersion;
    return P::parseE([](std::string t) { return CryptoError::CryptoHeaderError(std::move(t)); },
                     [v](P::Input& in) { return msgHeaderP<A>(v, in); }, *plain);
  }

  kit::Expected<std::string, CryptoError> openBody(const MessageKey& mk) const {
    std::string ad;
    ad.reserve(r_.rcAD.size() + msg_.encMsgHeader.size());
    ad.append(r_.rcAD);
    ad.append(msg_.encMsgHeader);
    return decryptAEAD(mk.mkAesKey, mk.mkIV, ad, msg_.encMsgBody, msg_.encMsgAuthTag);
  }

  using Skip = kit::Expected<std::pair<Ratchet<A>, SkippedMsgKeys>, CryptoError>;

  // The keys of messages Nr .. n-1 of the current receiving chain. Every
  // bound is checked before anything is derived: at most skipLimit keys.
  static Skip skipChainKeys(std::uint32_t n, Ratchet<A> r) {
    if (!r.rcRcv) return std::pair{std::move(r), SkippedMsgKeys{}};
    const std::uint32_t nr = r.rcNr;
    if (nr > n + 1) return CryptoError::CERatchetEarlierMessage(nr - n - 1);
    if (nr == n + 1) return CryptoError::CERatchetDuplicateMessage();
    if (nr + skipLimit < n) return CryptoError::CERatchetTooManySkipped(n + 1 - nr);
    if (nr == n) return std::pair{std::move(r), SkippedMsgKeys{}};
    SkippedChainKeys keys;
    RatchetKey ck = r.rcRcv->rcCKr;
    for (std::uint32_t i = nr; i != n; ++i) {
      ChainStep step = chainStepKdf(ck);
      keys.emplace_hint(keys.end(), i, MessageKey{std::move(step.messageKey), std::move(step.messageIV)});
      ck = std::move(step.nextChainKey);
    }
    SkippedMsgKeys out;
    out.emplace(r.rcRcv->rcHKr, std::move(keys));
    r.rcRcv->rcCKr = std::move(ck);
    r.rcNr = n;
    return std::pair{std::move(r), std::move(out)};
  }

  Result decryptInChain(ChainMatch match, const MsgHeader<A>& h) {
    Ratchet<A> r1 = r_;
    const Version c = r1.rcVersion.current;
    const Version m = r1.rcVersion.maxSupported;
    if (h.hdrMaxVersion > c) r1.rcVersion.current = std::max(c, std::min(h.hdrMaxVersion, m));
    if (match == ChainMatch::SameRatchet) {
      auto s = skipChainKeys(h.hdrNs, r1);
      if (!s) return Outcome{std::move(s).error(), std::move(r1), SMDNoChange{}};
      return finish(std::move(s->first), std::move(s->second));
    }
    auto oldChain = skipChainKeys(h.hdrPN, std::move(r1));
    if (!oldChain) return std::move(oldChain).error();
    auto r3 = receivingStep(g_, oldChain->first, h);
    if (!r3) return std::move(r3).error();
    auto newChain = skipChainKeys(h.hdrNs, *r3);
    if (!newChain) return Outcome{std::move(newChain).error(), std::move(*r3), changeOfKeys(std::move(oldChain->second))};
    return finish(std::move(newChain->first), unionSkippedKeys(oldChain->second, newChain->second));
  }

  Result finish(Ratchet<A> r, SkippedMsgKeys s) {
    if (!r.rcRcv) return Outcome{CryptoError::CERatchetState(), std::move(r), changeOfKeys(std::move(s))};
    ChainStep step = chainStepKdf(r.rcRcv->rcCKr);
    auto body = openBody(MessageKey{std::move(step.messageKey), std::move(step.messageIV)});
    r.rcRcv->rcCKr = std::move(step.nextChainKey);
    r.rcNr += 1;
    return Outcome{std::move(body), std::move(r), changeOfKeys(std::move(s))};
  }

  RandomCell& g_;
  const Ratchet<A>& r_;
  const SkippedMsgKeys& skipped_;
  const EncRatchetMessage& msg_;
};

}  // namespace

template <Algorithm A>
kit::Expected<DecryptOutcome<A>, CryptoError> rcDecrypt(RandomCell& g, const Ratchet<A>& r,
                                                        const SkippedMsgKeys& skipped, std::string_view msg) {
  auto headerError = [](std::string t) { return CryptoError::CryptoHeaderError(std::move(t)); };
  auto m = P::parseAll(&ratchetMessageP, msg);
  if (!m) return headerError(std::move(m).error().text);
  auto eh = P::parseAll(&encMessageHeaderP, m->encMsgHeader);
  if (!eh) return headerError(std::move(eh).error().text);
  return Decryption<A>(g, r, skipped, *m).run(*eh);
}

#define QN_RATCHET_OPS(A)                                                                                         \
  template kit::Expected<Ratchet<A>, CryptoError> initSndRatchet(const RatchetVersions&, const PublicKey<A>&,    \
                                                                 const PrivateKey<A>&, const RatchetInitParams&, \
                                                                 const std::optional<KEM::KEMKeyPair>&);         \
  template Ratchet<A> newRcvRatchet(const RatchetVersions&, const PrivateKey<A>&, const RatchetInitParams&,     \
                                    const std::optional<KEM::KEMKeyPair>&, PQSupport);                          \
  template kit::Expected<EncryptedHeader<A>, CryptoError> rcEncryptHeader(const Ratchet<A>&,                     \
                                                                          std::optional<PQEncryption>, Version); \
  template kit::Expected<std::string, CryptoError> rcEncryptMsg(const MsgEncryptKey<A>&, std::int64_t,          \
                                                                std::string_view);                               \
  template kit::Expected<DecryptOutcome<A>, CryptoError> rcDecrypt(RandomCell&, const Ratchet<A>&,               \
                                                                   const SkippedMsgKeys&, std::string_view);     \
  template kit::Expected<Ratchet<A>, CryptoError> receivingStep(RandomCell&, const Ratchet<A>&, const MsgHeader<A>&);
QN_RATCHET_OPS(Algorithm::X25519)
QN_RATCHET_OPS(Algorithm::X448)
#undef QN_RATCHET_OPS

}  // namespace Quillnet::Messaging::Crypto::Ratchet
