// Encrypted store files: blocking and async forms, damage and misuse, and
// files passing between the store and the chat core's encrypted-file reader
// in both directions.
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/encrypted_file.h"

// g++ 12 takes the frames of some of these coroutines, allocated and freed by
// Asio's own frame operators, for a mismatched new/delete pair once it
// inlines them; the report is a false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

using namespace wispline::fs;
namespace stdfs = std::filesystem;
namespace CF = Quillnet::Messaging::Crypto::File;
using crypto::FileErrc;

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  randombytes_buf(v.data(), v.size());
  return v;
}

// Plain files through the chat core's file calls (no key: the bytes as they are).
std::string slurp(const stdfs::path& p) {
  auto chunks = CF::readFile({p.string(), std::nullopt});
  std::string out;
  for (const auto& c : *chunks) out += c;
  return out;
}

void spit(const stdfs::path& p, const std::string& bytes) {
  ASSERT_TRUE(CF::writeFile({p.string(), std::nullopt}, {bytes}).ok());
}

std::string as_string(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

class EncryptedFileTest : public ::testing::Test {
 protected:
  // A directory of the test's own, gone afterwards.
  EncryptedFileTest()
      : dir_(stdfs::path(::testing::TempDir()) / ("fs_encrypted_file_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    stdfs::create_directories(dir_);
  }
  ~EncryptedFileTest() override { stdfs::remove_all(dir_); }
  stdfs::path path(const char* name) const { return dir_ / name; }

  // Writes `content` in pieces of `piece` bytes with the blocking form.
  void write_file(const stdfs::path& p, const FileCryptoArgs& args, const std::vector<std::uint8_t>& content,
                  std::size_t piece) {
    auto f = blocking::EncryptedFile::create_with_args(p, args);
    ASSERT_TRUE(f.ok());
    for (std::size_t pos = 0; pos < content.size(); pos += piece) {
      const std::size_t n = std::min(piece, content.size() - pos);
      auto w = f->write(std::span(content).subspan(pos, n));
      ASSERT_TRUE(w.ok());
      ASSERT_EQ(*w, n);
    }
    ASSERT_TRUE(blocking::EncryptedFile::put_auth_tag(std::move(*f)).ok());
  }

  // Reads everything with a buffer of `piece` bytes; the error that ended it, if any.
  std::error_code read_file(const stdfs::path& p, const FileCryptoArgs& args, std::size_t piece,
                            std::vector<std::uint8_t>& out) {
    auto f = blocking::EncryptedFile::open(p, args);
    if (!f) return f.error();
    std::vector<std::uint8_t> buf(piece);
    for (;;) {
      auto r = f->read(buf);
      if (!r) {
        // At the end whatever happened: later reads give 0.
        auto again = f->read(buf);
        EXPECT_TRUE(again.ok() && *again == 0);
        return r.error();
      }
      if (*r == 0) return {};
      out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*r));
    }
  }

  stdfs::path dir_;
};

TEST_F(EncryptedFileTest, ChunkingNeverMattersWritingOrReading) {
  const FileCryptoArgs args = random_file_crypto_args();
  const auto content = random_bytes(3 * 1024 * 1024 + 17);
  std::string first;
  for (std::size_t piece : {std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, std::size_t{1} << 20}) {
    write_file(path("f"), args, content, piece);
    const std::string bytes = slurp(path("f"));
    ASSERT_EQ(bytes.size(), content.size() + 16);
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first) << piece;
  }
  for (std::size_t piece : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    std::vector<std::uint8_t> back;
    EXPECT_FALSE(read_file(path("f"), args, piece, back)) << piece;
    EXPECT_EQ(back, content) << piece;
  }
  // One-byte writes and reads over a shorter file.
  const auto small = random_bytes(300);
  write_file(path("s"), args, small, 1);
  std::vector<std::uint8_t> back;
  EXPECT_FALSE(read_file(path("s"), args, 1, back));
  EXPECT_EQ(back, small);
}

TEST_F(EncryptedFileTest, SameBytesAsTheChatCoreBothWays) {
  const FileCryptoArgs args = random_file_crypto_args();
  const CF::CryptoFileArgs core = to_core_args(args);
  EXPECT_EQ(from_core_args(core), args);
  const auto content = random_bytes(100000);

  // Store file read by the chat core.
  write_file(path("bridge"), args, content, 4000);
  auto read = CF::readFile({path("bridge").string(), core});
  ASSERT_TRUE(read.ok());
  std::string joined;
  for (const auto& c : *read) joined += c;
  EXPECT_EQ(joined, as_string(content));

  // Chat core file read by the store.
  ASSERT_TRUE(CF::writeFile({path("core").string(), core}, {as_string(content)}).ok());
  EXPECT_EQ(slurp(path("core")), slurp(path("bridge")));
  std::vector<std::uint8_t> back;
  EXPECT_FALSE(read_file(path("core"), args, 999, back));
  EXPECT_EQ(back, content);
}

TEST_F(EncryptedFileTest, EmptyShortAndDamagedFiles) {
  const FileCryptoArgs args = random_file_crypto_args();
  write_file(path("empty"), args, {}, 1);
  EXPECT_EQ(slurp(path("empty")).size(), 16u);
  std::vector<std::uint8_t> back;
  EXPECT_FALSE(read_file(path("empty"), args, 10, back));
  EXPECT_TRUE(back.empty());

  for (std::size_t n : {0, 1, 15}) {
    spit(path("short"), std::string(n, 'x'));
    auto f = blocking::EncryptedFile::open(path("short"), args);
    ASSERT_FALSE(f.ok()) << n;
    EXPECT_EQ(f.error(), FileErrc::invalid_auth_tag);
    EXPECT_EQ(f.error().message(), "Invalid poly1305 auth tag");
    EXPECT_EQ(f.error(), std::errc::illegal_byte_sequence);  // invalid data
  }

  const auto content = random_bytes(1000);
  write_file(path("good"), args, content, 100);
  const std::string good = slurp(path("good"));
  struct Case {
    std::string bytes;
    std::size_t delivered;
    const char* what;
  };
  std::string flip_data = good, flip_tag = good;
  flip_data[500] = static_cast<char>(flip_data[500] ^ 0x10);
  flip_tag[1010] = static_cast<char>(flip_tag[1010] ^ 0x01);
  const Case cases[] = {
      {flip_data, 1000, "flipped data bit"},
      {flip_tag, 1000, "flipped tag bit"},
      {good.substr(0, 999), 983, "cut short"},
      {good + "x", 1001, "appended byte"},
  };
  for (const Case& c : cases) {
    spit(path("bad"), c.bytes);
    back.clear();
    EXPECT_EQ(read_file(path("bad"), args, 64, back), FileErrc::invalid_auth_tag) << c.what;
    EXPECT_EQ(back.size(), c.delivered) << c.what;
  }
  // Wrong key.
  back.clear();
  EXPECT_EQ(read_file(path("good"), random_file_crypto_args(), 64, back), FileErrc::invalid_auth_tag);

  // The file shrinks into its tag after it was opened: the tag read meets the
  // end of the file and fails at once, and so does every read after it.
  auto f = blocking::EncryptedFile::open(path("good"), args);
  ASSERT_TRUE(f.ok());
  std::filesystem::resize_file(path("good"), 1000 + 5);
  std::vector<std::uint8_t> buf(4096);
  auto data = f->read(buf);
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(*data, 1000u);
  for (int i = 0; i < 2; ++i) {
    auto tag = f->read(buf);
    ASSERT_FALSE(tag.ok()) << i;
    EXPECT_EQ(tag.error(), FileErrc::invalid_auth_tag) << i;
  }
}

TEST_F(EncryptedFileTest, MisuseAndRewriteInPlace) {
  const FileCryptoArgs args = random_file_crypto_args();
  auto w = blocking::EncryptedFile::create_with_args(path("f"), args);
  ASSERT_TRUE(w.ok());
  std::vector<std::uint8_t> buf(10);
  auto r = w->read(buf);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Trying to read non-readable file");
  ASSERT_TRUE(w->write(std::vector<std::uint8_t>(10, 'a')).ok());
  EXPECT_EQ(w->state().buf_capacity(), 65536u);  // spare room for the next chunk
  ASSERT_TRUE(blocking::EncryptedFile::put_auth_tag(std::move(*w)).ok());

  auto f = blocking::EncryptedFile::open(path("f"), args);
  ASSERT_TRUE(f.ok());
  auto wr = f->write(std::vector<std::uint8_t>(3, 'b'));
  ASSERT_FALSE(wr.ok());
  EXPECT_EQ(wr.error().message(), "Trying to write non-writable file");
  // Read it all, then write new content in its place under the same arguments.
  std::vector<std::uint8_t> all(100);
  ASSERT_EQ(*f->read(all), 10u);
  ASSERT_EQ(*f->read(all), 0u);
  ASSERT_TRUE(f->rewrite().ok());
  const auto fresh = random_bytes(5);
  ASSERT_TRUE(f->write(fresh).ok());
  ASSERT_TRUE(blocking::EncryptedFile::put_auth_tag(std::move(*f)).ok());
  std::vector<std::uint8_t> back;
  EXPECT_FALSE(read_file(path("f"), args, 3, back));
  EXPECT_EQ(back, fresh);

  auto reopened = blocking::EncryptedFile::open(path("f"), args);
  ASSERT_TRUE(reopened.ok());
  auto tag = blocking::EncryptedFile::put_auth_tag(std::move(*reopened));
  ASSERT_FALSE(tag.ok());
  EXPECT_EQ(tag.error(), FileErrc::not_writable);
  EXPECT_EQ(slurp(path("f")).size(), 5u + 16u);  // nothing written
}

TEST(FileCryptoArgsText, Forms) {
  FileCryptoArgs args;
  args.key.fill(0x11);
  args.nonce.fill(0x22);
  EXPECT_EQ(key_text(args), "ERERERERERERERERERERERERERERERERERERERERERE=");
  EXPECT_EQ(nonce_text(args), "IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIi");
  EXPECT_EQ(file_crypto_args_from_text(key_text(args), nonce_text(args)), args);

  // Shorter values leave zeros behind them.
  const FileCryptoArgs short_key = file_crypto_args_from_text(
      "ERERERERERERERERERERERERERERERERERERERER"
      "EQ==",
      "IiIi");
  std::array<std::uint8_t, 32> key{};
  std::fill_n(key.begin(), 31, 0x11);
  EXPECT_EQ(short_key.key, key);
  std::array<std::uint8_t, 24> nonce{};
  std::fill_n(nonce.begin(), 3, 0x22);
  EXPECT_EQ(short_key.nonce, nonce);

  for (const char* bad :
       {"ERERERERERERERERERERERERERERERERERERERERERE", "ERERERERERERERERERERERERERERERERERERERERERF=",
        "ERER+ERERERERERERERERERERERERERERERERERERERE=", "ERERERERERERERERERERERERERERERERERERERERERERERERERER"}) {
    EXPECT_THROW((void)file_crypto_args_from_text(bad, nonce_text(args)), std::logic_error) << bad;
  }
}

TEST_F(EncryptedFileTest, AsyncForm) {
  kit::async::Runtime rt(2);
  const auto content = random_bytes(200000);
  const auto p = path("a");
  const auto core_args = rt.block_on([&]() -> boost::asio::awaitable<FileCryptoArgs> {
    auto f = co_await EncryptedFile::create(rt, p);
    EXPECT_TRUE(f.ok());
    const FileCryptoArgs args = f->args();
    auto zero = co_await f->write({});
    EXPECT_TRUE(zero.ok() && *zero == 0);
    for (std::size_t pos = 0; pos < content.size(); pos += 70000) {
      const std::size_t n = std::min<std::size_t>(70000, content.size() - pos);
      auto w = co_await f->write(std::span(content).subspan(pos, n));
      EXPECT_TRUE(w.ok() && *w == n);
    }
    EXPECT_TRUE((co_await EncryptedFile::put_auth_tag(std::move(*f))).ok());

    auto r = co_await EncryptedFile::open(rt, p, args);
    EXPECT_TRUE(r.ok());
    std::vector<std::uint8_t> none;
    auto empty = co_await r->read(none);
    EXPECT_TRUE(empty.ok() && *empty == 0);
    std::vector<std::uint8_t> back, buf(30000);
    for (;;) {
      auto n = co_await r->read(buf);
      EXPECT_TRUE(n.ok());
      if (!n || *n == 0) break;
      back.insert(back.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    EXPECT_EQ(back, content);
    auto tag = co_await EncryptedFile::put_auth_tag(std::move(*r));
    EXPECT_EQ(tag.error(), FileErrc::not_writable);

    // Dropped without a tag: the reader's check fails at the end.
    auto untagged = co_await EncryptedFile::create_with_args(rt, path("u"), args);
    EXPECT_TRUE((co_await untagged->write(std::span(content).first(100))).ok());
    co_return args;
  }());
  EXPECT_EQ(slurp(p).size(), content.size() + 16);
  auto core = CF::readFile({p.string(), to_core_args(core_args)});
  ASSERT_TRUE(core.ok());
  std::vector<std::uint8_t> dropped;
  EXPECT_EQ(read_file(path("u"), core_args, 1000, dropped), FileErrc::invalid_auth_tag);
}

}  // namespace
