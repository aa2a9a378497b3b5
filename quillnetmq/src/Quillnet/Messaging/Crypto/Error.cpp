#include "Quillnet/Messaging/Crypto/Error.h"

#include <array>

namespace Quillnet::Messaging::Crypto {

namespace {

constexpr std::array<const char*, 14> kKindNames = {
    "AESCipherError",         "CryptoIVError",       "AESDecryptError",   "CBDecryptError",
    "CryptoPoly1305Error",    "CryptoLargeMsgError", "CryptoInvalidMsgError", "CryptoHeaderError",
    "CERatchetState",         "CERatchetKEMState",   "CERatchetHeader",   "CERatchetTooManySkipped",
    "CERatchetEarlierMessage", "CERatchetDuplicateMessage",
};

constexpr std::array<std::string_view, 18> kPrimitiveNames = {
    "CryptoError_KeySizeInvalid",
    "CryptoError_IvSizeInvalid",
    "CryptoError_SeedSizeInvalid",
    "CryptoError_AEADModeNotSupported",
    "CryptoError_SecretKeySizeInvalid",
    "CryptoError_SecretKeyStructureInvalid",
    "CryptoError_PublicKeySizeInvalid",
    "CryptoError_SharedSecretSizeInvalid",
    "CryptoError_EcScalarOutOfBounds",
    "CryptoError_PointSizeInvalid",
    "CryptoError_PointFormatInvalid",
    "CryptoError_PointFormatUnsupported",
    "CryptoError_PointCoordinatesInvalid",
    "CryptoError_ScalarMultiplicationInvalid",
    "CryptoError_MacKeyInvalid",
    "CryptoError_SaltTooSmall",
    "CryptoError_OutputLengthTooSmall",
    "CryptoError_OutputLengthTooBig",
};

constexpr std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",  "t",  "n",  "v",  "f",  "r",  "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};

// Next code point of UTF-8 text; an invalid byte stands for itself.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len <= 1 || i + len > s.size()) {
    ++i;
    return b;
  }
  char32_t c = b & (0x7f >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xc0) != 0x80) {
      ++i;
      return b;
    }
    c = (c << 6) | (cb & 0x3f);
  }
  i += len;
  return c;
}

}  // namespace

std::string_view primitiveErrorName(PrimitiveError e) noexcept {
  return kPrimitiveNames[static_cast<std::size_t>(e)];
}

namespace {

template <class Next>
std::string quoted(std::string_view text, Next next) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  // After a numeric escape a following digit needs "\&"; after "\SO" an "H" does.
  enum { None, Numeric, SO } pending = None;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next(text, i);
    if ((pending == Numeric && c >= '0' && c <= '9') || (pending == SO && c == 'H')) out += "\\&";
    pending = None;
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += '\\';
      out += kControlNames[c];
      if (c == 0x0e) pending = SO;
    } else if (c == 0x7f) {
      out += "\\DEL";
    } else {
      out += '\\';
      out += std::to_string(static_cast<std::uint32_t>(c));
      pending = Numeric;
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string quotedStringLiteral(std::string_view text) { return quoted(text, nextCodePoint); }

std::string quotedByteStringLiteral(std::string_view bytes) {
  return quoted(bytes, [](std::string_view s, std::size_t& i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i++])); });
}

CryptoError CryptoError::CryptoHeaderError(std::string message) {
  CryptoError e(Kind::CryptoHeaderError);
  e.header_ = std::move(message);
  e.text_ = "CryptoHeaderError " + quotedStringLiteral(e.header_);
  return e;
}

CryptoError::CryptoError(Kind k, PrimitiveError p) : kind_(k), primitive_(p) {
  text_ = std::string(kKindNames[static_cast<std::size_t>(k)]) + " " + std::string(primitiveErrorName(p));
}

CryptoError::CryptoError(Kind k, std::uint32_t n) : kind_(k), count_(n) {
  text_ = std::string(kKindNames[static_cast<std::size_t>(k)]) + " " + std::to_string(n);
}

bool CryptoError::hasField() const noexcept {
  switch (kind_) {
    case Kind::AESCipherError:
    case Kind::CryptoPoly1305Error:
    case Kind::CryptoHeaderError:
    case Kind::CERatchetTooManySkipped:
    case Kind::CERatchetEarlierMessage:
      return true;
    default:
      return false;
  }
}

const char* CryptoError::what() const noexcept {
  return hasField() ? text_.c_str() : kKindNames[static_cast<std::size_t>(kind_)];
}

std::string CryptoError::showsPrec(int prec, std::string_view tail) const {
  std::string out;
  bool paren = prec >= 11 && hasField();
  if (paren) out += '(';
  out += what();
  if (paren) out += ')';
  out += tail;
  return out;
}

}  // namespace Quillnet::Messaging::Crypto
