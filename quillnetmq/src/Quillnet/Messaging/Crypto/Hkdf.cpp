#include "Quillnet/Messaging/Crypto/Hkdf.h"

#include <cstring>
#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace Quillnet::Messaging::Crypto {

namespace {

constexpr std::string_view kChainInitInfo = "QuillnetSbChainInit";
constexpr std::string_view kChainInfo = "QuillnetSbChain";

// Fetched once, not at every call.
EVP_KDF* hkdfSha512() {
  static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
  if (kdf == nullptr) throw std::runtime_error("HKDF is not available");
  return kdf;
}

OSSL_PARAM octets(const char* name, std::string_view bytes) {
  // OpenSSL only reads these buffers (the API is not const-correct), and
  // wants a pointer even for no bytes.
  static char none = 0;
  char* data = bytes.empty() ? &none : const_cast<char*>(bytes.data());
  return OSSL_PARAM_construct_octet_string(name, data, bytes.size());
}

}  // namespace

kit::Secret hkdf(std::string_view salt, std::string_view ikm, std::string_view info, std::size_t length) {
  if (length > hkdfMaxLength) throw std::length_error("hkdf: output longer than 255 * 64 bytes");
  std::string out(length, '\0');
  if (length == 0) return kit::Secret(std::move(out));
  char digest[] = "SHA512";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      octets(OSSL_KDF_PARAM_KEY, ikm),
      octets(OSSL_KDF_PARAM_SALT, salt),
      octets(OSSL_KDF_PARAM_INFO, info),
      OSSL_PARAM_construct_end(),
  };
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(hkdfSha512());
  const int ok = ctx != nullptr &&
                 EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), out.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  if (!ok) {
    kit::wipe(out);
    throw std::runtime_error("hkdf: derivation failed");
  }
  return kit::Secret(std::move(out));
}

SbChainKey::SbChainKey(std::string_view bytes32) {
  if (bytes32.size() != kSize) throw std::invalid_argument("SbChainKey: invalid length");
  std::memcpy(bytes_.data(), bytes32.data(), kSize);
}

std::pair<SbChainKey, SbChainKey> sbcInit(std::string_view salt, std::string_view secret) {
  const kit::Secret out = hkdf(salt, secret, kChainInitInfo, 64);
  return {SbChainKey(out.view().substr(0, 32)), SbChainKey(out.view().substr(32, 32))};
}

std::pair<std::pair<SbKey, CbNonce>, SbChainKey> sbcHkdf(const SbChainKey& ck) {
  const kit::Secret out = hkdf({}, ck.bytes(), kChainInfo, 88);
  const std::string_view v = out.view();
  return {{unsafeSbKey(v.substr(32, 32)), cbNonce(v.substr(64, 24))}, SbChainKey(v.substr(0, 32))};
}

}  // namespace Quillnet::Messaging::Crypto
