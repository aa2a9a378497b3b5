// Secret bytes: passphrases, database keys, bot tokens.
//
// A Secret owns one heap buffer that is overwritten with zeros when the
// Secret is destroyed, replaced or moved from, and before any reallocation,
// so no copy of the secret is left behind in freed memory. It cannot be
// copied by accident (clone() is explicit), and its only printable form is
// "<scrubbed-bytes>": formatting a Secret never shows its content.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace kit {

// Overwrites [data, data + size) with zeros in a way the compiler keeps.
void wipe(void* data, std::size_t size) noexcept;
// Wipes the whole buffer of a string (its capacity, not only its size) and clears it.
void wipe(std::string& text) noexcept;

class Secret {
 public:
  static constexpr std::string_view kShown = "<scrubbed-bytes>";

  Secret() noexcept = default;
  // Copies the bytes; the caller wipes its own buffer.
  explicit Secret(std::string_view bytes);
  // Takes the bytes and wipes the string's buffer.
  explicit Secret(std::string&& bytes);
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret();

  [[nodiscard]] Secret clone() const { return Secret(view()); }

  std::string_view view() const noexcept { return {data_, size_}; }
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // Appends bytes, growing into a fresh buffer and wiping the old one.
  void append(std::string_view bytes);
  // Wipes and empties.
  void clear() noexcept;

  // Constant-time comparison of contents.
  friend bool operator==(const Secret& a, const Secret& b) noexcept;

  friend std::ostream& operator<<(std::ostream& out, const Secret&) { return out << kShown; }

 private:
  void reserve(std::size_t capacity);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kit
