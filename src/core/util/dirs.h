#pragma once

#include <string>

#include "kit/error.h"

namespace wispline::core::util {

// Removes `dir` with all its contents (any failure, a missing directory
// included, is ignored), then creates it empty: not recursively, mode 0777
// before the umask. Used for directories whose contents never outlive a run.
kit::Result<void> recreate_dir(const std::string& dir);

// The display text of an operating system error, "{reason} (os error {code})".
std::string os_error_text(int code);

}  // namespace wispline::core::util
