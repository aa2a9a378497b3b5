// CryptoError: the one error value of the cryptographic primitives.
//
// Every primitive that can fail for a cryptographic reason returns its value
// or a CryptoError (kit::Expected<T, CryptoError>). A CryptoError can also be
// thrown: it is an exception type of its own whose what() is its debug text
// at precedence 0.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace Quillnet::Messaging::Crypto {

// The failures the underlying primitives report (key size, IV size, MAC key
// and the like). Stored unchanged inside AESCipherError and
// CryptoPoly1305Error and used only for their text.
enum class PrimitiveError : std::uint8_t {
  KeySizeInvalid,
  IvSizeInvalid,
  SeedSizeInvalid,
  AEADModeNotSupported,
  SecretKeySizeInvalid,
  SecretKeyStructureInvalid,
  PublicKeySizeInvalid,
  SharedSecretSizeInvalid,
  EcScalarOutOfBounds,
  PointSizeInvalid,
  PointFormatInvalid,
  PointFormatUnsupported,
  PointCoordinatesInvalid,
  ScalarMultiplicationInvalid,
  MacKeyInvalid,
  SaltTooSmall,
  OutputLengthTooSmall,
  OutputLengthTooBig,
};

// The name of a primitive failure, e.g. "CryptoError_KeySizeInvalid".
std::string_view primitiveErrorName(PrimitiveError e) noexcept;

class CryptoError : public std::exception {
 public:
  // The cases, in the order of the debug text's cases.
  enum class Kind : std::uint8_t {
    AESCipherError,
    CryptoIVError,
    AESDecryptError,
    CBDecryptError,
    CryptoPoly1305Error,
    CryptoLargeMsgError,
    CryptoInvalidMsgError,
    CryptoHeaderError,
    CERatchetState,
    CERatchetKEMState,
    CERatchetHeader,
    CERatchetTooManySkipped,
    CERatchetEarlierMessage,
    CERatchetDuplicateMessage,
  };

  // Constructors, one per case, each taking its field.
  static CryptoError AESCipherError(PrimitiveError e) { return CryptoError(Kind::AESCipherError, e); }
  static CryptoError CryptoIVError() { return CryptoError(Kind::CryptoIVError); }
  static CryptoError AESDecryptError() { return CryptoError(Kind::AESDecryptError); }
  static CryptoError CBDecryptError() { return CryptoError(Kind::CBDecryptError); }
  static CryptoError CryptoPoly1305Error(PrimitiveError e) { return CryptoError(Kind::CryptoPoly1305Error, e); }
  static CryptoError CryptoLargeMsgError() { return CryptoError(Kind::CryptoLargeMsgError); }
  static CryptoError CryptoInvalidMsgError() { return CryptoError(Kind::CryptoInvalidMsgError); }
  static CryptoError CryptoHeaderError(std::string message);
  static CryptoError CERatchetState() { return CryptoError(Kind::CERatchetState); }
  static CryptoError CERatchetKEMState() { return CryptoError(Kind::CERatchetKEMState); }
  static CryptoError CERatchetHeader() { return CryptoError(Kind::CERatchetHeader); }
  static CryptoError CERatchetTooManySkipped(std::uint32_t n) { return CryptoError(Kind::CERatchetTooManySkipped, n); }
  static CryptoError CERatchetEarlierMessage(std::uint32_t n) { return CryptoError(Kind::CERatchetEarlierMessage, n); }
  static CryptoError CERatchetDuplicateMessage() { return CryptoError(Kind::CERatchetDuplicateMessage); }

  Kind kind() const noexcept { return kind_; }
  // Fields; each is meaningful only for the cases that carry it.
  PrimitiveError primitiveError() const noexcept { return primitive_; }  // AESCipherError, CryptoPoly1305Error
  const std::string& headerMessage() const noexcept { return header_; }   // CryptoHeaderError
  std::uint32_t count() const noexcept { return count_; }                 // CERatchetTooManySkipped, CERatchetEarlierMessage

  bool hasField() const noexcept;

  // Debug text at precedence `prec`, followed by `tail`. A case with a field
  // is wrapped in parentheses from precedence 11 on.
  std::string showsPrec(int prec, std::string_view tail = {}) const;
  // Debug text at precedence 0; also the message when thrown.
  std::string show() const { return showsPrec(0); }
  const char* what() const noexcept override;

  friend bool operator==(const CryptoError& a, const CryptoError& b) noexcept {
    return a.kind_ == b.kind_ && a.primitive_ == b.primitive_ && a.header_ == b.header_ && a.count_ == b.count_;
  }

 private:
  explicit CryptoError(Kind k) noexcept : kind_(k) {}
  CryptoError(Kind k, PrimitiveError e);
  CryptoError(Kind k, std::uint32_t n);

  Kind kind_;
  PrimitiveError primitive_ = PrimitiveError::KeySizeInvalid;
  std::uint32_t count_ = 0;
  std::string header_;
  std::string text_;  // precomputed what() of a case with a field
};

// A character string as a quoted string literal: printable ASCII as is,
// backslash and double quote escaped, other characters as named or decimal
// escapes ("\n", "\DEL", "\1234"), reading the input as UTF-8.
std::string quotedStringLiteral(std::string_view text);
// The same for a byte string, each byte one character.
std::string quotedByteStringLiteral(std::string_view bytes);

}  // namespace Quillnet::Messaging::Crypto
