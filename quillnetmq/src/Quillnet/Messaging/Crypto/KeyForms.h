// Binary, text, JSON and database forms of keys, all built on their DER
// forms:
// - binary: one length byte, then the DER form; qmpDecode of a key type
//   takes the bare DER form (no length byte);
// - text: base64url of the DER form;
// - JSON: a public key as a string of its text form; a private key as a
//   string of base64url of its text form (two layers over the DER);
// - database: a BLOB of the DER form.
#pragma once

#include <string>
#include <string_view>

#include "Quillnet/Messaging/Crypto/Der.h"
#include "Quillnet/Messaging/Crypto/Keys.h"
#include "Quillnet/Messaging/Encoding.h"
#include "Quillnet/Messaging/Encoding/String.h"
#include "kit/json/value.h"

namespace Quillnet::Messaging::Crypto {

using Parsers::Decoded;
using Parsers::DecodeError;

// --- DER decoders of the key kinds -------------------------------------------

template <class K>
struct KeyDer;
template <Algorithm A>
struct KeyDer<PublicKey<A>> {
  static kit::Expected<PublicKey<A>, std::string> decode(std::string_view der) { return decodePubKey<PublicKey<A>>(der); }
  static void append(std::string& out, const PublicKey<A>& k) { appendPubKeyDer(out, APublicKey(k)); }
  static std::size_t size(const PublicKey<A>&) { return pubKeyDerSize(A); }
};
template <Algorithm A>
struct KeyDer<PrivateKey<A>> {
  static kit::Expected<PrivateKey<A>, std::string> decode(std::string_view der) { return decodePrivKey<PrivateKey<A>>(der); }
  static void append(std::string& out, const PrivateKey<A>& k) { appendPrivKeyDer(out, APrivateKey(k)); }
  static std::size_t size(const PrivateKey<A>&) { return privKeyDerSize(A); }
};
template <KeyFamily F>
struct KeyDer<AKey<PublicKind, F>> {
  using K = AKey<PublicKind, F>;
  static kit::Expected<K, std::string> decode(std::string_view der) { return decodePubKey<K>(der); }
  static void append(std::string& out, const K& k) { appendPubKeyDer(out, k.any()); }
  static std::size_t size(const K& k) { return pubKeyDerSize(k.algorithm()); }
};
template <KeyFamily F>
struct KeyDer<AKey<PrivateKind, F>> {
  using K = AKey<PrivateKind, F>;
  static kit::Expected<K, std::string> decode(std::string_view der) { return decodePrivKey<K>(der); }
  static void append(std::string& out, const K& k) { appendPrivKeyDer(out, k.any()); }
  static std::size_t size(const K& k) { return privKeyDerSize(k.algorithm()); }
};

// The DER form of a key (public or private, as its kind).
template <class K>
std::string keyDer(const K& k) {
  std::string out;
  out.reserve(KeyDer<K>::size(k));
  KeyDer<K>::append(out, k);
  return out;
}

// A key of kind K from its DER form, with the decoder's text on failure.
template <class K>
Decoded<K> decodeKeyDer(std::string_view der) {
  auto k = KeyDer<K>::decode(der);
  if (!k) return DecodeError(std::move(k).error());
  return std::move(k).value();
}

// Text form: base64url of the DER (private DER wiped after use).
std::string keyText(std::string&& der);

// --- JSON ----------------------------------------------------------------------

template <Algorithm A>
kit::json::Value toJSON(const PublicKey<A>& k);
template <Algorithm A>
kit::json::Value toJSON(const PrivateKey<A>& k);

// parseJSON<PublicKey<A>> / parseJSON<PrivateKey<A>>.
template <class K>
struct KeyJSON;
template <class K>
Decoded<K> parseJSON(const kit::json::Value& v) {
  return KeyJSON<K>::parse(v);
}

// --- database ------------------------------------------------------------------

// A column value as read from a row: its SQL type and, for TEXT and BLOB,
// its bytes.
enum class SqlType : std::uint8_t { Integer, Float, Text, Blob, Null };
std::string_view sqlTypeName(SqlType t) noexcept;  // "INTEGER", ..., "BLOB", "NULL"

struct FieldValue {
  SqlType type = SqlType::Null;
  std::string_view bytes;
};

// A column that does not convert: the SQL type found, the expected type's
// name and the message.
struct ConversionFailure {
  std::string sqlType;
  std::string typeName;
  std::string message;
  friend bool operator==(const ConversionFailure&, const ConversionFailure&) = default;
};

template <class T>
using FieldResult = kit::Expected<T, ConversionFailure>;

// BLOBs go to `decode` (bytes -> Decoded<T>); its error e fails with
// "couldn't parse field: " + e, any other column with
// "expecting SQLBlob column type".
template <class D>
auto blobFieldDecoder(std::string_view typeName, D&& decode, const FieldValue& f)
    -> FieldResult<typename std::invoke_result_t<D&, std::string_view>::value_type> {
  if (f.type != SqlType::Blob)
    return ConversionFailure{std::string(sqlTypeName(f.type)), std::string(typeName), "expecting SQLBlob column type"};
  auto v = decode(f.bytes);
  if (!v) return ConversionFailure{"BLOB", std::string(typeName), "couldn't parse field: " + v.error().text};
  return std::move(v).value();
}

// The name of a key type in conversion failures: "APublicAuthKey", or
// "PublicKey 'X25519" for a typed key.
template <class K>
std::string keyTypeName();

// BLOB bytes of a key: its DER form.
template <class K>
std::string toField(const K& k) {
  return keyDer(k);
}
template <class K>
FieldResult<K> fromField(const FieldValue& f) {
  return blobFieldDecoder(keyTypeName<K>(), &decodeKeyDer<K>, f);
}

}  // namespace Quillnet::Messaging::Crypto

namespace Quillnet::Messaging::Encoding {

// Binary forms: one length byte, then the DER; qmpP checks the algorithm.
template <class K>
struct KeyCodec {
  static void encode(const K& k, Writer& w) {
    w.out().reserve(w.out().size() + 1 + Crypto::KeyDer<K>::size(k));
    w.byte(static_cast<std::uint8_t>(Crypto::KeyDer<K>::size(k)));
    Crypto::KeyDer<K>::append(w.out(), k);
  }
  static Result<K> parse(Input& in) {
    QN_TRY(der, bytesP(in));
    auto k = Crypto::KeyDer<K>::decode(der);
    if (!k) return Parsers::failReading(k.error());
    return std::move(k).value();
  }
};

template <Crypto::Algorithm A>
struct Codec<Crypto::PublicKey<A>> : KeyCodec<Crypto::PublicKey<A>> {};
template <class Kind, Crypto::KeyFamily F>
struct Codec<Crypto::AKey<Kind, F>> : KeyCodec<Crypto::AKey<Kind, F>> {};

// qmpDecode of a key type reads its bare DER form.
template <>
Decoded<Crypto::PublicKey<Crypto::Algorithm::Ed25519>> qmpDecode(std::string_view der);
template <>
Decoded<Crypto::PublicKey<Crypto::Algorithm::Ed448>> qmpDecode(std::string_view der);
template <>
Decoded<Crypto::PublicKey<Crypto::Algorithm::X25519>> qmpDecode(std::string_view der);
template <>
Decoded<Crypto::PublicKey<Crypto::Algorithm::X448>> qmpDecode(std::string_view der);
template <>
Decoded<Crypto::APublicAuthKey> qmpDecode(std::string_view der);
template <>
Decoded<Crypto::APublicDhKey> qmpDecode(std::string_view der);
template <>
Decoded<Crypto::APrivateAuthKey> qmpDecode(std::string_view der);

}  // namespace Quillnet::Messaging::Encoding

namespace Quillnet::Messaging::Encoding::String {

// Text forms: base64url of the DER; strDecode takes the DER bytes, and strP
// (the default) reads a base64url token and decodes its bytes.
template <class K>
struct KeyStrCodec {
  static std::string encode(const K& k) { return Crypto::keyText(Crypto::keyDer(k)); }
  static Decoded<K> decode(std::string_view der) { return Crypto::decodeKeyDer<K>(der); }
};
template <Crypto::Algorithm A>
struct StrCodec<Crypto::PublicKey<A>> : KeyStrCodec<Crypto::PublicKey<A>> {};
template <Crypto::Algorithm A>
struct StrCodec<Crypto::PrivateKey<A>> : KeyStrCodec<Crypto::PrivateKey<A>> {};
template <>
struct StrCodec<Crypto::APublicAuthKey> : KeyStrCodec<Crypto::APublicAuthKey> {};
template <>
struct StrCodec<Crypto::APrivateAuthKey> : KeyStrCodec<Crypto::APrivateAuthKey> {};
template <>
struct StrCodec<Crypto::APublicDhKey> : KeyStrCodec<Crypto::APublicDhKey> {};

}  // namespace Quillnet::Messaging::Encoding::String

namespace Quillnet::Messaging::Crypto {

template <Algorithm A>
struct KeyJSON<PublicKey<A>> {
  static Decoded<PublicKey<A>> parse(const kit::json::Value& v) {
    return Encoding::String::strParseJSON<PublicKey<A>>("PublicKey", v);
  }
};
template <Algorithm A>
struct KeyJSON<PrivateKey<A>> {
  static Decoded<PrivateKey<A>> parse(const kit::json::Value& v);
};

}  // namespace Quillnet::Messaging::Crypto
