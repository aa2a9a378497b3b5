#include "Quillnet/Messaging/Crypto/KEM/Types.h"

#include <stdexcept>

#include "Quillnet/Messaging/Crypto/Error.h"

namespace Quillnet::Messaging::Crypto::KEM {

namespace {

std::string atPrec(int prec, std::string s) { return prec >= 11 ? "(" + s + ")" : s; }

void requireSize(std::string_view name, std::size_t expected, std::size_t got) {
  if (got != expected)
    throw std::invalid_argument(std::string(name) + ": " + std::to_string(got) + " bytes, expected " +
                                std::to_string(expected));
}

}  // namespace

KEMPublicKey::KEMPublicKey(std::string bytes) : bytes_(std::move(bytes)) { requireSize(kName, kSize, bytes_.size()); }

std::string KEMPublicKey::showsPrec(int prec) const {
  return atPrec(prec, "KEMPublicKey " + quotedByteStringLiteral(bytes_));
}

kit::json::Value KEMPublicKey::toJSON() const { return kit::json::Value(Encoding::String::strEncode(*this)); }

Decoded<KEMPublicKey> KEMPublicKey::parseJSON(const kit::json::Value& v) {
  return Encoding::String::strParseJSON<KEMPublicKey>(kName, v);
}

KEMCiphertext::KEMCiphertext(std::string bytes) : bytes_(std::move(bytes)) { requireSize(kName, kSize, bytes_.size()); }

std::string KEMCiphertext::showsPrec(int prec) const {
  return atPrec(prec, "KEMCiphertext " + quotedByteStringLiteral(bytes_));
}

kit::json::Value KEMCiphertext::toJSON() const { return kit::json::Value(Encoding::String::strEncode(*this)); }

Decoded<KEMCiphertext> KEMCiphertext::parseJSON(const kit::json::Value& v) {
  return Encoding::String::strParseJSON<KEMCiphertext>(kName, v);
}

namespace detail {

template <class Tag, std::size_t N>
SecretBytes<Tag, N>::SecretBytes(std::string_view bytes) {
  requireSize("secret KEM value", N, bytes.size());
  s_ = std::make_shared<const kit::Secret>(bytes);
}

template <class Tag, std::size_t N>
SecretBytes<Tag, N>::SecretBytes(kit::Secret bytes) {
  requireSize("secret KEM value", N, bytes.size());
  s_ = std::make_shared<const kit::Secret>(std::move(bytes));
}

template class SecretBytes<SecretKeyTag, kSecretKeySize>;
template class SecretBytes<SharedKeyTag, kSharedKeySize>;

}  // namespace detail

std::string KEMSecretKey::showsPrec(int prec) const { return atPrec(prec, "KEMSecretKey <scrubbed-bytes>"); }

kit::json::Value KEMSecretKey::toJSON() const { return kit::json::Value(Encoding::String::strEncode(*this)); }

Decoded<KEMSecretKey> KEMSecretKey::parseJSON(const kit::json::Value& v) {
  return Encoding::String::strParseJSON<KEMSecretKey>(kName, v);
}

std::string KEMSharedKey::showsPrec(int prec) const { return atPrec(prec, std::string(kSharedKeyShown)); }

kit::json::Value KEMSharedKey::toJSON() const { return kit::json::Value(Encoding::String::strEncode(*this)); }

Decoded<KEMSharedKey> KEMSharedKey::parseJSON(const kit::json::Value& v) {
  return Encoding::String::strParseJSON<KEMSharedKey>(kName, v);
}

}  // namespace Quillnet::Messaging::Crypto::KEM

namespace Quillnet::Messaging::Encoding {

namespace {

// The length check every KEM decoder applies before a value is built.
Parsers::Failure badSize(std::string_view name, std::size_t expected, std::size_t got) {
  return Parsers::failReading(std::string(name) + " must be " + std::to_string(expected) + " bytes, got " +
                              std::to_string(got));
}

// Builds T from bytes of its exact size; secret values go straight into
// their wiped buffer.
template <class T>
Result<T> fromBytes(std::string_view bytes) {
  if (bytes.size() != T::kSize) return badSize(T::kName, T::kSize, bytes.size());
  if constexpr (std::is_constructible_v<T, std::string_view>) {
    return T(bytes);
  } else {
    return T(std::string(bytes));
  }
}

}  // namespace

using Crypto::KEM::KEMCiphertext;
using Crypto::KEM::KEMPublicKey;
using Crypto::KEM::KEMSecretKey;
using Crypto::KEM::KEMSharedKey;

Result<KEMPublicKey> Codec<KEMPublicKey>::parse(Input& in) {
  QN_TRY(b, largeP(in));
  return fromBytes<KEMPublicKey>(b);
}
Result<KEMCiphertext> Codec<KEMCiphertext>::parse(Input& in) {
  QN_TRY(b, largeP(in));
  return fromBytes<KEMCiphertext>(b);
}
Result<KEMSecretKey> Codec<KEMSecretKey>::parse(Input& in) {
  QN_TRY(b, largeP(in));
  return fromBytes<KEMSecretKey>(b);
}
Result<KEMSharedKey> Codec<KEMSharedKey>::parse(Input& in) {
  QN_TRY(b, bytesP(in));
  return fromBytes<KEMSharedKey>(b);
}

}  // namespace Quillnet::Messaging::Encoding

namespace Quillnet::Messaging::Encoding::String {

namespace {

// One base64url token, decoded; the decoded copy of a secret is wiped once
// the value holds its own.
template <class T>
Result<T> tokenOf(Input& in) {
  QN_TRY(raw, base64urlP(in));
  auto r = fromBytes<T>(raw);
  kit::wipe(raw);
  return r;
}

}  // namespace

Result<KEMPublicKey> StrCodec<KEMPublicKey>::parse(Input& in) { return tokenOf<KEMPublicKey>(in); }
Result<KEMCiphertext> StrCodec<KEMCiphertext>::parse(Input& in) { return tokenOf<KEMCiphertext>(in); }
Result<KEMSecretKey> StrCodec<KEMSecretKey>::parse(Input& in) { return tokenOf<KEMSecretKey>(in); }
Result<KEMSharedKey> StrCodec<KEMSharedKey>::parse(Input& in) { return tokenOf<KEMSharedKey>(in); }

}  // namespace Quillnet::Messaging::Encoding::String
