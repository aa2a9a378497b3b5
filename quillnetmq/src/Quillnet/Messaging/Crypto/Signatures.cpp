#include "Quillnet/Messaging/Crypto/Signatures.h"

#include "Quillnet/Messaging/Encoding/String.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <new>

namespace Quillnet::Messaging::Crypto {

namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

MdCtxPtr newMdCtx() {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) throw std::bad_alloc();
  return ctx;
}

const unsigned char* data(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

template <Algorithm A>
  requires InFamily<A, KeyFamily::Signature>
kit::Expected<Signature<A>, std::string> Signature<A>::decode(std::string_view raw) {
  if (raw.size() != signatureSize(A)) return std::string(kBadSignatureSize);
  Bytes b;
  std::memcpy(b.data(), raw.data(), signatureSize(A));
  return Signature(b);
}

kit::Expected<ASignature, std::string> ASignature::decode(std::string_view raw) {
  if (raw.size() == Signature<Algorithm::Ed25519>::kSize) return ASignature(Signature<Algorithm::Ed25519>::decode(raw).value());
  if (raw.size() == Signature<Algorithm::Ed448>::kSize) return ASignature(Signature<Algorithm::Ed448>::decode(raw).value());
  return std::string(kBadSignatureSize);
}

std::string serializeSignature(std::string_view raw) { return Encoding::String::base64Encode(raw); }

// The key's OpenSSL object carries the public key derived when the key was
// made; the schemes are deterministic.
template <Algorithm A>
  requires InFamily<A, KeyFamily::Signature>
Signature<A> sign_(const PrivateKey<A>& k, std::string_view msg) {
  MdCtxPtr ctx = newMdCtx();
  typename Signature<A>::Bytes sig;
  std::size_t len = sig.size();
  if (EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, k.evpKey(), nullptr) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, data(msg), msg.size()) != 1 || len != sig.size())
    throw std::bad_alloc();  // only allocation can fail for a well-formed key
  return Signature<A>(sig);
}

template <Algorithm A>
  requires InFamily<A, KeyFamily::Signature>
bool verify_(const PublicKey<A>& k, const Signature<A>& s, std::string_view msg) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(A == Algorithm::Ed25519 ? EVP_PKEY_ED25519 : EVP_PKEY_ED448, nullptr,
                                               k.bytes().data(), k.bytes().size());
  if (pkey == nullptr) return false;
  EvpPkeyPtr owned(pkey);
  MdCtxPtr ctx = newMdCtx();
  if (EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, pkey, nullptr) != 1) return false;
  return EVP_DigestVerify(ctx.get(), s.bytes().data(), s.bytes().size(), data(msg), msg.size()) == 1;
}

template class Signature<Algorithm::Ed25519>;
template class Signature<Algorithm::Ed448>;
template Signature<Algorithm::Ed25519> sign_(const PrivateKey<Algorithm::Ed25519>&, std::string_view);
template Signature<Algorithm::Ed448> sign_(const PrivateKey<Algorithm::Ed448>&, std::string_view);
template bool verify_(const PublicKey<Algorithm::Ed25519>&, const Signature<Algorithm::Ed25519>&, std::string_view);
template bool verify_(const PublicKey<Algorithm::Ed448>&, const Signature<Algorithm::Ed448>&, std::string_view);

ASignature signWithKey(const APrivateSignKey& k, std::string_view msg) {
  if (auto* p = k.get<Algorithm::Ed25519>()) return sign_(*p, msg);
  return sign_(*k.get<Algorithm::Ed448>(), msg);
}

bool verify(const APublicVerifyKey& k, const ASignature& s, std::string_view msg) {
  if (k.algorithm() != s.algorithm()) return false;
  if (auto* p = k.get<Algorithm::Ed25519>()) return verify_(*p, std::get<0>(s.signature()), msg);
  return verify_(*k.get<Algorithm::Ed448>(), std::get<1>(s.signature()), msg);
}

}  // namespace Quillnet::Messaging::Crypto
