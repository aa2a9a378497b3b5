#!/usr/bin/env bash
# Sets up the machine, replays the fuzz targets' seed corpora, then builds and
# runs every test twice: a normal build and an AddressSanitizer +
# UndefinedBehaviorSanitizer build.
# WISPLINE_WERROR=ON turns warnings into errors (CI does).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
werror=${WISPLINE_WERROR:-OFF}
jobs=$(nproc)

bash "$root/scripts/setup.sh"

configure() {  # configure <dir> <cmake options...>
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DWISPLINE_WERROR="$werror" "$@" >/dev/null
}

# The fuzz targets, built with clang, replay their seed corpora.
CC=clang CXX=clang++ configure "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWISPLINE_FUZZ=ON \
  -DWISPLINE_TESTS=OFF -DWISPLINE_BENCHMARKS=OFF
cmake --build "$root/build/fuzz" -j "$jobs" --target json_read_fuzz record_read_fuzz tg_update_fuzz \
  encoding_fuzz crypto_decode_fuzz ratchet_decrypt_fuzz
for target in json_read record_read tg_update encoding crypto_decode ratchet_decrypt; do
  "$root/build/fuzz/fuzz/${target}_fuzz" -runs=0 "$root/fuzz/corpus/$target"
done

configure "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure --no-tests=error -j "$jobs" --timeout 300

configure "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DWISPLINE_SANITIZE=ON -DWISPLINE_BENCHMARKS=OFF
cmake --build "$root/build/sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure --no-tests=error -j "$jobs" --timeout 600

