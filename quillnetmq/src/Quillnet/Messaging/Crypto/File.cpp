#include "Quillnet/Messaging/Crypto/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Quillnet/Messaging/Encoding/String.h"

namespace Quillnet::Messaging::Crypto::File {
namespace {

// Pieces read and written at a time.
constexpr std::size_t kIoChunk = 64 * 1024;

std::uint8_t* bytes(std::string& s) noexcept { return reinterpret_cast<std::uint8_t*>(s.data()); }
const std::uint8_t* bytes(std::string_view s) noexcept { return reinterpret_cast<const std::uint8_t*>(s.data()); }

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Reads up to n bytes, fewer only at the end of the file.
std::size_t readUpTo(int fd, char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, out + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      throwErrno("read");
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t w = ::write(fd, data.data(), data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      throwErrno("write");
    }
    data.remove_prefix(static_cast<std::size_t>(w));
  }
}

// Encrypts (or copies, without a state) the chunks and writes them, one
// chunk through `buf` at a time.
void putChunks(int fd, std::optional<SbStreamState>& state, const Chunks& data, std::string& buf) {
  for (const std::string& chunk : data) {
    if (!state) {
      writeAll(fd, chunk);
      continue;
    }
    buf.resize(chunk.size());
    state->encrypt(bytes(chunk), bytes(buf), chunk.size());
    writeAll(fd, buf);
  }
}

void putTag(int fd, const SbStreamState& state) { writeAll(fd, asBytes(state.auth())); }

}  // namespace

std::string showCryptoFileArgs(const CryptoFileArgs& args, int prec) {
  std::string s = "CFArgs {fileKey = " + showSbKey(args.fileKey) + ", fileNonce = " + showCbNonce(args.fileNonce) + "}";
  return prec >= 11 ? "(" + s + ")" : s;
}

std::string showCryptoFile(const CryptoFile& file, int prec) {
  std::string s = "CryptoFile {filePath = " + quotedStringLiteral(file.filePath) + ", cryptoArgs = " +
                  (file.cryptoArgs ? "Just " + showCryptoFileArgs(*file.cryptoArgs, 11) : std::string("Nothing")) +
                  "}";
  return prec >= 11 ? "(" + s + ")" : s;
}

namespace {

using Parsers::DecodeError;

// JSON reader failures: "Error in <path>: <message>".
DecodeError jsonError(std::string_view path, std::string_view message) {
  return DecodeError("Error in " + std::string(path) + ": " + std::string(message));
}

DecodeError notAnObject(std::string_view path, std::string_view record, const kit::json::Value& v) {
  return jsonError(path, "parsing " + std::string(record) + " failed, expected Object, but encountered " +
                             std::string(Encoding::String::jsonKindName(v)));
}

DecodeError missingKey(std::string_view path, std::string_view record, std::string_view key) {
  return jsonError(path, "parsing " + std::string(record) + " failed, key \"" + std::string(key) + "\" not found");
}

constexpr std::string_view kArgsRecord = "Quillnet.Messaging.Crypto.File.CryptoFileArgs(CFArgs)";
constexpr std::string_view kFileRecord = "Quillnet.Messaging.Crypto.File.CryptoFile(CryptoFile)";

Parsers::Decoded<CryptoFileArgs> argsFromJSON(std::string_view path, const kit::json::Value& v) {
  if (!v.is_object()) return notAnObject(path, kArgsRecord, v);
  const kit::json::Value* key = kit::json::find(v.as_object(), "fileKey");
  if (!key) return missingKey(path, kArgsRecord, "fileKey");
  const kit::json::Value* nonce = kit::json::find(v.as_object(), "fileNonce");
  if (!nonce) return missingKey(path, kArgsRecord, "fileNonce");
  auto k = sbKeyFromJSON(*key);
  if (!k) return jsonError(std::string(path) + ".fileKey", k.error().text);
  auto n = cbNonceFromJSON(*nonce);
  if (!n) return jsonError(std::string(path) + ".fileNonce", n.error().text);
  return CryptoFileArgs{std::move(*k), *n};
}

}  // namespace

kit::json::Value cryptoFileArgsToJSON(const CryptoFileArgs& args) {
  return kit::json::Object{{"fileKey", sbKeyToJSON(args.fileKey)}, {"fileNonce", cbNonceToJSON(args.fileNonce)}};
}

Parsers::Decoded<CryptoFileArgs> cryptoFileArgsFromJSON(const kit::json::Value& v) { return argsFromJSON("$", v); }

kit::json::Value cryptoFileToJSON(const CryptoFile& file) {
  kit::json::Object o{{"filePath", file.filePath}};
  if (file.cryptoArgs) o.push_back({"cryptoArgs", cryptoFileArgsToJSON(*file.cryptoArgs)});
  return o;
}

Parsers::Decoded<CryptoFile> cryptoFileFromJSON(const kit::json::Value& v) {
  if (!v.is_object()) return notAnObject("$", kFileRecord, v);
  const kit::json::Value* path = kit::json::find(v.as_object(), "filePath");
  if (!path) return missingKey("$", kFileRecord, "filePath");
  if (!path->is_string()) {
    return jsonError("$.filePath", "parsing Text failed, expected String, but encountered " +
                                       std::string(Encoding::String::jsonKindName(*path)));
  }
  CryptoFile file{path->as_string(), std::nullopt};
  const kit::json::Value* args = kit::json::find(v.as_object(), "cryptoArgs");
  if (args && !args->is_null()) {
    auto a = argsFromJSON("$.cryptoArgs", *args);
    if (!a) return std::move(a).error();
    file.cryptoArgs.emplace(std::move(*a));
  }
  return file;
}

FTCryptoError::FTCryptoError(Kind kind, std::optional<CryptoError> crypto, std::string reason)
    : kind_(kind), crypto_(std::move(crypto)), reason_(std::move(reason)) {
  text_ = showsPrec(0);
}

FTCryptoError FTCryptoError::FTCECryptoError(CryptoError e) { return {Kind::FTCECryptoError, std::move(e), {}}; }
FTCryptoError FTCryptoError::FTCEInvalidHeader(std::string reason) {
  return {Kind::FTCEInvalidHeader, std::nullopt, std::move(reason)};
}
FTCryptoError FTCryptoError::FTCEInvalidFileSize() { return {Kind::FTCEInvalidFileSize, std::nullopt, {}}; }
FTCryptoError FTCryptoError::FTCEInvalidAuthTag() { return {Kind::FTCEInvalidAuthTag, std::nullopt, {}}; }
FTCryptoError FTCryptoError::FTCEFileIOError(std::string reason) {
  return {Kind::FTCEFileIOError, std::nullopt, std::move(reason)};
}

std::string FTCryptoError::showsPrec(int prec) const {
  std::string s;
  switch (kind_) {
    case Kind::FTCECryptoError: s = "FTCECryptoError " + crypto_->showsPrec(11); break;
    case Kind::FTCEInvalidHeader: s = "FTCEInvalidHeader " + quotedStringLiteral(reason_); break;
    case Kind::FTCEInvalidFileSize: return "FTCEInvalidFileSize";
    case Kind::FTCEInvalidAuthTag: return "FTCEInvalidAuthTag";
    case Kind::FTCEFileIOError: s = "FTCEFileIOError " + quotedStringLiteral(reason_); break;
  }
  return prec >= 11 ? "(" + s + ")" : s;
}

kit::Expected<SbStreamState, CryptoError> fileStreamInit(const CryptoFileArgs& args) {
  return Lazy::sbInit(args.fileKey, args.fileNonce);
}

bool fileTagMatches(const SbStreamState& state, std::string_view stored) noexcept {
  return constantTimeEqual(stored, asBytes(state.auth()));
}

CryptoFileArgs randomArgs(RandomCell& cell) {
  return cell.modify([](const ChaChaDRG& g) {
    WipedBytes<SbKey::kSize> key;
    CbNonce nonce;
    const ChaChaDRG afterKey = g.generate(std::span<std::uint8_t>(key.data(), key.size()));
    ChaChaDRG afterNonce = afterKey.generate(nonce.unCbNonce);
    CryptoFileArgs args{unsafeSbKey(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())), nonce};
    return std::pair<CryptoFileArgs, ChaChaDRG>{std::move(args), std::move(afterNonce)};
  });
}

CryptoFileHandle::~CryptoFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int detail::openFile(const std::string& path, IOMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case IOMode::ReadMode: flags |= O_RDONLY; break;
    case IOMode::WriteMode: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case IOMode::AppendMode: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case IOMode::ReadWriteMode: flags |= O_RDWR | O_CREAT; break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  return fd;
}

std::string hGet(CryptoFileHandle& h, std::size_t n) {
  std::string out(n, '\0');
  out.resize(readUpTo(h.fd(), out.data(), n));
  if (h.state()) h.state()->decrypt(bytes(out), bytes(out), out.size());
  return out;
}

void hPut(CryptoFileHandle& h, const Chunks& data) {
  std::string buf;
  putChunks(h.fd(), h.state(), data, buf);
}

void hPutTag(CryptoFileHandle& h) {
  if (h.state()) putTag(h.fd(), *h.state());
}

kit::Expected<void, FTCryptoError> hGetTag(CryptoFileHandle& h) {
  if (!h.state()) return {};
  std::string stored(authTagSize, '\0');
  stored.resize(readUpTo(h.fd(), stored.data(), authTagSize));
  if (!fileTagMatches(*h.state(), stored)) return FTCryptoError::FTCEInvalidAuthTag();
  return {};
}

kit::Expected<void, FTCryptoError> writeFile(const CryptoFile& file, const Chunks& content) {
  std::optional<SbStreamState> state;
  if (file.cryptoArgs) {
    auto init = fileStreamInit(*file.cryptoArgs);
    if (!init) return FTCryptoError::FTCECryptoError(init.error());
    state.emplace(std::move(*init));
  }
  CryptoFileHandle h(detail::openFile(file.filePath, IOMode::WriteMode), std::move(state));
  hPut(h, content);
  hPutTag(h);
  return {};
}

kit::Expected<Chunks, FTCryptoError> readFile(const CryptoFile& file) {
  CryptoFileHandle h(detail::openFile(file.filePath, IOMode::ReadMode), std::nullopt);
  Chunks content;
  std::uint64_t total = 0;
  for (;;) {
    std::string chunk(kIoChunk, '\0');
    chunk.resize(readUpTo(h.fd(), chunk.data(), chunk.size()));
    if (chunk.empty()) break;
    total += chunk.size();
    content.push_back(std::move(chunk));
  }
  if (!file.cryptoArgs) return content;
  if (total < authTagSize) return FTCryptoError::FTCEInvalidFileSize();

  // The last 16 bytes are the stored tag; the rest is ciphertext.
  std::string stored;
  std::uint64_t tagLeft = authTagSize;
  while (tagLeft > 0) {
    std::string& last = content.back();
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(tagLeft, last.size()));
    stored.insert(0, last, last.size() - take, take);
    last.resize(last.size() - take);
    if (last.empty()) content.pop_back();
    tagLeft -= take;
  }
  auto init = fileStreamInit(*file.cryptoArgs);
  if (!init) return FTCryptoError::FTCECryptoError(init.error());
  SbStreamState& state = *init;
  for (std::string& chunk : content) state.decrypt(bytes(chunk), bytes(chunk), chunk.size());
  if (!fileTagMatches(state, stored)) return FTCryptoError::FTCEInvalidAuthTag();
  return content;
}

std::int64_t getFileContentsSize(const CryptoFile& file) {
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file.filePath));
  return file.cryptoArgs ? size - static_cast<std::int64_t>(authTagSize) : size;
}

}  // namespace Quillnet::Messaging::Crypto::File
