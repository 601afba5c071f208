#!/usr/bin/env bash
# fuzz.sh [TARGET|all] [SECONDS]: builds the libFuzzer targets of fuzz/ with
# clang in build/fuzz (every library instrumented, AddressSanitizer and
# UndefinedBehaviorSanitizer on) and fuzzes one target, or each in turn, for
# SECONDS (default 60) at low priority. A single allocation above 512 MiB, a
# process above 2 GiB and an input that runs longer than 10 s count as
# findings, like crashes, leaks and undefined behaviour.
#
# libFuzzer's inputs grow to -max_len bytes: twice the largest seed, at least
# 4,096, or what the target names in a line "// fuzz-max-len: N" (a target
# whose faults need large inputs, such as way systems of thousands of points).
#
# New corpus inputs go to build/fuzz/corpus/TARGET, findings to
# build/fuzz/findings/TARGET, the log to build/fuzz/logs/TARGET.log. A finding,
# once mended, is kept in fuzz/crashes/TARGET: the test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-all}
seconds=${2:-60}
dir="$root/build/fuzz"

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/pellucine-ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$dir/build.ninja" ]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEL_FUZZ=ON -DPEL_BUILD_TESTS=OFF -DPEL_BUILD_BENCH=OFF
fi

if [ "$target" = all ]; then
  targets=$(cd "$root/fuzz/targets" && ls ./*.cpp | sed 's|^\./||; s|\.cpp$||')
  flock "$dir/.build-lock" cmake --build "$dir" -j "${PEL_JOBS:-$(nproc)}" --target pel_fuzzers
else
  targets=$target
  # Two fuzzers may run at once: their builds take turns.
  flock "$dir/.build-lock" cmake --build "$dir" -j "${PEL_JOBS:-$(nproc)}" --target "fuzz_$target"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan-suppressions.txt}
status=0
for t in $targets; do
  exe="$dir/fuzz/fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "no fuzz target $t" >&2
    exit 2
  fi
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t" "$dir/logs"
  dict=()
  [ -f "$root/fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  seeds=("$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/crashes/$t" ] && seeds+=("$root/fuzz/crashes/$t")
  max_len=$(sed -n 's|^// fuzz-max-len: \([0-9][0-9]*\)$|\1|p' "$root/fuzz/targets/$t.cpp" | head -1)
  if [ -z "$max_len" ]; then
    largest=$(find "${seeds[@]}" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -1)
    max_len=$(( 2 * ${largest:-0} > 4096 ? 2 * ${largest:-0} : 4096 ))
  fi
  echo "== $t: $seconds s, inputs up to $max_len bytes (log: $dir/logs/$t.log)"
  if ! nice -n 19 "$exe" "${dict[@]}" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/findings/$t/" \
      "$dir/corpus/$t" "${seeds[@]}" >"$dir/logs/$t.log" 2>&1; then
    echo "   FINDING: see $dir/logs/$t.log and $dir/findings/$t/"
    status=1
  fi
  # The last status line: executions, coverage, features, corpus size.
  grep -E '^#[0-9]+' "$dir/logs/$t.log" | tail -1 | sed 's/^/   /' || true
done
exit $status
