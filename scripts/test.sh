#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test twice: a normal build
# and an AddressSanitizer + UndefinedBehaviorSanitizer build.
# WISPLINE_WERROR=ON turns warnings into errors (CI does).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
werror=${WISPLINE_WERROR:-OFF}
jobs=$(nproc)

bash "$root/scripts/setup.sh"

build() {  # build <dir> <cmake options...>
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DWISPLINE_WERROR="$werror" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build/test" --output-on-failure --no-tests=error -j "$jobs" --timeout 300

build "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DWISPLINE_SANITIZE=ON -DWISPLINE_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure --no-tests=error -j "$jobs" --timeout 600
