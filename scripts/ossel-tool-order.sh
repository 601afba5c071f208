#!/usr/bin/env bash
# ossel-tool-order.sh TOOL OUTPUT [SOURCE...]: writes to OUTPUT the linker
# names of the functions TOOL (ossel-check) runs on each SOURCE, plainly,
# with --types and with --report, one a line in name order: the ORDER list
# of pel_ossel_tool (tools/CMakeLists.txt). Without a SOURCE it checks the
# generated source of the peak-memory benchmark (bench/OsselSources.h).
# Counts the calls with valgrind's callgrind; run it on a Release build and
# commit the list again when the tool's code changes much (a stale list only
# costs resident memory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$1
output=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=("$@")
if [ ${#sources[@]} -eq 0 ]; then
  cat > "$work/source.cpp" <<'CPP'
#include <cstdio>
#include "OsselSources.h"
int main() {
  const std::string& text = bench::OsselAnalysisSource();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
CPP
  g++ -std=c++20 -O1 -I "$root/bench" "$work/source.cpp" -o "$work/source" -lbenchmark -lpthread
  "$work/source" > "$work/bench.ossel"
  sources=("$work/bench.ossel")
fi
run=0
for source in "${sources[@]}"; do
  for mode in "" --types --report; do
    run=$((run + 1))
    # Exit status 1 is a source with diagnostics.
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/run$run.out" \
      "$tool" $mode "$source" > /dev/null 2> "$work/run$run.log" || [ $? -eq 1 ]
  done
done
python3 - "$output" "$work"/run*.out <<'PY'
import re, sys
names = set()
for path in sys.argv[2:]:
    # A function's name comes once, where callgrind first meets it (as the
    # function of a cost block, fn=, or as a callee, cfn=), later only its
    # number; each fn= block is a function the run entered. "'N" marks a
    # recursion level of the same function; a name "0x..." is code without
    # a symbol.
    known, entered = {}, set()
    for line in open(path, errors="replace"):
        match = re.match(r"^(c?fn)=\((\d+)\)(?: (.+))?$", line)
        if not match:
            continue
        if match.group(3):
            known[match.group(2)] = re.sub(r"'\d+$", "", match.group(3).strip())
        if match.group(1) == "fn":
            entered.add(match.group(2))
    names.update(known[i] for i in entered if i in known and not known[i].startswith(("(", "0x")))
with open(sys.argv[1], "w") as out:
    out.write("".join(name + "\n" for name in sorted(names)))
PY
echo "$output: $(wc -l < "$output") functions"
