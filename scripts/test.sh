#!/usr/bin/env bash
# Installs what is needed, builds everything (tests and benchmarks) with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir="$root/build/asan"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DPEL_SANITIZE=ON -DPEL_WERROR=ON
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
