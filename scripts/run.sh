#!/usr/bin/env bash
# Sets up the machine, builds the bridge and starts it in the current directory
# with the arguments given, e.g.: scripts/run.sh --target <address>
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWISPLINE_TESTS=OFF -DWISPLINE_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build/release" --target wispline
exec "$root/build/release/wispline" "$@"
