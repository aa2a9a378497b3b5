#include "Quillnet/Messaging/Crypto/Random.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace Quillnet::Messaging::Crypto {

namespace {

constexpr std::size_t kKeySize = crypto_stream_chacha20_KEYBYTES;      // 32
constexpr std::size_t kNonceSize = crypto_stream_chacha20_NONCEBYTES;  // 8
static_assert(kKeySize + kNonceSize == ChaChaDRG::kSeedSize);

// Keystream of the seed's key and nonce, XORed into `out` (zeroed first).
void keystream(const std::array<std::uint8_t, ChaChaDRG::kSeedSize>& seed, std::uint8_t* out, std::size_t n) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  crypto_stream_chacha20(out, n, seed.data() + kKeySize, seed.data());
}

}  // namespace

ChaChaDRG::ChaChaDRG(std::span<const std::uint8_t, kSeedSize> seed) noexcept {
  std::memcpy(seed_.data(), seed.data(), kSeedSize);
}

ChaChaDRG::~ChaChaDRG() { sodium_memzero(seed_.data(), seed_.size()); }

bool operator==(const ChaChaDRG& a, const ChaChaDRG& b) noexcept {
  return sodium_memcmp(a.seed_.data(), b.seed_.data(), ChaChaDRG::kSeedSize) == 0;
}

// Block 0 of the stream gives the next seed (so the old seed cannot be
// recovered from it); the output is the stream from block 1 on.
ChaChaDRG ChaChaDRG::generate(std::span<std::uint8_t> out) const {
  std::array<std::uint8_t, kSeedSize> next{};
  keystream(seed_, next.data(), kSeedSize);
  if (!out.empty()) {
    std::memset(out.data(), 0, out.size());
    crypto_stream_chacha20_xor_ic(out.data(), out.data(), out.size(), seed_.data() + kKeySize, 1, seed_.data());
  }
  ChaChaDRG g(next);
  sodium_memzero(next.data(), next.size());
  return g;
}

std::shared_ptr<RandomCell> RandomCell::fromSystemEntropy() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  std::array<std::uint8_t, 64> entropy;
  randombytes_buf(entropy.data(), entropy.size());
  auto cell = std::make_shared<RandomCell>(ChaChaDRG(std::span<const std::uint8_t, ChaChaDRG::kSeedSize>(entropy.data(), ChaChaDRG::kSeedSize)));
  sodium_memzero(entropy.data(), entropy.size());
  return cell;
}

void RandomCell::draw(std::span<std::uint8_t> out) {
  std::lock_guard lock(m_);
  g_ = g_.generate(out);
}

ChaChaDRG RandomCell::snapshot() const {
  std::lock_guard lock(m_);
  return g_;
}

std::string randomBytes(std::int64_t n, RandomCell& cell) {
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  cell.draw(std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
  return out;
}

std::shared_ptr<RandomCell> newRandomDRG(RandomCell& cell) {
  std::array<std::uint8_t, 64> seed;
  cell.draw(seed);
  auto derived = std::make_shared<RandomCell>(ChaChaDRG(std::span<const std::uint8_t, ChaChaDRG::kSeedSize>(seed.data(), ChaChaDRG::kSeedSize)));
  sodium_memzero(seed.data(), seed.size());
  return derived;
}

}  // namespace Quillnet::Messaging::Crypto
