// Deterministic random generators and the cells that hold them.
//
// All random bytes of the cryptography come from a ChaCha20-based generator
// seeded with 40 bytes (a 32-byte key and an 8-byte nonce). A generator is a
// value: drawing gives the bytes and a new, advanced generator. A cell holds
// one generator; a draw reads, advances and stores it under the cell's lock,
// so two users of one cell never receive the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace Quillnet::Messaging::Crypto {

class ChaChaDRG {
 public:
  static constexpr std::size_t kSeedSize = 40;

  explicit ChaChaDRG(std::span<const std::uint8_t, kSeedSize> seed) noexcept;
  ChaChaDRG(const ChaChaDRG& other) noexcept = default;
  ChaChaDRG& operator=(const ChaChaDRG& other) noexcept = default;
  ~ChaChaDRG();

  // Fills `out` from this generator's stream and returns the advanced
  // generator; this one is unchanged.
  [[nodiscard]] ChaChaDRG generate(std::span<std::uint8_t> out) const;

  friend bool operator==(const ChaChaDRG& a, const ChaChaDRG& b) noexcept;

 private:
  std::array<std::uint8_t, kSeedSize> seed_;
};

// A generator cell; the owner keeps it for its whole life.
class RandomCell {
 public:
  explicit RandomCell(const ChaChaDRG& g) : g_(g) {}

  // A root cell seeded from 64 bytes of system entropy (the first 40).
  static std::shared_ptr<RandomCell> fromSystemEntropy();

  // Runs f(generator) -> pair<result, advanced generator> atomically and
  // stores the advanced generator; everything else stays outside the lock.
  template <class F>
  auto modify(F&& f) {
    std::lock_guard lock(m_);
    auto [result, next] = f(static_cast<const ChaChaDRG&>(g_));
    g_ = next;
    return std::move(result);
  }

  // Fills `out` with the next bytes of the cell's generator.
  void draw(std::span<std::uint8_t> out);

  ChaChaDRG snapshot() const;

 private:
  mutable std::mutex m_;
  ChaChaDRG g_;
};

// n random bytes from the cell; empty (and the cell untouched) for n <= 0.
std::string randomBytes(std::int64_t n, RandomCell& cell);

// A new cell seeded with the first 40 of 64 bytes drawn from `cell`.
std::shared_ptr<RandomCell> newRandomDRG(RandomCell& cell);

}  // namespace Quillnet::Messaging::Crypto
