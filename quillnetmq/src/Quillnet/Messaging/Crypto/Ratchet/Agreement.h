// The initial key agreement of a connection's two ratchets: each side makes
// its set-up parameters (two DH key pairs and, from version 3 on when asked,
// a KEM proposal or the acceptance of the peer's proposal); with its own
// private keys and the peer's parameters each side derives the same
// RatchetInitParams over three DH outputs, extended by the KEM shared key
// when a KEM was agreed. The side that will send first runs pqX3dhSnd, the
// other pqX3dhRcv.
#pragma once

#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/KEM/Types.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Params.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Ratchet.h"
#include "kit/expected.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

// The KEM request of generateE2EParams.
struct ProposeKEM {};
struct AcceptKEM {
  KEM::KEMPublicKey peerKey;
};
using KEMMode = std::variant<ProposeKEM, AcceptKEM>;

// (own private key 1, own private key 2, own private KEM parameters, public parameters)
template <Algorithm A>
using E2EParamsGenerated =
    std::tuple<PrivateKey<A>, PrivateKey<A>, std::optional<PrivRKEMParams>, E2ERatchetParams<A>>;

// Two new DH key pairs and, when a KEM is requested at version 3 or more, a
// new KEM key pair with a proposal or an acceptance (an encapsulation to the
// peer's key).
template <Algorithm A>
E2EParamsGenerated<A> generateE2EParams(RandomCell& g, Version v, const std::optional<KEMMode>& kem);

// The public parameters of the side that receives first, rebuilt from the
// private keys it kept.
template <Algorithm A>
E2ERatchetParams<A> mkRcvE2ERatchetParams(Version v, const PrivateKey<A>& pk1, const PrivateKey<A>& pk2,
                                          const std::optional<PrivateRKParamsProposed>& proposal);

// The init parameters and the own KEM key pair to hand to initSndRatchet or
// newRcvRatchet.
using AgreementResult = std::pair<RatchetInitParams, std::optional<KEM::KEMKeyPair>>;

// The side that sends first. Fails with CERatchetKEMState when it accepted
// a KEM that the peer's parameters (version 3 or more) do not propose.
template <Algorithm A>
kit::Expected<AgreementResult, CryptoError> pqX3dhSnd(const PrivateKey<A>& p1, const PrivateKey<A>& p2,
                                                      const std::optional<APrivRKEMParams>& ownKEM,
                                                      const E2ERatchetParams<A>& peer);

// The side that receives first. Fails with CERatchetKEMState when the peer
// (version 3 or more) accepted a KEM that this side did not propose.
template <Algorithm A>
kit::Expected<AgreementResult, CryptoError> pqX3dhRcv(const PrivateKey<A>& q1, const PrivateKey<A>& q2,
                                                      const std::optional<PrivateRKParamsProposed>& ownKEM,
                                                      const E2ERatchetParams<A>& peer);

// The common last step: associated data of the two first keys (sending side
// first), then hkdf3 with 64 zero bytes of salt over dh1, dh2, dh3 and the
// agreed KEM secret, info "QuillnetX3DH".
template <Algorithm A>
RatchetInitParams pqX3dhDerive(const PublicKey<A>& sndKey, const PublicKey<A>& rcvKey, const DhSecret<A>& dh1,
                               const DhSecret<A>& dh2, const DhSecret<A>& dh3,
                               const std::optional<RatchetKEMAccepted>& kem);

}  // namespace Quillnet::Messaging::Crypto::Ratchet
