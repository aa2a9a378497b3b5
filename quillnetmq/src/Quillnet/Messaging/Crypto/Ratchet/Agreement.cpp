#include "Quillnet/Messaging/Crypto/Ratchet/Agreement.h"

#include <string>

#include "Quillnet/Messaging/Crypto/KEM/KEM.h"
#include "kit/secret.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

template <Algorithm A>
E2EParamsGenerated<A> generateE2EParams(RandomCell& g, Version v, const std::optional<KEMMode>& kem) {
  auto [pub1, priv1] = generateKeyPair<A>(g);
  auto [pub2, priv2] = generateKeyPair<A>(g);
  std::optional<PrivRKEMParams> privKEM;
  std::optional<RKEMParams> pubKEM;
  if (kem && v >= pqRatchetE2EEncryptVersion) {
    KEM::KEMKeyPair kp = KEM::sntrup761Keypair(g);
    if (const auto* accept = std::get_if<AcceptKEM>(&*kem)) {
      auto [ct, ss] = KEM::sntrup761Enc(g, accept->peerKey);
      pubKEM = RKParamsAccepted{ct, kp.first};
      privKEM = PrivateRKParamsAccepted{std::move(ct), std::move(ss), std::move(kp)};
    } else {
      pubKEM = RKParamsProposed{kp.first};
      privKEM = PrivateRKParamsProposed{std::move(kp)};
    }
  }
  return {std::move(priv1), std::move(priv2), std::move(privKEM),
          E2ERatchetParams<A>{v, std::move(pub1), std::move(pub2), std::move(pubKEM)}};
}

template <Algorithm A>
E2ERatchetParams<A> mkRcvE2ERatchetParams(Version v, const PrivateKey<A>& pk1, const PrivateKey<A>& pk2,
                                          const std::optional<PrivateRKParamsProposed>& proposal) {
  std::optional<RKEMParams> kem;
  if (proposal) kem = RKParamsProposed{proposal->kp.first};
  return E2ERatchetParams<A>{v, publicKey(pk1), publicKey(pk2), std::move(kem)};
}

template <Algorithm A>
RatchetInitParams pqX3dhDerive(const PublicKey<A>& sndKey, const PublicKey<A>& rcvKey, const DhSecret<A>& dh1,
                               const DhSecret<A>& dh2, const DhSecret<A>& dh3,
                               const std::optional<RatchetKEMAccepted>& kem) {
  std::string ad = pubKeyBytes(sndKey);
  ad += pubKeyBytes(rcvKey);
  kit::Secret ikm(dh1.view());
  ikm.append(dh2.view());
  ikm.append(dh3.view());
  if (kem) ikm.append(kem->rcPQRss.view());
  const std::string salt(64, '\0');
  auto [s1, s2, s3] = hkdf3(salt, ikm.view(), kX3dhInfo);
  return RatchetInitParams{std::move(ad), Key(s3.view()), Key(s1.view()), Key(s2.view()), kem};
}

namespace {

// The three DH outputs, or the failure of a low-order peer key.
template <Algorithm A>
kit::Expected<std::tuple<DhSecret<A>, DhSecret<A>, DhSecret<A>>, CryptoError> threeDh(
    const PublicKey<A>& a1, const PrivateKey<A>& b1, const PublicKey<A>& a2, const PrivateKey<A>& b2,
    const PublicKey<A>& a3, const PrivateKey<A>& b3) {
  auto dh1 = dhSharedSecret(a1, b1);
  if (!dh1) return dh1.error();
  auto dh2 = dhSharedSecret(a2, b2);
  if (!dh2) return dh2.error();
  auto dh3 = dhSharedSecret(a3, b3);
  if (!dh3) return dh3.error();
  return std::tuple{*dh1, *dh2, *dh3};
}

}  // namespace

template <Algorithm A>
kit::Expected<AgreementResult, CryptoError> pqX3dhSnd(const PrivateKey<A>& p1, const PrivateKey<A>& p2,
                                                      const std::optional<APrivRKEMParams>& ownKEM,
                                                      const E2ERatchetParams<A>& peer) {
  std::optional<RatchetKEMAccepted> agreed;
  std::optional<KEM::KEMKeyPair> kp;
  if (ownKEM && peer.e2eVersion >= pqRatchetE2EEncryptVersion) {
    if (const auto* proposed = std::get_if<PrivateRKParamsProposed>(&ownKEM->params)) {
      kp = proposed->kp;
    } else {
      const auto& accepted = std::get<PrivateRKParamsAccepted>(ownKEM->params);
      const auto* peerProposal = peer.e2eKEM ? std::get_if<RKParamsProposed>(&*peer.e2eKEM) : nullptr;
      // Absent peer KEM parameters, and an acceptance answering an
      // acceptance, leave nothing to agree on.
      if (!peerProposal) return CryptoError::CERatchetKEMState();
      agreed = RatchetKEMAccepted{peerProposal->k, accepted.ss, accepted.ct};
      kp = accepted.kp;
    }
  }
  auto dh = threeDh(peer.e2eDHKey1, p2, peer.e2eDHKey2, p1, peer.e2eDHKey2, p2);
  if (!dh) return dh.error();
  const auto& [dh1, dh2, dh3] = *dh;
  return AgreementResult{pqX3dhDerive(publicKey(p1), peer.e2eDHKey1, dh1, dh2, dh3, agreed), std::move(kp)};
}

template <Algorithm A>
kit::Expected<AgreementResult, CryptoError> pqX3dhRcv(const PrivateKey<A>& q1, const PrivateKey<A>& q2,
                                                      const std::optional<PrivateRKParamsProposed>& ownKEM,
                                                      const E2ERatchetParams<A>& peer) {
  std::optional<RatchetKEMAccepted> agreed;
  std::optional<KEM::KEMKeyPair> kp;
  const auto* peerAccepted = peer.e2eKEM ? std::get_if<RKParamsAccepted>(&*peer.e2eKEM) : nullptr;
  if (peerAccepted && peer.e2eVersion >= pqRatchetE2EEncryptVersion) {
    if (!ownKEM) return CryptoError::CERatchetKEMState();
    agreed = RatchetKEMAccepted{peerAccepted->k, KEM::sntrup761Dec(peerAccepted->ct, ownKEM->kp.second),
                                peerAccepted->ct};
    kp = ownKEM->kp;
  }
  auto dh = threeDh(peer.e2eDHKey2, q1, peer.e2eDHKey1, q2, peer.e2eDHKey2, q2);
  if (!dh) return dh.error();
  const auto& [dh1, dh2, dh3] = *dh;
  return AgreementResult{pqX3dhDerive(peer.e2eDHKey1, publicKey(q1), dh1, dh2, dh3, agreed), std::move(kp)};
}

#define QN_AGREEMENT(A)                                                                                         \
  template E2EParamsGenerated<A> generateE2EParams<A>(RandomCell&, Version, const std::optional<KEMMode>&);    \
  template E2ERatchetParams<A> mkRcvE2ERatchetParams(Version, const PrivateKey<A>&, const PrivateKey<A>&,      \
                                                     const std::optional<PrivateRKParamsProposed>&);           \
  template RatchetInitParams pqX3dhDerive(const PublicKey<A>&, const PublicKey<A>&, const DhSecret<A>&,        \
                                          const DhSecret<A>&, const DhSecret<A>&,                              \
                                          const std::optional<RatchetKEMAccepted>&);                           \
  template kit::Expected<AgreementResult, CryptoError> pqX3dhSnd(const PrivateKey<A>&, const PrivateKey<A>&,   \
                                                                 const std::optional<APrivRKEMParams>&,        \
                                                                 const E2ERatchetParams<A>&);                  \
  template kit::Expected<AgreementResult, CryptoError> pqX3dhRcv(const PrivateKey<A>&, const PrivateKey<A>&,   \
                                                                 const std::optional<PrivateRKParamsProposed>&, \
                                                                 const E2ERatchetParams<A>&);
QN_AGREEMENT(Algorithm::X25519)
QN_AGREEMENT(Algorithm::X448)
#undef QN_AGREEMENT

}  // namespace Quillnet::Messaging::Crypto::Ratchet
