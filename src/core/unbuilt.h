// Start-up stages whose component is not part of this build end the start
// with this error instead of pretending to succeed.
#pragma once

#include <string_view>

#include <fmt/format.h>

#include "kit/error.h"

namespace wispline::core {

inline kit::Error not_in_this_build(std::string_view component) {
  return kit::Error(fmt::format("{} is not part of this build yet", component));
}

}  // namespace wispline::core
