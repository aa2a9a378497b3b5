// The double ratchet's operations over the state of State.h:
// - initialisation of the side that sends first (initSndRatchet) and of the
//   side that receives first (newRcvRatchet) from the key agreement;
// - encryption in two calls: rcEncryptHeader advances the sending chain and
//   encrypts the header, rcEncryptMsg encrypts the body later;
// - decryption (rcDecrypt): finds the header key that opens the header
//   (skipped chains, the current chain, the peer's next chain), keeps the
//   keys of skipped messages, takes the receiving ratchet step with its KEM
//   step, and decrypts the body.
//
// Every operation takes values and returns new ones; only the receiving
// ratchet step draws random bytes. Two levels of error in decryption: a
// failure of rcDecrypt means that nothing changes; an error inside a
// DecryptOutcome means that the message cannot be read but the returned
// state and change of skipped keys must still be stored.
//
// Skipped keys are bounded: one run over a chain derives at most skipLimit
// keys, and a header that claims a larger gap is refused before anything is
// derived or allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/KEM/Types.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Header.h"
#include "Quillnet/Messaging/Crypto/Ratchet/MessageKeys.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Params.h"
#include "Quillnet/Messaging/Crypto/Ratchet/State.h"
#include "kit/expected.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

inline constexpr std::uint32_t skipLimit = 512;

// What the key agreement gives both sides.
struct RatchetInitParams {
  std::string initAD;
  RatchetKey initRootKey;
  Key initSndHK;
  Key initRcvNHK;
  std::optional<RatchetKEMAccepted> initKEM;
  friend bool operator==(const RatchetInitParams&, const RatchetInitParams&) = default;
};

// The side that sends first: one root step over the peer's DH ratchet key
// (with the agreed KEM secret, if any), so it can encrypt at once. Fails
// only for a low-order peer key.
template <Algorithm A>
kit::Expected<Ratchet<A>, CryptoError> initSndRatchet(const RatchetVersions& versions, const PublicKey<A>& peer,
                                                      const PrivateKey<A>& own, const RatchetInitParams& params,
                                                      const std::optional<KEM::KEMKeyPair>& ownKEM);

// The side that receives first: no chains until the peer's first message.
template <Algorithm A>
Ratchet<A> newRcvRatchet(const RatchetVersions& versions, const PrivateKey<A>& own, const RatchetInitParams& params,
                         const std::optional<KEM::KEMKeyPair>& ownKEM, PQSupport pqSupport);

template <Algorithm A>
using EncryptedHeader = std::pair<MsgEncryptKey<A>, Ratchet<A>>;

// Advances the sending chain and encrypts the header: the message's
// encryption key and the successor state. `pqEncryption` replaces the
// state's switch when given; `supportedVersion` is the caller's highest.
template <Algorithm A>
kit::Expected<EncryptedHeader<A>, CryptoError> rcEncryptHeader(const Ratchet<A>& r,
                                                               std::optional<PQEncryption> pqEncryption,
                                                               Version supportedVersion);

// The encrypted ratchet message of a body padded to `paddedLen`.
template <Algorithm A>
kit::Expected<std::string, CryptoError> rcEncryptMsg(const MsgEncryptKey<A>& k, std::int64_t paddedLen,
                                                     std::string_view body);

template <Algorithm A>
struct DecryptOutcome {
  kit::Expected<std::string, CryptoError> message;  // the plaintext, or why it cannot be read
  Ratchet<A> ratchet;                               // to be stored in place of the given one
  SkippedKeysChange skipped;                        // to be applied with it
};

template <Algorithm A>
kit::Expected<DecryptOutcome<A>, CryptoError> rcDecrypt(RandomCell& g, const Ratchet<A>& r,
                                                        const SkippedMsgKeys& skipped, std::string_view msg);

// --- steps, open to tests ---------------------------------------------------------------

// (received secret, sent secret, new KEM state) of a receiving ratchet step.
struct KEMStep {
  std::optional<KEM::KEMSharedKey> received;
  std::optional<KEM::KEMSharedKey> sent;
  std::optional<RatchetKEM> state;
};

// The secret decapsulated from accepted parameters (none for a proposal),
// and the peer's public key. Accepted parameters without an own KEM state
// fail with CERatchetKEMState.
kit::Expected<std::pair<std::optional<KEM::KEMSharedKey>, KEM::KEMPublicKey>, CryptoError> kemStepSecret(
    const std::optional<RatchetKEM>& state, const RKEMParams& p);

kit::Expected<KEMStep, CryptoError> kemReceivingStep(RandomCell& g, Version v, PQEncryption pq,
                                                     const std::optional<RatchetKEM>& state,
                                                     const std::optional<ARKEMParams>& hdrKEM);

// The receiving ratchet step on a header that opened under the next
// receiving header key.
template <Algorithm A>
kit::Expected<Ratchet<A>, CryptoError> receivingStep(RandomCell& g, const Ratchet<A>& r, const MsgHeader<A>& h);

}  // namespace Quillnet::Messaging::Crypto::Ratchet
