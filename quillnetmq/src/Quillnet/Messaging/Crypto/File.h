// Encrypted local files: a path with an optional key and nonce.
//
// An encrypted file is the streaming secret-box ciphertext of its content
// (keystream from byte 32 on, the first 32 bytes keying Poly1305) followed by
// the 16-byte Poly1305 tag over the ciphertext: no header, no length, no
// padding. A file without key and nonce is its content as it is, and every
// operation here works on both kinds. The bridge's encrypted file store uses
// the same layout through fileStreamInit and fileTagMatches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Quillnet/Messaging/Crypto/Box.h"
#include "Quillnet/Messaging/Crypto/Error.h"
#include "Quillnet/Messaging/Crypto/Lazy.h"
#include "Quillnet/Messaging/Crypto/Random.h"
#include "Quillnet/Messaging/Parsers.h"
#include "kit/expected.h"
#include "kit/json/value.h"

namespace Quillnet::Messaging::Crypto::File {

using Lazy::Chunks;
using Lazy::SbStreamState;

inline constexpr std::size_t authTagSize = 16;

// The key and nonce of one encrypted file (constructor CFArgs).
struct CryptoFileArgs {
  SbKey fileKey;
  CbNonce fileNonce;

  friend bool operator==(const CryptoFileArgs&, const CryptoFileArgs&) = default;
};

struct CryptoFile {
  std::string filePath;
  std::optional<CryptoFileArgs> cryptoArgs;  // absent: stored in the clear

  friend bool operator==(const CryptoFile&, const CryptoFile&) = default;
};

// "CFArgs {fileKey = SecretBoxKey {...}, fileNonce = CryptoBoxNonce {...}}",
// in parentheses from precedence 11; the key is never shown.
std::string showCryptoFileArgs(const CryptoFileArgs& args, int prec = 0);
// "CryptoFile {filePath = \"a\", cryptoArgs = Nothing}" or "... = Just (CFArgs {...})}".
std::string showCryptoFile(const CryptoFile& file, int prec = 0);

// JSON: {"filePath": ..., "cryptoArgs": {"fileKey": ..., "fileNonce": ...}};
// "cryptoArgs" is left out for a plain file, and null reads as absent.
kit::json::Value cryptoFileArgsToJSON(const CryptoFileArgs& args);
Parsers::Decoded<CryptoFileArgs> cryptoFileArgsFromJSON(const kit::json::Value& v);
kit::json::Value cryptoFileToJSON(const CryptoFile& file);
Parsers::Decoded<CryptoFile> cryptoFileFromJSON(const kit::json::Value& v);

// The error of encrypted file operations; thrown, its what() is its debug text.
class FTCryptoError : public std::exception {
 public:
  enum class Kind : std::uint8_t {
    FTCECryptoError,
    FTCEInvalidHeader,
    FTCEInvalidFileSize,
    FTCEInvalidAuthTag,
    FTCEFileIOError,
  };

  static FTCryptoError FTCECryptoError(CryptoError e);
  static FTCryptoError FTCEInvalidHeader(std::string reason);
  static FTCryptoError FTCEInvalidFileSize();
  static FTCryptoError FTCEInvalidAuthTag();
  static FTCryptoError FTCEFileIOError(std::string reason);

  Kind kind() const noexcept { return kind_; }
  // The CryptoError of FTCECryptoError.
  const std::optional<CryptoError>& cryptoError() const noexcept { return crypto_; }
  // The text of FTCEInvalidHeader and FTCEFileIOError.
  const std::string& reason() const noexcept { return reason_; }

  // Debug text at precedence `prec`; a case with a field is in parentheses from 11 on.
  std::string showsPrec(int prec) const;
  std::string show() const { return showsPrec(0); }
  const char* what() const noexcept override { return text_.c_str(); }

  friend bool operator==(const FTCryptoError& a, const FTCryptoError& b) noexcept {
    return a.kind_ == b.kind_ && a.crypto_ == b.crypto_ && a.reason_ == b.reason_;
  }

 private:
  FTCryptoError(Kind kind, std::optional<CryptoError> crypto, std::string reason);

  Kind kind_;
  std::optional<CryptoError> crypto_;
  std::string reason_;
  std::string text_;
};

// --- the format, shared with the bridge's store files ---

// The stream state a file with these arguments starts with.
kit::Expected<SbStreamState, CryptoError> fileStreamInit(const CryptoFileArgs& args);
// Whether `stored` is the tag of `state`, compared in constant time; a
// length other than 16 never matches.
bool fileTagMatches(const SbStreamState& state, std::string_view stored) noexcept;

// A new key, then a new nonce, drawn from the cell in one step.
CryptoFileArgs randomArgs(RandomCell& cell);

// --- streaming through a handle ---

enum class IOMode : std::uint8_t { ReadMode, WriteMode, AppendMode, ReadWriteMode };

// An open file and, for an encrypted file, its stream state. Exists only
// inside the action given to withFile; one thread at a time.
class CryptoFileHandle {
 public:
  CryptoFileHandle(int fd, std::optional<SbStreamState> state) noexcept : fd_(fd), state_(std::move(state)) {}
  CryptoFileHandle(const CryptoFileHandle&) = delete;
  CryptoFileHandle& operator=(const CryptoFileHandle&) = delete;
  ~CryptoFileHandle();

  int fd() const noexcept { return fd_; }
  std::optional<SbStreamState>& state() noexcept { return state_; }

 private:
  int fd_;
  std::optional<SbStreamState> state_;
};

namespace detail {
// Opens the file of a handle; std::system_error on failure.
int openFile(const std::string& path, IOMode mode);
}  // namespace detail

// Runs `action(CryptoFileHandle&)`, which returns kit::Expected<T, FTCryptoError>,
// over the opened file, and closes it when the action returns or throws.
// With arguments the stream is initialised first; its failure is returned
// before the file is opened. I/O failures throw std::system_error.
template <class Action>
auto withFile(const CryptoFile& file, IOMode mode, Action&& action)
    -> decltype(action(std::declval<CryptoFileHandle&>())) {
  std::optional<SbStreamState> state;
  if (file.cryptoArgs) {
    auto init = fileStreamInit(*file.cryptoArgs);
    if (!init) return FTCryptoError::FTCECryptoError(init.error());
    state.emplace(std::move(*init));
  }
  CryptoFileHandle handle(detail::openFile(file.filePath, mode), std::move(state));
  return action(handle);
}

// Up to n bytes of content (fewer only at the end of the file).
std::string hGet(CryptoFileHandle& h, std::size_t n);
// Writes the chunks' content.
void hPut(CryptoFileHandle& h, const Chunks& data);
// Writes the tag of everything put so far; nothing for a plain file.
void hPutTag(CryptoFileHandle& h);
// Reads the tag and checks it against everything read so far:
// FTCEInvalidAuthTag on a mismatch or when fewer than 16 bytes are left.
kit::Expected<void, FTCryptoError> hGetTag(CryptoFileHandle& h);

// --- whole files ---

// Creates or truncates the file and writes the content (and the tag).
kit::Expected<void, FTCryptoError> writeFile(const CryptoFile& file, const Chunks& content);
// The content; FTCEInvalidFileSize below 16 bytes, FTCEInvalidAuthTag on a
// mismatch (then no content is returned).
kit::Expected<Chunks, FTCryptoError> readFile(const CryptoFile& file);
// The content length: the file size, less 16 with arguments (not clamped).
std::int64_t getFileContentsSize(const CryptoFile& file);

}  // namespace Quillnet::Messaging::Crypto::File
