// Reads arbitrary bytes with the double ratchet's decoders (message headers
// of both versions and algorithms, encrypted headers, encrypted messages,
// message keys, message encryption keys, the stored state) and puts them
// through decryption against a fixed conversation:
// - as a whole encrypted message (which almost never opens);
// - as the plaintext of a header, encrypted under one of the ratchet's real
//   header keys, so that header parsing, the skip bounds, the version
//   upgrade and the receiving ratchet step with its KEM step are reached.
// Nothing may crash or read past its input; what decodes writes back to a
// form that decodes to the same value; the given state and skipped keys
// never change, and a failure never comes with a plaintext.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Quillnet/Messaging/Crypto/Ratchet/Agreement.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Ratchet.h"
#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Parsers.h"
#include "kit/json/read.h"

namespace {

namespace C = Quillnet::Messaging::Crypto;
namespace R = Quillnet::Messaging::Crypto::Ratchet;
namespace E = Quillnet::Messaging::Encoding;
namespace P = Quillnet::Messaging::Parsers;
namespace DB = Quillnet::Messaging::Agent::Store::SQLite::DB;
using C::Algorithm;

void fail(const char* what) {
  std::fprintf(stderr, "ratchet_decrypt_fuzz: %s\n", what);
  std::abort();
}

template <Algorithm A>
void header(std::string_view in, R::Version v) {
  P::Input rest = in;
  auto h = R::msgHeaderP<A>(v, rest);
  if (!h) return;
  const std::string written = R::encodeMsgHeader(v, *h);
  if (written != in.substr(0, in.size() - rest.size())) fail("a header writes other bytes than it read");
}

// The versioned length prefix reads back what it wrote only for the lengths
// the ratchet writes: 1-byte lengths of 32 to 255, 2-byte lengths below 8192.
bool prefixHolds(R::Version v, std::size_t n) { return v >= 3 ? n < 8192 : n >= 0x20 && n <= 255; }

void formats(std::string_view in) {
  for (R::Version v : {R::Version{2}, R::Version{3}}) {
    header<Algorithm::X25519>(in, v);
    header<Algorithm::X448>(in, v);
  }
  {
    P::Input rest = in;
    auto h = R::encMessageHeaderP(rest);
    if (h && prefixHolds(h->encHdrVersion, h->encHdrBody.size())) {
      auto again = P::parseAll(&R::encMessageHeaderP, R::encodeEncMessageHeader(*h));
      if (!again || *again != *h) fail("an encrypted header does not read back");
    }
  }
  if (auto m = P::parseAll(&R::ratchetMessageP, in)) {
    for (R::Version v : {R::Version{2}, R::Version{3}}) {
      if (!prefixHolds(v, m->encMsgHeader.size())) continue;
      auto again = P::parseAll(&R::ratchetMessageP, R::encodeRatchetMessage(v, *m));
      if (!again || *again != *m) fail("an encrypted message does not read back");
    }
  }
  if (auto k = E::qmpDecode<R::MessageKey>(in)) {
    if (*E::qmpEncode(*k) != in) fail("a message key writes other bytes");
  }
  if (auto k = E::qmpDecode<R::MsgEncryptKey<Algorithm::X448>>(in)) {
    if (*E::qmpEncode(*k) != in) fail("a message encryption key writes other bytes");
  }
  if (auto doc = kit::json::parse(in)) {
    if (auto r = R::parseRatchetJSON<Algorithm::X448>(*doc)) {
      auto again = R::ratchetFromField<Algorithm::X448>(R::toField(*r));
      if (!again || *again != *r) fail("a stored state does not read back");
    }
  }
}

// Bob after a few messages of a post-quantum conversation, holding skipped
// keys of Alice's current chain, and the keys that open headers for him.
struct Conversation {
  std::shared_ptr<C::RandomCell> g;
  std::optional<R::Ratchet<Algorithm::X448>> bob;
  R::SkippedMsgKeys skipped;
  std::string stored;
};

const Conversation& conversation() {
  static const Conversation c = [] {
    Conversation c;
    std::array<std::uint8_t, C::ChaChaDRG::kSeedSize> seed{};
    seed.fill(3);
    c.g = std::make_shared<C::RandomCell>(C::ChaChaDRG(seed));
    auto& g = *c.g;
    auto [q1, q2, qKEM, qParams] = R::generateE2EParams<Algorithm::X448>(g, 3, R::KEMMode(R::ProposeKEM{}));
    auto [p1, p2, pKEM, pParams] = R::generateE2EParams<Algorithm::X448>(
        g, 3, R::KEMMode(R::AcceptKEM{std::get<R::RKParamsProposed>(*qParams.e2eKEM).k}));
    auto snd = R::pqX3dhSnd(p1, p2, std::optional(R::APRKP(*pKEM)), qParams).value();
    auto rcv = R::pqX3dhRcv(q1, q2, std::optional(std::get<R::PrivateRKParamsProposed>(*qKEM)), pParams).value();
    const R::RatchetVersions vs{3, 3};
    auto alice = R::initSndRatchet(vs, qParams.e2eDHKey2, C::generateKeyPair<Algorithm::X448>(g).second, snd.first,
                                   snd.second)
                     .value();
    R::Ratchet<Algorithm::X448> bob = R::newRcvRatchet(vs, q2, rcv.first, rcv.second, R::PQSupport{true});
    std::string messages[3];
    for (auto& m : messages) {
      auto h = R::rcEncryptHeader(alice, std::nullopt, 3).value();
      alice = h.second;
      m = R::rcEncryptMsg(h.first, 256, "hello").value();
    }
    auto out = R::rcDecrypt(g, bob, {}, messages[2]).value();
    bob = out.ratchet;
    c.skipped = std::get<R::SMDAdd>(out.skipped).keys;
    c.stored = R::toEncoding(bob);
    c.bob = std::move(bob);
    return c;
  }();
  return c;
}

void decrypt(const Conversation& c, std::string_view msg) {
  auto out = R::rcDecrypt(*c.g, *c.bob, c.skipped, msg);
  if (R::toEncoding(*c.bob) != c.stored) fail("decryption changed the given state");
  if (out && out->message && std::holds_alternative<R::SMDNoChange>(out->skipped) && out->ratchet == *c.bob)
    fail("a plaintext without any change of state");
}

// The input as a header plaintext: [key selector][version, 2 bytes][header...],
// encrypted under one of Bob's header keys with a post-quantum-sized padding.
void openedHeader(const Conversation& c, std::string_view in) {
  if (in.size() < 3) return;
  const auto& bob = *c.bob;
  const std::uint8_t sel = static_cast<std::uint8_t>(in[0]) % 3;
  const C::Key& hk = sel == 0 ? bob.rcRcv->rcHKr : sel == 1 ? bob.rcNHKr : c.skipped.begin()->first;
  const R::Version v = static_cast<R::Version>((static_cast<std::uint8_t>(in[1]) << 8) | static_cast<std::uint8_t>(in[2]));
  const std::string_view plain = in.substr(3);
  const C::IV iv{std::string(16, 'i')};
  auto sealed = C::encryptAEAD(hk, iv, 2310, bob.rcAD, plain);
  if (!sealed) return;  // longer than a header can be
  const std::string encHeader = R::encodeEncMessageHeader(R::EncMessageHeader{v, iv, sealed->first, sealed->second});
  decrypt(c, R::encodeRatchetMessage(3, R::EncRatchetMessage{encHeader, C::AuthTag{}, "body"}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  formats(in);
  const Conversation& c = conversation();
  decrypt(c, in);
  openedHeader(c, in);
  return 0;
}
