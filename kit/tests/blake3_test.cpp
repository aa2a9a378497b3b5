#include "kit/blake3.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kit {
namespace {

std::string hex(const Blake3::Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// The input of the published test vectors: byte i is i % 251.
std::vector<std::uint8_t> pattern(std::size_t len) {
  std::vector<std::uint8_t> out(len);
  for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  return out;
}

std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::size_t len) {
  std::vector<std::uint8_t> out(len);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(rng());
  return out;
}

struct Vector {
  std::size_t len;
  const char* hash;
};

// The default-mode hashes of the published BLAKE3 test vectors.
const Vector kVectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};

TEST(Blake3, PublishedVectors) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(hex(blake3(pattern(v.len))), v.hash) << "length " << v.len;
  }
}

TEST(Blake3, TextAndBytesHashAlike) {
  EXPECT_EQ(hex(blake3(std::string_view("abc"))),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  const std::vector<std::uint8_t> bytes = {'a', 'b', 'c'};
  EXPECT_EQ(blake3(bytes), blake3(std::string_view("abc")));
}

// A scratch directory, removed with its contents.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-blake3-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// b3sum's hashes of the given inputs, one line each in order; fails the
// test (no skipping) when b3sum cannot be run.
std::vector<std::string> b3sum(const std::vector<std::vector<std::uint8_t>>& inputs) {
  ScratchDir dir;
  std::string command = "b3sum --no-names";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto path = dir.path() / ("input-" + std::to_string(i));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(inputs[i].data()), static_cast<std::streamsize>(inputs[i].size()));
    command += " " + path.string();
  }
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "could not start b3sum";
    return {};
  }
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "b3sum failed (is it installed?): " << output;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), inputs.size()) << output;
  return lines;
}

TEST(Blake3, AgreesWithB3sum) {
  std::mt19937_64 rng(20261217);
  std::vector<std::vector<std::uint8_t>> inputs;
  for (const auto& v : kVectors) inputs.push_back(pattern(v.len));
  // Block and chunk edges, then random sizes up to a few hundred chunks.
  for (std::size_t len : {63, 64, 65, 127, 128, 129, 960, 1088, 32767, 32768, 32769, 65536 + 1024}) {
    inputs.push_back(random_bytes(rng, len));
  }
  for (int i = 0; i < 40; ++i) {
    const std::size_t len = i < 20 ? rng() % 4096 : rng() % (300 * 1024);
    inputs.push_back(random_bytes(rng, len));
  }
  const auto expected = b3sum(inputs);
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(hex(blake3(inputs[i])), expected[i]) << "input " << i << " of " << inputs[i].size() << " bytes";
  }
}

TEST(Blake3, SlicedInputGivesTheSameHashAsOneCall) {
  std::mt19937_64 rng(7);
  for (std::size_t len : {0, 1, 64, 65, 1024, 1025, 3073, 8193, 70000}) {
    const auto input = random_bytes(rng, len);
    const auto whole = blake3(input);
    for (int round = 0; round < 8; ++round) {
      Blake3 hasher;
      std::span<const std::uint8_t> rest(input);
      while (!rest.empty()) {
        // Mostly small slices, now and then an empty one or a large one.
        std::size_t slice = rng() % 8 == 0 ? rng() % 5000 : rng() % 100;
        slice = std::min(slice, rest.size());
        hasher.update(rest.first(slice));
        rest = rest.subspan(slice);
      }
      EXPECT_EQ(hasher.finalize(), whole) << "length " << len << ", round " << round;
    }
  }
}

TEST(Blake3, FinalizeLeavesTheHasherUsable) {
  const auto input = pattern(5121);
  const std::span<const std::uint8_t> all(input);
  Blake3 hasher;
  hasher.update(all.first(2048));
  EXPECT_EQ(hex(hasher.finalize()), kVectors[5].hash);  // 2048 bytes so far
  EXPECT_EQ(hasher.finalize(), hasher.finalize());
  hasher.update(all.subspan(2048));
  EXPECT_EQ(hex(hasher.finalize()), kVectors[12].hash);  // all 5121
}

}  // namespace
}  // namespace kit
