// BLAKE3 in its default hashing mode with the 32-byte output: a streaming
// hasher and a one-shot helper. Portable code, one compression at a time; the
// inputs hashed here are names and identifiers, not bulk data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kit {

class Blake3 {
 public:
  static constexpr std::size_t kOutLen = 32;
  using Digest = std::array<std::uint8_t, kOutLen>;

  Blake3() noexcept;

  // Appends input; the hash is the same however the input is split.
  Blake3& update(std::span<const std::uint8_t> input) noexcept;
  Blake3& update(std::string_view input) noexcept;

  // The hash of everything given so far. The hasher is left as it was, so
  // more input may follow.
  Digest finalize() const noexcept;

 private:
  static constexpr std::size_t kBlockLen = 64;
  static constexpr std::size_t kChunkLen = 1024;
  // Chaining values waiting for a sibling: one per level of the tree, enough
  // for 2^54 chunks (2^64 bytes).
  static constexpr std::size_t kMaxDepth = 54;

  using Words = std::array<std::uint32_t, 8>;

  // The chunk being filled.
  struct Chunk {
    Words cv{};
    std::uint64_t counter = 0;
    std::array<std::uint8_t, kBlockLen> block{};
    std::size_t block_len = 0;
    std::size_t blocks_compressed = 0;

    std::size_t len() const noexcept { return kBlockLen * blocks_compressed + block_len; }
  };

  void start_chunk(std::uint64_t counter) noexcept;
  void update_chunk(std::span<const std::uint8_t> input) noexcept;
  void push_chunk_cv(Words cv, std::uint64_t total_chunks) noexcept;

  Chunk chunk_;
  std::array<Words, kMaxDepth> stack_{};
  std::size_t stack_len_ = 0;
};

// The hash of `input` in one call.
Blake3::Digest blake3(std::span<const std::uint8_t> input) noexcept;
Blake3::Digest blake3(std::string_view input) noexcept;

}  // namespace kit
