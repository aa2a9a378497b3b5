// Encrypted local files: the byte layout, whole-file and handle access that
// agree with each other, damage detection, debug texts and JSON forms.
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Quillnet/Messaging/Crypto/File.h"
#include "kit/json/read.h"
#include "kit/json/write.h"

namespace {

using namespace Quillnet::Messaging::Crypto;
using namespace Quillnet::Messaging::Crypto::File;
namespace stdfs = std::filesystem;

std::string randomString(std::size_t n) {
  std::string s(n, '\0');
  randombytes_buf(s.data(), s.size());
  return s;
}

std::string join(const Chunks& chunks) {
  std::string out;
  for (const auto& c : chunks) out += c;
  return out;
}

std::string slurp(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const stdfs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

CryptoFileArgs fixedArgs() { return {unsafeSbKey(std::string(32, '\x11')), cbNonce(std::string(24, '\x22'))}; }

class CryptoFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = stdfs::temp_directory_path() / ("crypto_file_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::create_directories(dir_);
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  stdfs::path dir_;
};

TEST_F(CryptoFileTest, LayoutIsCiphertextThenTag) {
  const CryptoFileArgs args = fixedArgs();
  const std::string content = randomString(1000);
  const CryptoFile file{path("a"), args};
  ASSERT_TRUE(writeFile(file, {content.substr(0, 10), content.substr(10)}).ok());

  // The one-shot secret box of the same key and nonce holds the same tag and ciphertext, tag first.
  const std::string box = cryptoBox(args.fileKey, args.fileNonce, content);
  EXPECT_EQ(slurp(file.filePath), box.substr(16) + box.substr(0, 16));
  EXPECT_EQ(getFileContentsSize(file), 1000);

  auto back = readFile(file);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(join(*back), content);
}

TEST_F(CryptoFileTest, EmptyContentIsTheTagAlone) {
  const CryptoFile file{path("empty"), fixedArgs()};
  ASSERT_TRUE(writeFile(file, {}).ok());
  EXPECT_EQ(slurp(file.filePath), cryptoBox(fixedArgs().fileKey, fixedArgs().fileNonce, "").substr(0, 16));
  auto back = readFile(file);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(join(*back), "");
  EXPECT_EQ(getFileContentsSize(file), 0);
}

TEST_F(CryptoFileTest, HandlesWriteAndReadTheSameBytesAsWholeFiles) {
  const CryptoFileArgs args = fixedArgs();
  const std::string content = randomString(70000);
  const CryptoFile whole{path("whole"), args};
  ASSERT_TRUE(writeFile(whole, {content}).ok());

  // Any chunking of hPut, empty chunks included, gives the same file.
  const CryptoFile streamed{path("streamed"), args};
  auto written = withFile(streamed, IOMode::WriteMode, [&](CryptoFileHandle& h) -> kit::Expected<int, FTCryptoError> {
    hPut(h, {content.substr(0, 1), "", content.substr(1, 63)});
    hPut(h, {});
    hPut(h, {content.substr(64, 65537), content.substr(65601)});
    hPutTag(h);
    return 0;
  });
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(slurp(streamed.filePath), slurp(whole.filePath));

  // Reading back in odd pieces, then the tag.
  for (std::size_t piece : {1u, 7u, 4096u, 100000u}) {
    const auto size = static_cast<std::size_t>(getFileContentsSize(streamed));
    auto read =
        withFile(streamed, IOMode::ReadMode, [&](CryptoFileHandle& h) -> kit::Expected<std::string, FTCryptoError> {
          std::string got;
          while (got.size() < size) got += hGet(h, std::min(piece, size - got.size()));
          auto tag = hGetTag(h);
          if (!tag) return tag.error();
          return got;
        });
    ASSERT_TRUE(read.ok()) << piece;
    EXPECT_EQ(*read, content) << piece;
  }

  // Reading one byte past the content feeds a tag byte to the MAC: the tag check fails.
  auto over = withFile(streamed, IOMode::ReadMode, [&](CryptoFileHandle& h) -> kit::Expected<int, FTCryptoError> {
    (void)hGet(h, content.size() + 1);
    auto tag = hGetTag(h);
    if (!tag) return tag.error();
    return 0;
  });
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), FTCryptoError::FTCEInvalidAuthTag());
}

TEST_F(CryptoFileTest, DamageIsDetected) {
  const CryptoFileArgs args = fixedArgs();
  const std::string content = randomString(100);
  const CryptoFile file{path("f"), args};
  ASSERT_TRUE(writeFile(file, {content}).ok());
  const std::string good = slurp(file.filePath);

  struct Case {
    std::string bytes;
    FTCryptoError error;
    const char* what;
  };
  std::vector<Case> cases;
  for (std::size_t i : {std::size_t{0}, std::size_t{50}, std::size_t{99}, std::size_t{100}, std::size_t{115}}) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    cases.push_back({bad, FTCryptoError::FTCEInvalidAuthTag(), "flipped byte"});
  }
  cases.push_back({good.substr(0, good.size() - 1), FTCryptoError::FTCEInvalidAuthTag(), "cut by one"});
  cases.push_back({good + "x", FTCryptoError::FTCEInvalidAuthTag(), "appended byte"});
  cases.push_back({good.substr(0, 16), FTCryptoError::FTCEInvalidAuthTag(), "16 bytes"});
  cases.push_back({good.substr(0, 15), FTCryptoError::FTCEInvalidFileSize(), "15 bytes"});
  cases.push_back({"", FTCryptoError::FTCEInvalidFileSize(), "empty"});
  for (const Case& c : cases) {
    spit(file.filePath, c.bytes);
    auto r = readFile(file);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }

  // A wrong key.
  spit(file.filePath, good);
  const CryptoFile wrongKey{file.filePath, CryptoFileArgs{unsafeSbKey(std::string(32, '\x12')), args.fileNonce}};
  auto r = readFile(wrongKey);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), FTCryptoError::FTCEInvalidAuthTag());

  // hGetTag with fewer than 16 bytes left; the content size is not clamped at 0.
  spit(file.filePath, good.substr(0, 10));
  EXPECT_EQ(getFileContentsSize(file), -6);
  EXPECT_EQ(getFileContentsSize({file.filePath, std::nullopt}), 10);
  auto shortTag = withFile(file, IOMode::ReadMode, [](CryptoFileHandle& h) { return hGetTag(h); });
  ASSERT_FALSE(shortTag.ok());
  EXPECT_EQ(shortTag.error(), FTCryptoError::FTCEInvalidAuthTag());
}

TEST_F(CryptoFileTest, PlainFilesPassThrough) {
  const CryptoFile file{path("plain"), std::nullopt};
  ASSERT_TRUE(writeFile(file, {"ab", "", "c"}).ok());
  EXPECT_EQ(slurp(file.filePath), "abc");
  EXPECT_EQ(getFileContentsSize(file), 3);
  auto back = readFile(file);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(join(*back), "abc");

  auto r = withFile(file, IOMode::ReadMode, [](CryptoFileHandle& h) -> kit::Expected<std::string, FTCryptoError> {
    auto tag = hGetTag(h);  // reads nothing
    if (!tag) return tag.error();
    return hGet(h, 10);
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "abc");
  ASSERT_TRUE(withFile(file, IOMode::AppendMode, [](CryptoFileHandle& h) -> kit::Expected<int, FTCryptoError> {
                hPutTag(h);  // writes nothing
                return 0;
              }).ok());
  EXPECT_EQ(slurp(file.filePath), "abc");
}

TEST_F(CryptoFileTest, IoFailuresAreThrown) {
  EXPECT_THROW((void)readFile({path("missing"), fixedArgs()}), std::system_error);
  EXPECT_THROW((void)writeFile({path("no/such/dir"), std::nullopt}, {"x"}), std::system_error);
}

TEST(CryptoFileArgsTest, RandomArgsDrawKeyThenNonce) {
  std::array<std::uint8_t, 40> seed{};
  seed[0] = 7;
  const ChaChaDRG g(seed);
  RandomCell cell(g);
  const CryptoFileArgs args = randomArgs(cell);

  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 24> nonce{};
  const ChaChaDRG afterKey = g.generate(key);
  const ChaChaDRG afterNonce = afterKey.generate(nonce);
  EXPECT_EQ(args.fileKey.unSbKey(), std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  EXPECT_EQ(args.fileNonce.unCbNonce, nonce);
  EXPECT_EQ(cell.snapshot(), afterNonce);
}

TEST(CryptoFileArgsTest, DebugTextsNeverShowTheKey) {
  const CryptoFileArgs args = fixedArgs();
  const std::string nonce = showCbNonce(args.fileNonce);
  EXPECT_EQ(showCryptoFileArgs(args),
            "CFArgs {fileKey = SecretBoxKey {unSbKey = <scrubbed-bytes>}, fileNonce = " + nonce + "}");
  EXPECT_EQ(showCryptoFile({"a \"b\"", std::nullopt}), "CryptoFile {filePath = \"a \\\"b\\\"\", cryptoArgs = Nothing}");
  EXPECT_EQ(showCryptoFile({"f", args}),
            "CryptoFile {filePath = \"f\", cryptoArgs = Just (" + showCryptoFileArgs(args) + ")}");
  EXPECT_EQ(showCryptoFile({"f", args}).find(std::string(32, '\x11')), std::string::npos);
}

TEST(FTCryptoErrorTest, DebugTexts) {
  struct Case {
    FTCryptoError e;
    std::string prec0, prec11;
  };
  const Case cases[] = {
      {FTCryptoError::FTCECryptoError(CryptoError::CBDecryptError()), "FTCECryptoError CBDecryptError",
       "(FTCECryptoError CBDecryptError)"},
      {FTCryptoError::FTCECryptoError(CryptoError::CERatchetTooManySkipped(513)),
       "FTCECryptoError (CERatchetTooManySkipped 513)", "(FTCECryptoError (CERatchetTooManySkipped 513))"},
      {FTCryptoError::FTCEInvalidHeader("bad \"h\""), "FTCEInvalidHeader \"bad \\\"h\\\"\"",
       "(FTCEInvalidHeader \"bad \\\"h\\\"\")"},
      {FTCryptoError::FTCEInvalidFileSize(), "FTCEInvalidFileSize", "FTCEInvalidFileSize"},
      {FTCryptoError::FTCEInvalidAuthTag(), "FTCEInvalidAuthTag", "FTCEInvalidAuthTag"},
      {FTCryptoError::FTCEFileIOError("disk full"), "FTCEFileIOError \"disk full\"", "(FTCEFileIOError \"disk full\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.show(), c.prec0);
    EXPECT_EQ(c.e.showsPrec(11), c.prec11);
    EXPECT_STREQ(c.e.what(), c.prec0.c_str());
  }
  try {
    throw FTCryptoError::FTCEInvalidAuthTag();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "FTCEInvalidAuthTag");
  }
}

TEST(CryptoFileJson, Forms) {
  const CryptoFileArgs args = fixedArgs();
  const std::string keyText = "ERERERERERERERERERERERERERERERERERERERERERE=";
  const std::string nonceText = "IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIi";
  EXPECT_EQ(kit::json::to_string(cryptoFileToJSON({"p", std::nullopt})), R"({"filePath":"p"})");
  EXPECT_EQ(kit::json::to_string(cryptoFileToJSON({"p", args})),
            R"({"filePath":"p","cryptoArgs":{"fileKey":")" + keyText + R"(","fileNonce":")" + nonceText + R"("}})");

  auto read = [](std::string_view text) { return cryptoFileFromJSON(*kit::json::parse(text)); };
  auto withArgs = read(R"({"x":1,"filePath":"p","cryptoArgs":{"fileNonce":")" + nonceText + R"(","fileKey":")" +
                       keyText + R"("}})");
  ASSERT_TRUE(withArgs.ok()) << withArgs.error().text;
  EXPECT_EQ(*withArgs, (CryptoFile{"p", args}));
  auto nullArgs = read(R"({"filePath":"a","cryptoArgs":null})");
  ASSERT_TRUE(nullArgs.ok());
  EXPECT_EQ(*nullArgs, (CryptoFile{"a", std::nullopt}));

  struct Bad {
    std::string json, error;
  };
  const Bad bad[] = {
      {R"({"cryptoArgs":null})",
       "Error in $: parsing Quillnet.Messaging.Crypto.File.CryptoFile(CryptoFile) failed, key \"filePath\" not found"},
      {R"({"filePath":"a","cryptoArgs":{"fileKey":")" + keyText + R"("}})",
       "Error in $.cryptoArgs: parsing Quillnet.Messaging.Crypto.File.CryptoFileArgs(CFArgs) failed, key \"fileNonce\" "
       "not found"},
      {R"("a")",
       "Error in $: parsing Quillnet.Messaging.Crypto.File.CryptoFile(CryptoFile) failed, expected Object, but "
       "encountered String"},
      {R"({"filePath":"a","cryptoArgs":{"fileKey":"AAAA","fileNonce":")" + nonceText + R"("}})",
       "Error in $.cryptoArgs.fileKey: Failed reading: SbKey: invalid length"},
  };
  for (const Bad& b : bad) {
    auto r = read(b.json);
    ASSERT_FALSE(r.ok()) << b.json;
    EXPECT_EQ(r.error().text, b.error);
  }
}

}  // namespace
