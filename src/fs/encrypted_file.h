// Encrypted store files: the content's XSalsa20-Poly1305 stream followed by
// the 16-byte tag, the layout the chat core uses for its encrypted local
// files (the cipher comes from quillnetmq's Crypto::File, so a file passes
// between the bridge and the chat core as a path and its key and nonce).
//
// EncryptedFileState is the cipher state of one open file; the blocking
// EncryptedFile (image worker) and the async one (tasks) both drive it.
// Plaintext is handed out before the tag is checked: only the read that
// reaches the end says whether the file was altered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Quillnet/Messaging/Crypto/File.h"
#include "fs/store.h"
#include "kit/async/runtime.h"
#include "kit/expected.h"

namespace wispline::fs {

using store::FileCryptoArgs;

namespace crypto {

// Errors of encrypted files. invalid_auth_tag is of kind invalid data
// ("Invalid poly1305 auth tag"); the two others of kind other.
enum class FileErrc {
  invalid_auth_tag = 1,
  not_readable,  // "Trying to read non-readable file"
  not_writable,  // "Trying to write non-writable file"
};

const std::error_category& file_category() noexcept;
std::error_code make_error_code(FileErrc e) noexcept;

}  // namespace crypto

template <class T>
using IoResult = kit::Expected<T, std::error_code>;

// Fresh key and nonce from the system's secure generator.
FileCryptoArgs random_file_crypto_args();
// The texts of the key (44 characters) and nonce (32): URL-safe base64 with padding.
std::string key_text(const FileCryptoArgs& args);
std::string nonce_text(const FileCryptoArgs& args);
// From the two texts. Texts that decode to fewer bytes leave the rest zero;
// texts that are not canonical URL-safe base64 or decode to too many bytes
// are a broken invariant: std::logic_error.
FileCryptoArgs file_crypto_args_from_text(std::string_view key, std::string_view nonce);
// The same key and nonce as the chat core's file arguments, and back.
Quillnet::Messaging::Crypto::File::CryptoFileArgs to_core_args(const FileCryptoArgs& args);
FileCryptoArgs from_core_args(const Quillnet::Messaging::Crypto::File::CryptoFileArgs& args);

class EncryptedFileState {
 public:
  enum class Phase { ReadData, Write, ReadTag };

  // Writing from the first byte.
  static EncryptedFileState from_args(FileCryptoArgs args);
  // Reading a file of `size` bytes; invalid_auth_tag below 16.
  static IoResult<EncryptedFileState> from_size_and_args(std::uint64_t size, FileCryptoArgs args);

  // Encrypts the next plaintext into the work buffer and returns it.
  std::span<const std::uint8_t> encrypt_chunk(std::span<const std::uint8_t> bytes);
  // The front of the work buffer, min(remaining, room) bytes, to read ciphertext into.
  std::span<std::uint8_t> prep_read_buf(std::size_t room);
  // The first m bytes of the read region came in: out[0..m] = their plaintext.
  void decrypt_read_buf(std::size_t m, std::uint8_t* out);
  void switch_to_auth_mode();
  // ReadTag: where the next tag bytes go (the last `remaining` bytes of the buffer).
  std::span<std::uint8_t> auth_tag_buf();
  // Write (async): the encrypted bytes not yet handed to the file.
  std::span<const std::uint8_t> encrypted_buf() const;
  // Marks m read tag bytes, or m encrypted bytes taken by the file.
  void consume_encrypted_bytes(std::size_t m);
  // Checks the complete tag in the buffer against the MAC and ends the reading.
  bool finish_tag();
  // The tag of everything written.
  Quillnet::Messaging::Crypto::Poly1305Tag tag() const { return cipher_.auth(); }
  // Rewrite in place: back to the first keystream byte, writing.
  void restart_write();

  std::error_code assert_readable() const;
  std::error_code assert_writable() const;

  const FileCryptoArgs& args() const noexcept { return args_; }
  Phase phase() const noexcept { return phase_; }
  std::uint64_t remaining() const noexcept { return remaining_; }
  std::size_t buf_capacity() const noexcept { return buf_.capacity(); }

 private:
  EncryptedFileState(FileCryptoArgs args, Quillnet::Messaging::Crypto::Lazy::SbStreamState cipher);
  void reserve_spare(std::size_t spare);

  FileCryptoArgs args_;
  std::vector<std::uint8_t> buf_;
  Quillnet::Messaging::Crypto::Lazy::SbStreamState cipher_;
  std::uint64_t remaining_ = 0;
  Phase phase_ = Phase::Write;
};

namespace blocking {

// Over an ordinary file descriptor. Dropping it closes the file without a tag.
class EncryptedFile {
 public:
  // The existing file, neither created nor cut, ready to read.
  static IoResult<EncryptedFile> open(const std::filesystem::path& path, const FileCryptoArgs& args);
  // Creates or cuts the file and writes under `args`.
  static IoResult<EncryptedFile> create_with_args(const std::filesystem::path& path, const FileCryptoArgs& args);

  EncryptedFile(EncryptedFile&& other) noexcept;
  EncryptedFile& operator=(EncryptedFile&& other) noexcept;
  ~EncryptedFile();

  // Plaintext into the front of `out`; 0 at the end (after a good tag) or for an empty `out`.
  IoResult<std::size_t> read(std::span<std::uint8_t> out);
  // Encrypts and writes all of `bytes`; their length.
  IoResult<std::size_t> write(std::span<const std::uint8_t> bytes);
  // Writes the tag and closes the file.
  static IoResult<void> put_auth_tag(EncryptedFile file);
  // Cuts the file to nothing and writes it again under the same key and nonce.
  IoResult<void> rewrite();

  const EncryptedFileState& state() const noexcept { return *state_; }

 private:
  EncryptedFile(int fd, EncryptedFileState state);

  int fd_ = -1;
  std::unique_ptr<EncryptedFileState> state_;
};

}  // namespace blocking

// The async form: each call runs its file work on the runtime's blocking
// pool, in the order the calls were made. One task at a time.
class EncryptedFile {
 public:
  static boost::asio::awaitable<IoResult<EncryptedFile>> open(kit::async::Runtime& rt, std::filesystem::path path,
                                                              FileCryptoArgs args);
  // A new file (created or cut) under fresh random arguments.
  static boost::asio::awaitable<IoResult<EncryptedFile>> create(kit::async::Runtime& rt, std::filesystem::path path);
  static boost::asio::awaitable<IoResult<EncryptedFile>> create_with_args(kit::async::Runtime& rt,
                                                                          std::filesystem::path path,
                                                                          FileCryptoArgs args);

  // Reads plaintext into the front of `out` (0 at the end); see blocking::EncryptedFile::read.
  boost::asio::awaitable<IoResult<std::size_t>> read(std::span<std::uint8_t> out);
  // Writes all of `bytes`, or fails.
  boost::asio::awaitable<IoResult<std::size_t>> write(std::span<const std::uint8_t> bytes);
  // Writes the tag and closes the file.
  static boost::asio::awaitable<IoResult<void>> put_auth_tag(EncryptedFile file);
  boost::asio::awaitable<IoResult<void>> rewrite();

  const FileCryptoArgs& args() const noexcept { return file_->state().args(); }

 private:
  EncryptedFile(kit::async::Runtime& rt, blocking::EncryptedFile file);

  kit::async::Runtime* rt_;
  // Shared with a pool job that is still running when the task is dropped.
  std::shared_ptr<blocking::EncryptedFile> file_;
};

}  // namespace wispline::fs

template <>
struct std::is_error_code_enum<wispline::fs::crypto::FileErrc> : std::true_type {};
