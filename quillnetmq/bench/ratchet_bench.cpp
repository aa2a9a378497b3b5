// The double ratchet against the primitives it is made of, in one run:
// - encryption plus decryption of a 1 KiB and a 16 KiB message, within one
//   chain (no DH step) and opening a new chain each time (one DH step);
// - the same AES-GCM, HKDF and X448 calls made directly, as the baseline;
// - the stored form of the state written and read;
// - sntrup761 key pair, encapsulation and decapsulation through the KEM
//   operations.
// Aim: within one chain the ratchet costs at most twice its primitives.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Quillnet/Messaging/Crypto/AesGcm.h"
#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Hkdf.h"
#include "Quillnet/Messaging/Crypto/KEM/KEM.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Agreement.h"
#include "Quillnet/Messaging/Crypto/Ratchet/Ratchet.h"
#include "kit/json/read.h"

namespace {

namespace C = Quillnet::Messaging::Crypto;
namespace R = Quillnet::Messaging::Crypto::Ratchet;
using C::Algorithm;
using Ratchet448 = R::Ratchet<Algorithm::X448>;

std::shared_ptr<C::RandomCell> rng() {
  std::array<std::uint8_t, C::ChaChaDRG::kSeedSize> seed{};
  seed.fill(5);
  return std::make_shared<C::RandomCell>(C::ChaChaDRG(seed));
}

// Alice (sends first) and Bob after one exchange, so both can send.
std::pair<Ratchet448, Ratchet448> pair(C::RandomCell& g, bool pq) {
  std::optional<R::KEMMode> propose;
  if (pq) propose = R::ProposeKEM{};
  auto [q1, q2, qKEM, qParams] = R::generateE2EParams<Algorithm::X448>(g, 3, propose);
  std::optional<R::KEMMode> accept;
  if (pq) accept = R::AcceptKEM{std::get<R::RKParamsProposed>(*qParams.e2eKEM).k};
  auto [p1, p2, pKEM, pParams] = R::generateE2EParams<Algorithm::X448>(g, 3, accept);
  std::optional<R::APrivRKEMParams> pA;
  if (pKEM) pA = R::APRKP(*pKEM);
  std::optional<R::PrivateRKParamsProposed> qP;
  if (qKEM) qP = std::get<R::PrivateRKParamsProposed>(*qKEM);
  auto snd = R::pqX3dhSnd(p1, p2, pA, qParams).value();
  auto rcv = R::pqX3dhRcv(q1, q2, qP, pParams).value();
  const R::RatchetVersions vs{3, 3};
  Ratchet448 alice = R::initSndRatchet(vs, qParams.e2eDHKey2, C::generateKeyPair<Algorithm::X448>(g).second,
                                       snd.first, snd.second)
                         .value();
  Ratchet448 bob = R::newRcvRatchet(vs, q2, rcv.first, rcv.second, R::PQSupport{pq});
  auto h = R::rcEncryptHeader(alice, std::nullopt, 3).value();
  alice = h.second;
  bob = R::rcDecrypt(g, bob, {}, R::rcEncryptMsg(h.first, 64, "hi").value()).value().ratchet;
  auto back = R::rcEncryptHeader(bob, std::nullopt, 3).value();
  bob = back.second;
  alice = R::rcDecrypt(g, alice, {}, R::rcEncryptMsg(back.first, 64, "hi").value()).value().ratchet;
  return {std::move(alice), std::move(bob)};
}

// One message from `from` to `to`; both states move on.
void message(C::RandomCell& g, Ratchet448& from, Ratchet448& to, const std::string& body) {
  auto h = R::rcEncryptHeader(from, std::nullopt, 3).value();
  from = std::move(h.second);
  const std::string msg = R::rcEncryptMsg(h.first, static_cast<std::int64_t>(body.size()) + 2, body).value();
  auto out = R::rcDecrypt(g, to, {}, msg).value();
  benchmark::DoNotOptimize(out.message);
  to = std::move(out.ratchet);
}

void BM_Ratchet_Message(benchmark::State& state) {
  auto g = rng();
  auto [alice, bob] = pair(*g, false);
  const std::string body(static_cast<std::size_t>(state.range(0)), 'm');
  for (auto _ : state) message(*g, alice, bob, body);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Ratchet_Message)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

// Every message answers the last one, so every message opens a new chain.
void BM_Ratchet_MessageWithDhStep(benchmark::State& state) {
  auto g = rng();
  auto [alice, bob] = pair(*g, false);
  const std::string body(static_cast<std::size_t>(state.range(0)), 'm');
  bool aliceSends = true;
  for (auto _ : state) {
    if (aliceSends) message(*g, alice, bob, body);
    else message(*g, bob, alice, body);
    aliceSends = !aliceSends;
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Ratchet_MessageWithDhStep)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

// The primitive calls of one message within a chain: a chain step and a
// header and a body encryption on each side.
void directMessage(const C::Key& hk, const C::Key& ck, const std::string& ad, const std::string& header,
                   const std::string& body) {
  for (int side = 0; side < 2; ++side) {
    const kit::Secret step = C::hkdf({}, ck.unKey(), "QuillnetChainRatchet", 96);
    benchmark::DoNotOptimize(step.data());
  }
  const C::Key mk(std::string(32, 'k'));
  const C::IV iv{std::string(16, 'i')};
  auto h = C::encryptAEAD(hk, iv, 88, ad, header).value();
  auto b = C::encryptAEAD(mk, iv, static_cast<std::int64_t>(body.size()) + 2, ad, body).value();
  auto h2 = C::decryptAEAD(hk, iv, ad, h.second, h.first).value();
  auto b2 = C::decryptAEAD(mk, iv, ad, b.second, b.first).value();
  benchmark::DoNotOptimize(h2);
  benchmark::DoNotOptimize(b2);
}

void BM_Primitives_Message(benchmark::State& state) {
  const C::Key hk(std::string(32, 'h')), ck(std::string(32, 'c'));
  const std::string ad(112, 'a'), header(80, 'h');
  const std::string body(static_cast<std::size_t>(state.range(0)), 'm');
  for (auto _ : state) directMessage(hk, ck, ad, header, body);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Primitives_Message)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

// Plus the DH step's calls: a new X448 key pair and two root steps, each an
// X448 agreement and an HKDF.
void BM_Primitives_MessageWithDhStep(benchmark::State& state) {
  auto g = rng();
  const C::Key hk(std::string(32, 'h')), ck(std::string(32, 'c'));
  const std::string ad(112, 'a'), header(80, 'h');
  const std::string body(static_cast<std::size_t>(state.range(0)), 'm');
  const auto peer = C::generateKeyPair<Algorithm::X448>(*g).first;
  const auto own = C::generateKeyPair<Algorithm::X448>(*g).second;
  for (auto _ : state) {
    const auto fresh = C::generateKeyPair<Algorithm::X448>(*g).second;
    for (const auto* k : {&own, &fresh}) {
      auto dh = C::dhSharedSecret(peer, *k).value();
      const kit::Secret root = C::hkdf(ck.unKey(), dh.view(), "QuillnetRootRatchet", 96);
      benchmark::DoNotOptimize(root.data());
    }
    directMessage(hk, ck, ad, header, body);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Primitives_MessageWithDhStep)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

// The stored form, with (1) and without (0) a KEM state.
void BM_Ratchet_StoredFormWrite(benchmark::State& state) {
  auto g = rng();
  const Ratchet448 r = pair(*g, state.range(0) != 0).first;
  for (auto _ : state) benchmark::DoNotOptimize(R::toEncoding(r));
}
BENCHMARK(BM_Ratchet_StoredFormWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Ratchet_StoredFormRead(benchmark::State& state) {
  auto g = rng();
  const std::string doc = R::toEncoding(pair(*g, state.range(0) != 0).first);
  for (auto _ : state) {
    auto r = R::parseRatchetJSON<Algorithm::X448>(*kit::json::parse(doc));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Ratchet_StoredFormRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Kem_Keypair(benchmark::State& state) {
  auto g = rng();
  for (auto _ : state) benchmark::DoNotOptimize(C::KEM::sntrup761Keypair(*g));
}
BENCHMARK(BM_Kem_Keypair)->Unit(benchmark::kMillisecond);

void BM_Kem_Enc(benchmark::State& state) {
  auto g = rng();
  const auto kp = C::KEM::sntrup761Keypair(*g);
  for (auto _ : state) benchmark::DoNotOptimize(C::KEM::sntrup761Enc(*g, kp.first));
}
BENCHMARK(BM_Kem_Enc)->Unit(benchmark::kMillisecond);

void BM_Kem_Dec(benchmark::State& state) {
  auto g = rng();
  const auto kp = C::KEM::sntrup761Keypair(*g);
  const auto ct = C::KEM::sntrup761Enc(*g, kp.first).first;
  for (auto _ : state) benchmark::DoNotOptimize(C::KEM::sntrup761Dec(ct, kp.second));
}
BENCHMARK(BM_Kem_Dec)->Unit(benchmark::kMillisecond);

}  // namespace
