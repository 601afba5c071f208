#!/usr/bin/env bash
# bench.sh [FILTER]: builds the benchmarks in Release and runs every ratio
# benchmark (the engine against its reference, alternating in order, in the
# same run), then prints each median ratio beside its goal. FILTER (a regex)
# picks benchmark programs by name; BENCH_REPETITIONS sets the repetitions
# (default 3). A counter X with a counter goal_X beside it (an absolute goal,
# such as engine_ns and goal_engine_ns) gets a row of its own. The machine's
# load changes the figures: compare ratios, not times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DPEL_BUILD_TESTS=OFF > /dev/null
filter=${1:-.}
reps=${BENCH_REPETITIONS:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for program in "$build"/bench/bench_*; do
  name=$(basename "$program")
  [[ -x "$program" && "$name" =~ $filter ]] || continue
  # The results go to a file of their own: a program's log may write to its
  # standard output.
  if ! "$program" --benchmark_filter='Ratio' --benchmark_repetitions="$reps" \
      --benchmark_report_aggregates_only=true --benchmark_out="$out/$name.json" --benchmark_out_format=json \
      > "$out/$name.out" 2> "$out/$name.err"; then
    echo "$name: failed (see its output: $program --benchmark_filter=Ratio)"
  fi
done
python3 - "$out" <<'PY'
import json, os, sys
rows = []
for file in sorted(os.listdir(sys.argv[1])):
    if not file.endswith(".json"):
        continue
    try:
        data = json.load(open(os.path.join(sys.argv[1], file)))
    except ValueError:
        print(f"{file[:-5]}: its results could not be read")
        continue
    for b in data.get("benchmarks", []):
        if b.get("aggregate_name", "median") != "median" or "ratio" not in b:
            continue
        name = b.get("run_name", b["name"])
        goal = b.get("goal")
        if goal is None:
            verdict = "no goal"
        else:
            verdict = "meets goal" if b["ratio"] <= goal else "above goal"
        rows.append((file[:-5], name, b["ratio"], goal, verdict))
        for key in sorted(b):
            measure = key[len("goal_"):]
            if not key.startswith("goal_") or measure not in b:
                continue
            verdict = "meets goal" if b[measure] <= b[key] else "above goal"
            rows.append((file[:-5], f"{name} [{measure}]", b[measure], b[key], verdict))
width = max((len(r[0]) + len(r[1]) for r in rows), default=20) + 3
print(f"{'benchmark':<{width}} {'ratio':>8} {'goal':>10}   ([measure]: that counter against its goal)")
def number(value, digits):
    return f"{value:.{digits}f}" if abs(value) < 1000 else f"{value:.0f}"
def short(value):
    text = number(value, 2)
    return text.rstrip("0").rstrip(".") if "." in text else text
for program, name, ratio, goal, verdict in rows:
    goal_text = "<= " + short(goal) if goal is not None else "-"
    print(f"{program + ': ' + name:<{width}} {number(ratio, 3):>8} {goal_text:>10}  {verdict}")
goals = [r for r in rows if r[3] is not None]
print(f"{sum(r[4] == 'meets goal' for r in goals)} of {len(goals)} goals met")
PY
