#include "kit/secret.h"

#include <cstring>
#include <new>

#include <sodium.h>

namespace kit {

void wipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) sodium_memzero(data, size);
}

void wipe(std::string& text) noexcept {
  // The whole buffer, also the bytes past size() that an earlier, longer
  // content may have left.
  text.resize(text.capacity());
  wipe(text.data(), text.size());
  text.clear();
}

Secret::Secret(std::string_view bytes) { append(bytes); }

Secret::Secret(std::string&& bytes) {
  append(bytes);
  wipe(bytes);
}

Secret::Secret(Secret&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    clear();
    ::operator delete(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

Secret::~Secret() {
  wipe(data_, capacity_);
  ::operator delete(data_);
}

void Secret::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto* fresh = static_cast<char*>(::operator new(capacity));
  if (size_ != 0) std::memcpy(fresh, data_, size_);
  wipe(data_, capacity_);
  ::operator delete(data_);
  data_ = fresh;
  capacity_ = capacity;
}

void Secret::append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (size_ + bytes.size() > capacity_) reserve(std::max(size_ + bytes.size(), capacity_ * 2));
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void Secret::clear() noexcept {
  wipe(data_, capacity_);
  size_ = 0;
}

bool operator==(const Secret& a, const Secret& b) noexcept {
  if (a.size_ != b.size_) return false;
  if (a.size_ == 0) return true;
  return sodium_memcmp(a.data_, b.data_, a.size_) == 0;
}

}  // namespace kit
