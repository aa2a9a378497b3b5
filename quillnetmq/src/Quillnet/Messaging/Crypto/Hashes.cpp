#include "Quillnet/Messaging/Crypto/Hashes.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <new>
#include <stdexcept>

#include "Quillnet/Messaging/Crypto/Error.h"

namespace Quillnet::Messaging::Crypto {

namespace {

// Fetched once: an implicit fetch on every call costs more than a short digest.
const EVP_MD* fetched(const char* name) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) throw std::runtime_error(std::string("digest not available: ") + name);
  return md;
}

std::string digest(const EVP_MD* md, std::string_view bytes) {
  std::string out(static_cast<std::size_t>(EVP_MD_get_size(md)), '\0');
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(out.data()), &len, md, nullptr) != 1)
    throw std::bad_alloc();
  return out;
}

std::string openSslError(std::string_view fallback) {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return std::string(fallback);
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

}  // namespace

std::string sha256Hash(std::string_view bytes) {
  static const EVP_MD* md = fetched("SHA2-256");
  return digest(md, bytes);
}

std::string sha512Hash(std::string_view bytes) {
  static const EVP_MD* md = fetched("SHA2-512");
  return digest(md, bytes);
}

std::string sha3_256(std::string_view bytes) {
  static const EVP_MD* md = fetched("SHA3-256");
  return digest(md, bytes);
}

std::string sha3_384(std::string_view bytes) {
  static const EVP_MD* md = fetched("SHA3-384");
  return digest(md, bytes);
}

std::string KeyHash::showsPrec(int prec) const {
  std::string s = "KeyHash {unKeyHash = " + quotedByteStringLiteral(unKeyHash) + "}";
  return prec >= 11 ? "(" + s + ")" : s;
}

void Certificate::Free::operator()(X509* x) const noexcept { X509_free(x); }

kit::Expected<Certificate, std::string> Certificate::decode(std::string_view der) {
  // OpenSSL reads some BER too; the strict reader keeps to DER.
  if (auto ok = Der::validate(der); !ok) return std::move(ok).error();
  ERR_clear_error();
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (x == nullptr) return openSslError("X509: not a certificate");
  Certificate c;
  c.x509_.reset(x, Free{});
  if (p != reinterpret_cast<const unsigned char*>(der.data() + der.size()))
    return std::string("X509: data after the certificate");
  c.der_ = std::string(der);
  return c;
}

kit::Expected<SignedPubKey, std::string> SignedPubKey::decode(std::string_view der) {
  if (auto ok = Der::validate(der); !ok) return std::move(ok).error();
  std::string_view in = der;
  auto outer = Der::read(in);
  if (!outer) return std::move(outer).error();
  if (!outer->is(Der::kSequence) || !in.empty()) return std::string("X509: signed object expected");
  std::string_view body = outer->content;
  auto content = Der::read(body);
  if (!content) return std::move(content).error();
  auto algorithm = Der::read(body);
  if (!algorithm) return std::move(algorithm).error();
  auto signature = Der::read(body);
  if (!signature) return std::move(signature).error();
  if (!body.empty() || !algorithm->is(Der::kSequence) || !signature->is(Der::kBitString))
    return std::string("X509: signed object expected");
  if (auto spki = decodePubKeyX509(content->whole); !spki) return std::move(spki).error();
  auto offset = [&](std::string_view part) { return Span{static_cast<std::size_t>(part.data() - der.data()), part.size()}; };
  SignedPubKey s;
  s.signed_ = offset(content->whole);
  s.algorithm_ = offset(algorithm->whole);
  s.signature_ = offset(signature->content);
  s.der_ = std::string(der);
  return s;
}

Encoding::Encoded encodeCertChain(const CertificateChain& c) {
  Encoding::Writer w;
  if (c.certificates.empty()) w.refuse("an empty certificate chain has no binary form");
  std::vector<Encoding::Large> items;
  items.reserve(c.certificates.size());
  for (const auto& cert : c.certificates) items.push_back(Encoding::Large{cert.der()});
  Encoding::qmpWriteList(w, items);
  return std::move(w).finish();
}

Parsers::Result<CertificateChain> certChainP(Parsers::Input& in) {
  QN_TRY(items, Encoding::qmpP<Encoding::NonEmpty<Encoding::Large>>(in));
  CertificateChain chain;
  chain.certificates.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto cert = Certificate::decode(items.items()[i].bytes);
    if (!cert) return Parsers::failReading("(" + std::to_string(i) + "," + quotedStringLiteral(cert.error()) + ")");
    chain.certificates.push_back(std::move(cert).value());
  }
  return chain;
}

kit::json::Value toJSON(const KeyHash& h) { return kit::json::Value(Encoding::String::strEncode(h)); }

Decoded<KeyHash> parseKeyHashJSON(const kit::json::Value& v) {
  return Encoding::String::strParseJSON<KeyHash>("KeyHash", v);
}

std::string toField(const KeyHash& h) { return Encoding::String::strEncode(h); }

FieldResult<KeyHash> keyHashFromField(const FieldValue& f) {
  return blobFieldDecoder("KeyHash", &Encoding::String::strDecode<KeyHash>, f);
}

}  // namespace Quillnet::Messaging::Crypto
