#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace wispline::core::util {

// Writes all of `text` to `fd` (standard output or error) straight away, after
// anything buffered in stdio, so nothing is lost when the process ends right
// after; what cannot be written (a closed pipe) is given up on.
inline void write_all(int fd, std::string_view text) {
  std::fflush(nullptr);
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace wispline::core::util
