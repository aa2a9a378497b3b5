#include "kit/blake3.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kit {
namespace {

using Block = std::array<std::uint32_t, 16>;

constexpr std::array<std::uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// The order in which message words move from one round to the next.
constexpr std::array<std::size_t, 16> kPermutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// Domain flags of a compression.
constexpr std::uint32_t kChunkStart = 1u << 0;
constexpr std::uint32_t kChunkEnd = 1u << 1;
constexpr std::uint32_t kParent = 1u << 2;
constexpr std::uint32_t kRoot = 1u << 3;

void g(std::array<std::uint32_t, 16>& s, std::size_t a, std::size_t b, std::size_t c, std::size_t d,
       std::uint32_t mx, std::uint32_t my) noexcept {
  s[a] = s[a] + s[b] + mx;
  s[d] = std::rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = std::rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + my;
  s[d] = std::rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = std::rotr(s[b] ^ s[c], 7);
}

void round(std::array<std::uint32_t, 16>& s, const Block& m) noexcept {
  // Columns, then diagonals.
  g(s, 0, 4, 8, 12, m[0], m[1]);
  g(s, 1, 5, 9, 13, m[2], m[3]);
  g(s, 2, 6, 10, 14, m[4], m[5]);
  g(s, 3, 7, 11, 15, m[6], m[7]);
  g(s, 0, 5, 10, 15, m[8], m[9]);
  g(s, 1, 6, 11, 12, m[10], m[11]);
  g(s, 2, 7, 8, 13, m[12], m[13]);
  g(s, 3, 4, 9, 14, m[14], m[15]);
}

// The full 16-word output of one compression; its first eight words are the
// next chaining value.
std::array<std::uint32_t, 16> compress(const std::array<std::uint32_t, 8>& cv, Block m, std::uint64_t counter,
                                       std::uint32_t block_len, std::uint32_t flags) noexcept {
  std::array<std::uint32_t, 16> s = {cv[0],  cv[1],  cv[2],  cv[3],
                                     cv[4],  cv[5],  cv[6],  cv[7],
                                     kIv[0], kIv[1], kIv[2], kIv[3],
                                     static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32),
                                     block_len, flags};
  for (int r = 0; r < 7; ++r) {
    round(s, m);
    if (r == 6) break;
    Block permuted;
    for (std::size_t i = 0; i < 16; ++i) permuted[i] = m[kPermutation[i]];
    m = permuted;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    s[i] ^= s[i + 8];
    s[i + 8] ^= cv[i];
  }
  return s;
}

std::uint32_t load_le(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

Block load_block(const std::array<std::uint8_t, 64>& bytes) noexcept {
  Block words;
  for (std::size_t i = 0; i < 16; ++i) words[i] = load_le(bytes.data() + 4 * i);
  return words;
}

std::array<std::uint32_t, 8> first_eight(const std::array<std::uint32_t, 16>& words) noexcept {
  std::array<std::uint32_t, 8> out;
  std::copy_n(words.begin(), 8, out.begin());
  return out;
}

// A compression not yet run: either a chaining value for the node above or,
// with the root flag, the output of the whole hash.
struct Output {
  std::array<std::uint32_t, 8> cv;
  Block block;
  std::uint64_t counter;
  std::uint32_t block_len;
  std::uint32_t flags;

  std::array<std::uint32_t, 8> chaining_value() const noexcept {
    return first_eight(compress(cv, block, counter, block_len, flags));
  }

  Blake3::Digest root_bytes() const noexcept {
    // The first output block (counter 0) covers the 32 bytes of the digest.
    const auto words = compress(cv, block, 0, block_len, flags | kRoot);
    Blake3::Digest out;
    for (std::size_t i = 0; i < 8; ++i) {
      for (std::size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    }
    return out;
  }
};

// The last block of a chunk, with the end flag (and the start flag when it
// is also the first).
Output chunk_output(const std::array<std::uint32_t, 8>& cv, const std::array<std::uint8_t, 64>& block,
                    std::uint64_t counter, std::size_t block_len, std::size_t blocks_compressed) noexcept {
  return Output{cv, load_block(block), counter, static_cast<std::uint32_t>(block_len),
                kChunkEnd | (blocks_compressed == 0 ? kChunkStart : 0)};
}

Output parent_output(const std::array<std::uint32_t, 8>& left, const std::array<std::uint32_t, 8>& right) noexcept {
  Block block;
  std::copy(left.begin(), left.end(), block.begin());
  std::copy(right.begin(), right.end(), block.begin() + 8);
  return Output{kIv, block, 0, 64, kParent};
}

}  // namespace

Blake3::Blake3() noexcept { start_chunk(0); }

void Blake3::start_chunk(std::uint64_t counter) noexcept {
  chunk_ = Chunk{};
  chunk_.cv = kIv;
  chunk_.counter = counter;
}

void Blake3::update_chunk(std::span<const std::uint8_t> input) noexcept {
  while (!input.empty()) {
    // A full block is compressed only once more input follows it, since the
    // last block of a chunk carries the end flag.
    if (chunk_.block_len == kBlockLen) {
      const std::uint32_t start = chunk_.blocks_compressed == 0 ? kChunkStart : 0;
      chunk_.cv = first_eight(compress(chunk_.cv, load_block(chunk_.block), chunk_.counter, kBlockLen, start));
      ++chunk_.blocks_compressed;
      chunk_.block.fill(0);
      chunk_.block_len = 0;
    }
    const std::size_t take = std::min(kBlockLen - chunk_.block_len, input.size());
    std::memcpy(chunk_.block.data() + chunk_.block_len, input.data(), take);
    chunk_.block_len += take;
    input = input.subspan(take);
  }
}

// Merges the chaining value of a finished chunk into the tree: every
// completed subtree (a trailing zero bit of the chunk count) folds the
// value on top of the stack into a parent.
void Blake3::push_chunk_cv(Words cv, std::uint64_t total_chunks) noexcept {
  while ((total_chunks & 1) == 0) {
    --stack_len_;
    cv = parent_output(stack_[stack_len_], cv).chaining_value();
    total_chunks >>= 1;
  }
  stack_[stack_len_++] = cv;
}

Blake3& Blake3::update(std::span<const std::uint8_t> input) noexcept {
  while (!input.empty()) {
    // A full chunk is closed only once more input follows, since the last
    // chunk may be the root.
    if (chunk_.len() == kChunkLen) {
      const Output out =
          chunk_output(chunk_.cv, chunk_.block, chunk_.counter, chunk_.block_len, chunk_.blocks_compressed);
      const std::uint64_t total = chunk_.counter + 1;
      push_chunk_cv(out.chaining_value(), total);
      start_chunk(total);
    }
    const std::size_t take = std::min(kChunkLen - chunk_.len(), input.size());
    update_chunk(input.first(take));
    input = input.subspan(take);
  }
  return *this;
}

Blake3& Blake3::update(std::string_view input) noexcept {
  return update(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

Blake3::Digest Blake3::finalize() const noexcept {
  Output out = chunk_output(chunk_.cv, chunk_.block, chunk_.counter, chunk_.block_len, chunk_.blocks_compressed);
  for (std::size_t i = stack_len_; i > 0; --i) out = parent_output(stack_[i - 1], out.chaining_value());
  return out.root_bytes();
}

Blake3::Digest blake3(std::span<const std::uint8_t> input) noexcept { return Blake3().update(input).finalize(); }
Blake3::Digest blake3(std::string_view input) noexcept { return Blake3().update(input).finalize(); }

}  // namespace kit
