#include "Quillnet/Messaging/Crypto/Der.h"

namespace Quillnet::Messaging::Crypto {

namespace Der {

namespace {

constexpr int kMaxDepth = 32;

kit::Expected<void, std::string> validateAt(std::string_view in, int depth) {
  if (depth > kMaxDepth) return std::string("DER: nesting too deep");
  while (!in.empty()) {
    auto v = read(in);
    if (!v) return std::move(v).error();
    if (v->constructed) {
      if (auto r = validateAt(v->content, depth + 1); !r) return r;
    }
  }
  return {};
}

}  // namespace

kit::Expected<Tlv, std::string> read(std::string_view& in) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(in[i]); };
  if (in.empty()) return std::string("DER: unexpected end of input");
  Tlv v;
  std::uint8_t id = byte(0);
  v.cls = id >> 6;
  v.constructed = (id & 0x20) != 0;
  std::size_t pos = 1;
  if ((id & 0x1f) != 0x1f) {
    v.tag = id & 0x1f;
  } else {
    // High tag number: base 128, shortest form, at least 31.
    std::uint32_t tag = 0;
    for (;;) {
      if (pos >= in.size()) return std::string("DER: unexpected end of input");
      std::uint8_t b = byte(pos++);
      if (tag == 0 && b == 0x80) return std::string("DER: non-minimal tag");
      if (tag > (0xffffffffu >> 7)) return std::string("DER: tag too large");
      tag = (tag << 7) | (b & 0x7f);
      if ((b & 0x80) == 0) break;
    }
    if (tag < 31) return std::string("DER: non-minimal tag");
    v.tag = tag;
  }
  if (pos >= in.size()) return std::string("DER: unexpected end of input");
  std::uint8_t first = byte(pos++);
  std::size_t length = first;
  if (first == 0x80) return std::string("DER: indefinite length");
  if (first > 0x80) {
    std::size_t n = first & 0x7f;
    if (n > 4) return std::string("DER: length too large");
    if (in.size() - pos < n) return std::string("DER: unexpected end of input");
    if (byte(pos) == 0) return std::string("DER: non-minimal length");
    length = 0;
    for (std::size_t i = 0; i < n; ++i) length = (length << 8) | byte(pos++);
    if (length < 0x80) return std::string("DER: non-minimal length");
  }
  if (in.size() - pos < length) return std::string("DER: unexpected end of input");
  v.content = in.substr(pos, length);
  v.whole = in.substr(0, pos + length);
  in.remove_prefix(pos + length);
  return v;
}

kit::Expected<void, std::string> validate(std::string_view in) { return validateAt(in, 0); }

void appendHeader(std::string& out, std::uint8_t identifier, std::size_t length) {
  out += static_cast<char>(identifier);
  if (length < 0x80) {
    out += static_cast<char>(length);
    return;
  }
  std::size_t n = headerSize(length) - 2;
  out += static_cast<char>(0x80 | n);
  for (std::size_t i = n; i > 0; --i) out += static_cast<char>((length >> (8 * (i - 1))) & 0xff);
}

}  // namespace Der

namespace {

// OIDs 1.3.101.110 to 1.3.101.113 (RFC 8410).
std::string_view oidOf(Algorithm a) noexcept {
  switch (a) {
    case Algorithm::Ed25519: return {"\x2b\x65\x70", 3};
    case Algorithm::Ed448: return {"\x2b\x65\x71", 3};
    case Algorithm::X25519: return {"\x2b\x65\x6e", 3};
    case Algorithm::X448: break;
  }
  return {"\x2b\x65\x6f", 3};
}

std::optional<Algorithm> algorithmOfOid(std::string_view oid) noexcept {
  for (Algorithm a : {Algorithm::Ed25519, Algorithm::Ed448, Algorithm::X25519, Algorithm::X448})
    if (oid == oidOf(a)) return a;
  return std::nullopt;
}

constexpr std::size_t kAlgIdSize = 7;  // 30 05 06 03 2B 65 xx

void appendAlgorithmId(std::string& out, Algorithm a) {
  Der::appendHeader(out, Der::kSequence, 5);
  Der::appendHeader(out, Der::kOid, 3);
  out += oidOf(a);
}

std::string_view rawOf(const AnyPublicKey& k) {
  return std::visit([](const auto& p) { return p.view(); }, k);
}

std::string_view rawOf(const AnyPrivateKey& k) {
  return std::visit([](const auto& p) {
    return std::string_view(reinterpret_cast<const char*>(p.bytes().data()), p.bytes().size());
  }, k);
}

// Reads SEQUENCE { OID, parameters OPTIONAL } and the algorithm it names;
// parameters are absent for the four algorithms.
kit::Expected<std::optional<Algorithm>, std::string> readAlgorithmId(std::string_view& in) {
  auto seq = Der::read(in);
  if (!seq) return std::move(seq).error();
  if (!seq->is(Der::kSequence)) return std::string("X509: AlgorithmIdentifier expected");
  std::string_view body = seq->content;
  auto oid = Der::read(body);
  if (!oid) return std::move(oid).error();
  if (!oid->is(Der::kOid)) return std::string("X509: OID expected");
  auto a = algorithmOfOid(oid->content);
  if (a && !body.empty()) return std::string("X509: unexpected algorithm parameters");
  return a;
}

// The key structure at the front of `der`, and the values after it.
kit::Expected<Der::Tlv, std::string> readKeyStructure(std::string_view der, std::string_view& rest) {
  if (auto ok = Der::validate(der); !ok) return std::move(ok).error();
  rest = der;
  auto outer = Der::read(rest);
  if (!outer) return std::move(outer).error();
  if (!outer->is(Der::kSequence)) return std::string("X509: SEQUENCE expected");
  return outer;
}

}  // namespace

std::size_t pubKeyDerSize(Algorithm a) noexcept {
  std::size_t bits = 1 + publicKeySize(a);
  std::size_t content = kAlgIdSize + Der::headerSize(bits) + bits;
  return Der::headerSize(content) + content;
}

std::size_t privKeyDerSize(Algorithm a) noexcept {
  std::size_t inner = Der::headerSize(privateKeySize(a)) + privateKeySize(a);
  std::size_t content = 3 + kAlgIdSize + Der::headerSize(inner) + inner;
  return Der::headerSize(content) + content;
}

X509PubKey publicToX509(const APublicKey& k) { return {k.algorithm(), rawOf(k.key())}; }

void appendPubKeyDer(std::string& out, const APublicKey& k) {
  Algorithm a = k.algorithm();
  std::string_view raw = rawOf(k.key());
  std::size_t bits = 1 + raw.size();
  Der::appendHeader(out, Der::kSequence, kAlgIdSize + Der::headerSize(bits) + bits);
  appendAlgorithmId(out, a);
  Der::appendHeader(out, Der::kBitString, bits);
  out += '\0';  // no unused bits
  out += raw;
}

void appendPrivKeyDer(std::string& out, const APrivateKey& k) {
  Algorithm a = k.algorithm();
  std::string_view raw = rawOf(k.key());
  std::size_t inner = Der::headerSize(raw.size()) + raw.size();
  Der::appendHeader(out, Der::kSequence, 3 + kAlgIdSize + Der::headerSize(inner) + inner);
  out.append("\x02\x01\x00", 3);  // version 0
  appendAlgorithmId(out, a);
  Der::appendHeader(out, Der::kOctetString, inner);
  Der::appendHeader(out, Der::kOctetString, raw.size());
  out += raw;
}

std::string encodePubKeyDer(const APublicKey& k) {
  std::string out;
  out.reserve(pubKeyDerSize(k.algorithm()));
  appendPubKeyDer(out, k);
  return out;
}

std::string encodePrivKey(const APrivateKey& k) {
  std::string out;
  out.reserve(privKeyDerSize(k.algorithm()));
  appendPrivKeyDer(out, k);
  return out;
}

// SubjectPublicKeyInfo ::= SEQUENCE { AlgorithmIdentifier, BIT STRING }
kit::Expected<DecodedKey<X509PubKey>, std::string> decodePubKeyX509(std::string_view der) {
  std::string_view rest;
  auto outer = readKeyStructure(der, rest);
  if (!outer) return std::move(outer).error();
  std::string_view body = outer->content;
  auto alg = readAlgorithmId(body);
  if (!alg) return std::move(alg).error();
  auto bits = Der::read(body);
  if (!bits) return std::move(bits).error();
  if (!bits->is(Der::kBitString) || bits->content.empty()) return std::string("X509: BIT STRING expected");
  if (!body.empty()) return std::string("X509: unexpected data in SubjectPublicKeyInfo");
  X509PubKey key{*alg, {}};
  if (key.algorithm) {
    if (bits->content[0] != '\0') return std::string("X509: unused bits in public key");
    key.raw = bits->content.substr(1);
    if (key.raw.size() != publicKeySize(*key.algorithm)) return std::string("X509: invalid public key size");
  }
  return DecodedKey<X509PubKey>{key, rest};
}

// OneAsymmetricKey ::= SEQUENCE { version, AlgorithmIdentifier, OCTET STRING,
//   [0] attributes OPTIONAL, [1] publicKey OPTIONAL }; for the four
// algorithms the OCTET STRING holds an OCTET STRING with the raw key.
kit::Expected<DecodedKey<X509PrivKey>, std::string> decodePrivKeyX509(std::string_view der) {
  std::string_view rest;
  auto outer = readKeyStructure(der, rest);
  if (!outer) return std::move(outer).error();
  std::string_view body = outer->content;
  auto version = Der::read(body);
  if (!version) return std::move(version).error();
  if (!version->is(Der::kInteger) || version->content.size() != 1 || static_cast<std::uint8_t>(version->content[0]) > 1)
    return std::string("X509: unsupported private key version");
  auto alg = readAlgorithmId(body);
  if (!alg) return std::move(alg).error();
  auto octets = Der::read(body);
  if (!octets) return std::move(octets).error();
  if (!octets->is(Der::kOctetString)) return std::string("X509: OCTET STRING expected");
  for (std::uint8_t optionalTag : {std::uint8_t{0xa0}, std::uint8_t{0x81}}) {
    std::string_view next = body;
    if (next.empty()) break;
    auto v = Der::read(next);
    if (v && v->is(optionalTag)) body = next;
  }
  if (!body.empty()) return std::string("X509: unexpected data in private key");
  X509PrivKey key{*alg, {}};
  if (key.algorithm) {
    std::string_view inner = octets->content;
    auto raw = Der::read(inner);
    if (!raw) return std::move(raw).error();
    if (!raw->is(Der::kOctetString) || !inner.empty()) return std::string("X509: private key OCTET STRING expected");
    if (raw->content.size() != privateKeySize(*key.algorithm)) return std::string("X509: invalid private key size");
    key.raw = raw->content;
  }
  return DecodedKey<X509PrivKey>{key, rest};
}

kit::Expected<APublicKey, std::string> x509ToPublic(const DecodedKey<X509PubKey>& k) {
  if (!k.rest.empty()) return std::string("more than one key");
  if (!k.key.algorithm) return std::string("unknown key algorithm");
  return withAlgorithm(*k.key.algorithm, [&](auto alg) {
    constexpr std::size_t n = publicKeySize(alg.value);
    auto bytes = std::span<const std::uint8_t, n>(reinterpret_cast<const std::uint8_t*>(k.key.raw.data()), n);
    return APublicKey(PublicKey<alg.value>(bytes));
  });
}

kit::Expected<APrivateKey, std::string> x509ToPrivate(const DecodedKey<X509PrivKey>& k) {
  if (!k.rest.empty()) return std::string("more than one key");
  if (!k.key.algorithm) return std::string("unknown key algorithm");
  return withAlgorithm(*k.key.algorithm, [&](auto alg) {
    constexpr std::size_t n = privateKeySize(alg.value);
    auto bytes = std::span<const std::uint8_t, n>(reinterpret_cast<const std::uint8_t*>(k.key.raw.data()), n);
    return APrivateKey(PrivateKey<alg.value>(bytes));
  });
}

kit::Expected<APublicKey, std::string> decodeAPublicKey(std::string_view der) {
  auto k = decodePubKeyX509(der);
  if (!k) return std::move(k).error();
  return x509ToPublic(*k);
}

kit::Expected<APrivateKey, std::string> decodeAPrivateKey(std::string_view der) {
  auto k = decodePrivKeyX509(der);
  if (!k) return std::move(k).error();
  return x509ToPrivate(*k);
}

}  // namespace Quillnet::Messaging::Crypto
