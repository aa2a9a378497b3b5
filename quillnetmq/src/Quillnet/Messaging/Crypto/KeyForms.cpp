#include "Quillnet/Messaging/Crypto/KeyForms.h"

#include "kit/secret.h"

namespace Quillnet::Messaging::Crypto {

namespace Str = Encoding::String;

std::string keyText(std::string&& der) {
  std::string text = Str::base64urlEncode(der);
  kit::wipe(der);
  return text;
}

template <Algorithm A>
kit::json::Value toJSON(const PublicKey<A>& k) {
  return kit::json::Value(Str::strEncode(k));
}

template <Algorithm A>
kit::json::Value toJSON(const PrivateKey<A>& k) {
  std::string inner = Str::strEncode(k);
  std::string outer = Str::base64urlEncode(inner);
  kit::wipe(inner);
  return kit::json::Value(std::move(outer));
}

// The string holds one base64url token whose bytes are the key's text form.
template <Algorithm A>
Decoded<PrivateKey<A>> KeyJSON<PrivateKey<A>>::parse(const kit::json::Value& v) {
  auto inner = Str::strParseJSON<std::string>("PrivateKey", v);
  if (!inner) return std::move(inner).error();
  auto der = Str::base64urlDecode(*inner);
  kit::wipe(*inner);
  if (!der) return std::move(der).error();
  auto k = decodeKeyDer<PrivateKey<A>>(*der);
  kit::wipe(*der);
  return k;
}

std::string_view sqlTypeName(SqlType t) noexcept {
  constexpr std::string_view names[] = {"INTEGER", "FLOAT", "TEXT", "BLOB", "NULL"};
  return names[static_cast<std::size_t>(t)];
}

template <class K>
std::string keyTypeName() {
  if constexpr (requires { K::kSize; }) {
    constexpr bool isPublic = std::is_same_v<K, PublicKey<K::algorithm>>;
    return std::string(isPublic ? "PublicKey '" : "PrivateKey '") + std::string(algorithmName(K::algorithm));
  } else {
    using Kind = std::conditional_t<std::is_same_v<K, AKey<PublicKind, K::family>>, PublicKind, PrivateKind>;
    return std::string(Kind::name(K::family));
  }
}

#define QN_TYPED_KEY_FORMS(A)                                 \
  template kit::json::Value toJSON(const PublicKey<A>&);     \
  template kit::json::Value toJSON(const PrivateKey<A>&);    \
  template struct KeyJSON<PrivateKey<A>>;                     \
  template std::string keyTypeName<PublicKey<A>>();           \
  template std::string keyTypeName<PrivateKey<A>>();
QN_TYPED_KEY_FORMS(Algorithm::Ed25519)
QN_TYPED_KEY_FORMS(Algorithm::Ed448)
QN_TYPED_KEY_FORMS(Algorithm::X25519)
QN_TYPED_KEY_FORMS(Algorithm::X448)
#undef QN_TYPED_KEY_FORMS
template std::string keyTypeName<APublicAuthKey>();
template std::string keyTypeName<APrivateAuthKey>();
template std::string keyTypeName<APrivateSignKey>();
template std::string keyTypeName<APublicDhKey>();

}  // namespace Quillnet::Messaging::Crypto

namespace Quillnet::Messaging::Encoding {

using namespace Crypto;

template <>
Decoded<PublicKey<Algorithm::Ed25519>> qmpDecode(std::string_view der) {
  return decodeKeyDer<PublicKey<Algorithm::Ed25519>>(der);
}
template <>
Decoded<PublicKey<Algorithm::Ed448>> qmpDecode(std::string_view der) {
  return decodeKeyDer<PublicKey<Algorithm::Ed448>>(der);
}
template <>
Decoded<PublicKey<Algorithm::X25519>> qmpDecode(std::string_view der) {
  return decodeKeyDer<PublicKey<Algorithm::X25519>>(der);
}
template <>
Decoded<PublicKey<Algorithm::X448>> qmpDecode(std::string_view der) {
  return decodeKeyDer<PublicKey<Algorithm::X448>>(der);
}
template <>
Decoded<APublicAuthKey> qmpDecode(std::string_view der) {
  return decodeKeyDer<APublicAuthKey>(der);
}
template <>
Decoded<APublicDhKey> qmpDecode(std::string_view der) {
  return decodeKeyDer<APublicDhKey>(der);
}
template <>
Decoded<APrivateAuthKey> qmpDecode(std::string_view der) {
  return decodeKeyDer<APrivateAuthKey>(der);
}

}  // namespace Quillnet::Messaging::Encoding
