#include "fs/encrypted_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace wispline::fs {

namespace File = Quillnet::Messaging::Crypto::File;
namespace Lazy = Quillnet::Messaging::Crypto::Lazy;

namespace crypto {
namespace {

class FileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "encrypted_file"; }
  std::string message(int e) const override {
    switch (static_cast<FileErrc>(e)) {
      case FileErrc::invalid_auth_tag: return "Invalid poly1305 auth tag";
      case FileErrc::not_readable: return "Trying to read non-readable file";
      case FileErrc::not_writable: return "Trying to write non-writable file";
    }
    return "unknown encrypted file error";
  }
  // invalid_auth_tag is invalid data; the others have no closer kind.
  std::error_condition default_error_condition(int e) const noexcept override {
    if (static_cast<FileErrc>(e) == FileErrc::invalid_auth_tag) return std::errc::illegal_byte_sequence;
    return {e, *this};
  }
};

}  // namespace

const std::error_category& file_category() noexcept {
  static const FileCategory category;
  return category;
}

std::error_code make_error_code(FileErrc e) noexcept { return {static_cast<int>(e), file_category()}; }

}  // namespace crypto

namespace {

using crypto::FileErrc;

// Spare room the work buffer keeps for a chunk.
constexpr std::size_t kMinChunkRoom = 65536;
constexpr std::size_t kTagSize = File::authTagSize;

std::error_code last_error() { return {errno, std::generic_category()}; }

IoResult<void> write_all(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (w == 0) return std::make_error_code(std::errc::io_error);  // the file took nothing
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return {};
}

IoResult<int> open_fd(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  return fd;
}

template <std::size_t N>
std::string url_base64(const std::array<std::uint8_t, N>& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(N, sodium_base64_VARIANT_URLSAFE), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), N, sodium_base64_VARIANT_URLSAFE);
  out.pop_back();  // the terminating zero
  return out;
}

template <std::size_t N>
void from_url_base64(std::string_view text, std::array<std::uint8_t, N>& out, const char* what) {
  out.fill(0);
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), N, text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE) != 0) {
    throw std::logic_error(std::string("broken file ") + what + " text");
  }
}

}  // namespace

// --- arguments ---

FileCryptoArgs random_file_crypto_args() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  FileCryptoArgs args;
  randombytes_buf(args.key.data(), args.key.size());
  randombytes_buf(args.nonce.data(), args.nonce.size());
  return args;
}

std::string key_text(const FileCryptoArgs& args) { return url_base64(args.key); }
std::string nonce_text(const FileCryptoArgs& args) { return url_base64(args.nonce); }

FileCryptoArgs file_crypto_args_from_text(std::string_view key, std::string_view nonce) {
  FileCryptoArgs args;
  from_url_base64(key, args.key, "key");
  from_url_base64(nonce, args.nonce, "nonce");
  return args;
}

File::CryptoFileArgs to_core_args(const FileCryptoArgs& args) {
  using namespace Quillnet::Messaging::Crypto;
  return {unsafeSbKey(std::string_view(reinterpret_cast<const char*>(args.key.data()), args.key.size())),
          cbNonce(std::string_view(reinterpret_cast<const char*>(args.nonce.data()), args.nonce.size()))};
}

FileCryptoArgs from_core_args(const File::CryptoFileArgs& args) {
  FileCryptoArgs out;
  std::copy_n(args.fileKey.data(), out.key.size(), out.key.begin());
  out.nonce = args.fileNonce.unCbNonce;
  return out;
}

// --- state ---

EncryptedFileState::EncryptedFileState(FileCryptoArgs args, Lazy::SbStreamState cipher)
    : args_(std::move(args)), cipher_(std::move(cipher)) {}

EncryptedFileState EncryptedFileState::from_args(FileCryptoArgs args) {
  // A 32-byte key never makes the initialisation fail.
  auto cipher = File::fileStreamInit(to_core_args(args));
  if (!cipher) throw std::logic_error(cipher.error().show());
  return EncryptedFileState(std::move(args), std::move(*cipher));
}

IoResult<EncryptedFileState> EncryptedFileState::from_size_and_args(std::uint64_t size, FileCryptoArgs args) {
  if (size < kTagSize) return crypto::make_error_code(FileErrc::invalid_auth_tag);
  EncryptedFileState st = from_args(std::move(args));
  if (size == kTagSize) {
    st.switch_to_auth_mode();
  } else {
    st.remaining_ = size - kTagSize;
    st.phase_ = Phase::ReadData;
  }
  return st;
}

void EncryptedFileState::reserve_spare(std::size_t spare) {
  if (buf_.capacity() - buf_.size() < spare) buf_.reserve(buf_.size() + spare);
}

std::span<const std::uint8_t> EncryptedFileState::encrypt_chunk(std::span<const std::uint8_t> bytes) {
  reserve_spare(std::max(bytes.size(), kMinChunkRoom));
  buf_.resize(bytes.size());
  cipher_.encrypt(bytes.data(), buf_.data(), bytes.size());
  remaining_ += bytes.size();
  return buf_;
}

std::span<std::uint8_t> EncryptedFileState::prep_read_buf(std::size_t room) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, room));
  std::size_t x = kMinChunkRoom;
  if (phase_ == Phase::ReadData) x = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kMinChunkRoom));
  if (phase_ == Phase::ReadTag) x = kTagSize;
  reserve_spare(std::max(n, x));
  buf_.resize(n);
  return buf_;
}

void EncryptedFileState::decrypt_read_buf(std::size_t m, std::uint8_t* out) {
  if (m > remaining_ || m > buf_.size()) throw std::logic_error("decrypt_read_buf: more bytes than were asked for");
  remaining_ -= m;
  cipher_.decrypt(buf_.data(), out, m);
}

void EncryptedFileState::switch_to_auth_mode() {
  phase_ = Phase::ReadTag;
  buf_.resize(kTagSize);
  remaining_ = kTagSize;
}

std::span<std::uint8_t> EncryptedFileState::auth_tag_buf() {
  if (phase_ != Phase::ReadTag || buf_.size() != kTagSize || remaining_ > kTagSize) {
    throw std::logic_error("auth_tag_buf: not reading a tag");
  }
  return std::span<std::uint8_t>(buf_).last(static_cast<std::size_t>(remaining_));
}

std::span<const std::uint8_t> EncryptedFileState::encrypted_buf() const {
  if (remaining_ > buf_.size()) throw std::logic_error("encrypted_buf: more pending than buffered");
  return std::span<const std::uint8_t>(buf_).last(static_cast<std::size_t>(remaining_));
}

void EncryptedFileState::consume_encrypted_bytes(std::size_t m) {
  if (m > remaining_) throw std::logic_error("consume_encrypted_bytes: more than pending");
  remaining_ -= m;
}

bool EncryptedFileState::finish_tag() {
  const bool match = File::fileTagMatches(
      cipher_, std::string_view(reinterpret_cast<const char*>(buf_.data()), buf_.size()));
  buf_.clear();
  remaining_ = 0;
  return match;
}

void EncryptedFileState::restart_write() {
  auto cipher = File::fileStreamInit(to_core_args(args_));
  if (!cipher) throw std::logic_error(cipher.error().show());
  cipher_ = std::move(*cipher);
  remaining_ = 0;
  phase_ = Phase::Write;
}

std::error_code EncryptedFileState::assert_readable() const {
  return phase_ == Phase::Write ? crypto::make_error_code(FileErrc::not_readable) : std::error_code{};
}

std::error_code EncryptedFileState::assert_writable() const {
  return phase_ != Phase::Write ? crypto::make_error_code(FileErrc::not_writable) : std::error_code{};
}

// --- blocking file ---

namespace blocking {

EncryptedFile::EncryptedFile(int fd, EncryptedFileState state)
    : fd_(fd), state_(std::make_unique<EncryptedFileState>(std::move(state))) {}

EncryptedFile::EncryptedFile(EncryptedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::move(other.state_)) {}

EncryptedFile& EncryptedFile::operator=(EncryptedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::move(other.state_);
  }
  return *this;
}

EncryptedFile::~EncryptedFile() {
  if (fd_ >= 0) ::close(fd_);
}

IoResult<EncryptedFile> EncryptedFile::open(const std::filesystem::path& path, const FileCryptoArgs& args) {
  auto fd = open_fd(path, O_RDWR);
  if (!fd) return fd.error();
  EncryptedFile file(*fd, EncryptedFileState::from_args(args));  // closes the file on the error paths
  const off_t size = ::lseek(*fd, 0, SEEK_END);
  if (size < 0 || ::lseek(*fd, 0, SEEK_SET) < 0) return last_error();
  auto state = EncryptedFileState::from_size_and_args(static_cast<std::uint64_t>(size), args);
  if (!state) return state.error();
  *file.state_ = std::move(*state);
  return file;
}

IoResult<EncryptedFile> EncryptedFile::create_with_args(const std::filesystem::path& path,
                                                        const FileCryptoArgs& args) {
  auto fd = open_fd(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return fd.error();
  return EncryptedFile(*fd, EncryptedFileState::from_args(args));
}

IoResult<std::size_t> EncryptedFile::read(std::span<std::uint8_t> out) {
  EncryptedFileState& st = *state_;
  if (auto e = st.assert_readable()) return e;
  if (st.phase() == EncryptedFileState::Phase::ReadTag) {
    if (st.remaining() == 0) return std::size_t{0};
    while (st.remaining() > 0) {
      const std::span<std::uint8_t> rest = st.auth_tag_buf();
      const ssize_t r = ::read(fd_, rest.data(), rest.size());
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return crypto::make_error_code(FileErrc::invalid_auth_tag);
      st.consume_encrypted_bytes(static_cast<std::size_t>(r));
    }
    if (!st.finish_tag()) return crypto::make_error_code(FileErrc::invalid_auth_tag);
    return std::size_t{0};
  }
  const std::span<std::uint8_t> region = st.prep_read_buf(out.size());
  if (region.empty()) return std::size_t{0};
  ssize_t r;
  do {
    r = ::read(fd_, region.data(), region.size());
  } while (r < 0 && errno == EINTR);
  if (r < 0) return last_error();
  // The file ended early (it shrank after it was opened): report the end there.
  if (r == 0) return std::size_t{0};
  const auto m = static_cast<std::size_t>(r);
  st.decrypt_read_buf(m, out.data());
  if (st.remaining() == 0) st.switch_to_auth_mode();
  return m;
}

IoResult<std::size_t> EncryptedFile::write(std::span<const std::uint8_t> bytes) {
  EncryptedFileState& st = *state_;
  if (auto e = st.assert_writable()) return e;
  const std::span<const std::uint8_t> ct = st.encrypt_chunk(bytes);
  auto w = write_all(fd_, ct.data(), ct.size());
  st.consume_encrypted_bytes(ct.size());
  if (!w) return w.error();
  return bytes.size();
}

IoResult<void> EncryptedFile::put_auth_tag(EncryptedFile file) {
  if (auto e = file.state_->assert_writable()) return e;
  const auto tag = file.state_->tag();
  if (auto w = write_all(file.fd_, tag.data(), tag.size()); !w) return w.error();
  if (::close(std::exchange(file.fd_, -1)) != 0 && errno != EINTR) return last_error();
  return {};
}

IoResult<void> EncryptedFile::rewrite() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) return last_error();
  int r;
  do {
    r = ::ftruncate(fd_, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return last_error();
  state_->restart_write();
  return {};
}

}  // namespace blocking

// --- async file ---

namespace net = boost::asio;

EncryptedFile::EncryptedFile(kit::async::Runtime& rt, blocking::EncryptedFile file)
    : rt_(&rt), file_(std::make_shared<blocking::EncryptedFile>(std::move(file))) {}

// Jobs are named before they are awaited: g++ 12 mishandles lambdas built
// inside a co_await expression.
net::awaitable<IoResult<EncryptedFile>> EncryptedFile::open(kit::async::Runtime& rt, std::filesystem::path path,
                                                            FileCryptoArgs args) {
  auto job = [path, args] { return blocking::EncryptedFile::open(path, args); };
  IoResult<blocking::EncryptedFile> file = co_await rt.spawn_blocking(std::move(job));
  if (!file) co_return file.error();
  co_return EncryptedFile(rt, std::move(*file));
}

net::awaitable<IoResult<EncryptedFile>> EncryptedFile::create(kit::async::Runtime& rt, std::filesystem::path path) {
  const FileCryptoArgs args = random_file_crypto_args();
  IoResult<EncryptedFile> file = co_await create_with_args(rt, path, args);
  co_return file;
}

net::awaitable<IoResult<EncryptedFile>> EncryptedFile::create_with_args(kit::async::Runtime& rt,
                                                                        std::filesystem::path path,
                                                                        FileCryptoArgs args) {
  auto job = [path, args] { return blocking::EncryptedFile::create_with_args(path, args); };
  IoResult<blocking::EncryptedFile> file = co_await rt.spawn_blocking(std::move(job));
  if (!file) co_return file.error();
  co_return EncryptedFile(rt, std::move(*file));
}

net::awaitable<IoResult<std::size_t>> EncryptedFile::read(std::span<std::uint8_t> out) {
  auto job = [file = file_, out] { return file->read(out); };
  IoResult<std::size_t> n = co_await rt_->spawn_blocking(std::move(job));
  co_return n;
}

net::awaitable<IoResult<std::size_t>> EncryptedFile::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    if (auto e = file_->state().assert_writable()) co_return e;
    co_return std::size_t{0};
  }
  auto job = [file = file_, bytes] { return file->write(bytes); };
  IoResult<std::size_t> n = co_await rt_->spawn_blocking(std::move(job));
  co_return n;
}

net::awaitable<IoResult<void>> EncryptedFile::put_auth_tag(EncryptedFile file) {
  auto job = [f = std::move(file.file_)] { return blocking::EncryptedFile::put_auth_tag(std::move(*f)); };
  IoResult<void> done = co_await file.rt_->spawn_blocking(std::move(job));
  co_return done;
}

net::awaitable<IoResult<void>> EncryptedFile::rewrite() {
  auto job = [file = file_] { return file->rewrite(); };
  IoResult<void> done = co_await rt_->spawn_blocking(std::move(job));
  co_return done;
}

}  // namespace wispline::fs
