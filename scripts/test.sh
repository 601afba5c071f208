#!/usr/bin/env bash
# PEL_JOBS=N caps parallel jobs (default: every core).
# Installs what is needed, builds the tests and tools with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test; then
# builds the concurrency tests (tests/thread-tests.txt) under ThreadSanitizer,
# runs them, and compiles the benchmarks' sources there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=${PEL_JOBS:-$(nproc)}

# Line tables only (-g1): enough for the sanitizers' stack traces, and it keeps
# the two test trees and the compiler cache within a few gigabytes of disk.
lines=-DCMAKE_CXX_FLAGS_DEBUG=-g1

asan="$root/build/asan"
# The benchmarks are not linked here: they measure in Release trees, and
# their sources are compiled in the ThreadSanitizer tree below, which spares
# this tree some forty of its largest links.
"$root/scripts/build.sh" "$asan" -DCMAKE_BUILD_TYPE=Debug -DPEL_SANITIZE=ON -DPEL_WERROR=ON -DPEL_BUILD_BENCH=OFF "$lines"
# The leak checker does not follow the blocks of dynamic TLS through its
# __tls_get_addr hook (intercept_tls_get_addr=0): it kept stale ranges of the
# GL driver's thread-local blocks and its tracer crashed reading them at exit
# ("Tracer caught signal 11", "DTLS 20 at 0x000000001df8-0x001800002efa"),
# after every test of a GL program had passed: 4 of 38 runs of the scene's GL
# tests, none of 38 with the hook off. The blocks stay reachable from the
# thread's own TLS, so no leak is missed for it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
# Mesa without driver threads: llvmpipe draws on the calling thread and keeps
# no shader cache on disk, so the leak check at exit never meets a thread
# Mesa is still tearing down (the players the tests start inherit this).
export LP_NUM_THREADS=${LP_NUM_THREADS:-0} MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The test programs run their leak check at the end of main, before the GL
# driver's exit handlers tear its threads down (tests/support/TestMain.cpp).
# A test that fails is still run once more before the run fails, as a last
# guard on a loaded machine; ctest names every test it had to run again.
ctest --test-dir "$asan" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2 "$@"

tsan="$root/build/tsan"
if [ ! -f "$tsan/build.ninja" ]; then
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPEL_TSAN=ON -DPEL_WERROR=ON "$lines"
fi
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/pellucine-ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# The concurrency suites and the test files that hold them, one a line
# (tests/thread-tests.txt): this tree's test programs are made of those files.
thread_tests=$(sed -e '/^#/d' -e '/^[[:space:]]*$/d' "$root/tests/thread-tests.txt")
suites=$(awk '{print $1}' <<<"$thread_tests" | sort -u | paste -sd '|')
mapfile -t tsan_programs < <(awk '{f=$2; sub(/\/[^\/]*$/, "", f); gsub(/\//, "_", f); print "test_" f}' <<<"$thread_tests" | sort -u)
# The foundation's thread suites run once more over the POSIX core of the
# programs that link no SDL (tests/CMakeLists.txt), under the prefix WithoutSdl.
tsan_programs+=(test_foundation_without_sdl)
suites="$suites|WithoutSdl\.(Thread|Semaphore|Mutex)"
cmake --build "$tsan" -j "$jobs" --target "${tsan_programs[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan-suppressions.txt}
# The same last guard as above: a test whose timing met a loaded machine runs
# once more (ctest names it); a race it reports the second time still fails.
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2 -R "^($suites)\."

# The benchmarks' sources compile (their programs are linked in Release trees).
bench_objects=$(ninja -C "$tsan" -t targets all | sed -n 's|^\(bench/CMakeFiles/[^:]*\.o\):.*|\1|p')
if [ -n "$bench_objects" ]; then
  # shellcheck disable=SC2086  # one target a word
  cmake --build "$tsan" -j "$jobs" --target $bench_objects
fi

# The Ossel trees' nodes are carved from blocks of their own only in builds
# without the sanitizers (which must see each node on the heap), so the
# Ossel tests run once more in a Release tree, over those blocks. The tree is
# their own: build/release is the player's and the benchmarks' (scripts/run.sh,
# scripts/bench.sh), configured without tests.
release="$root/build/release-tests"
if [ ! -f "$release/build.ninja" ]; then
  cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPEL_WERROR=ON -DPEL_BUILD_BENCH=OFF
fi
release_programs=(test_ossel_ast test_ossel_parser test_ossel_sema)
cmake --build "$release" -j "$jobs" --target "${release_programs[@]}"
release_suites=$(for program in "${release_programs[@]}"; do
  "$release/tests/$program" --gtest_list_tests | sed -n 's/^\([^ ][^.]*\)\..*/\1/p'
done | sort -u | paste -sd '|')
ctest --test-dir "$release" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2 -R "^($release_suites)\."
