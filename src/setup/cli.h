// The program's own command-line texts: usage, version and wrong usage.
#pragma once

#include <string>
#include <string_view>

#include "main/args.h"

namespace wispline::setup {

// Build values, printed by version() and logged at start.
inline constexpr std::string_view kVersion = "v1.0.0-alpha.3-dirty";
inline constexpr std::string_view kFeatures = "[\"backtraces\", \"logger\"]";

std::string usage_text();
std::string version_text();
std::string wrong_usage_text(const ArgError& error);

// The usage text to standard output, then exit status 0.
[[noreturn]] void usage();
// The version text to standard output, then exit status 0.
[[noreturn]] void version();
// The error to standard error, then exit status 1.
[[noreturn]] void wrong_usage(const ArgError& error);

}  // namespace wispline::setup
