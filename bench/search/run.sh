#!/usr/bin/env bash
# The search index's share of a start and of a first registration, at 10 000 and 50 000
# generated notes, in one run with the runs of each size interleaved:
#   register  empty databases → the rescan that registers every note → the index check, which
#             builds the prefilter (goal: the two together within 3 s at 50 000)
#   check     the index check of a start on an unchanged library (the prefilter read back)
#   rebuild   the same check with the prefilter's file gone: the build every start paid while the
#             prefilter lived in memory only (the floor the check is held against)
# Prints medians (ms), the check's ratio to the rebuild, and the prefilter's memory.
# The search timings themselves are in folivra_bench_search.
#
#   bench/search/run.sh [BUILD_DIR] [SIZES] [RUNS]
#
# BASE_BUILD=dir adds the same driver built from an earlier commit (copy index_build_bench.cpp
# there), interleaved in the same run: its check and its registration's index share.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${1:-build}")
SIZES=${2:-10000,50000}
RUNS=${3:-5}
BIN=$BUILD/bench
DRIVER=$BIN/search/folivra_index_build_bench
[ -x "$DRIVER" ] || { echo "build with: scripts/build -DFOLIVRA_BUILD_BENCH=ON" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for n in ${SIZES//,/ }; do
    "$BIN/corpus/folivra_gen_library" --notes "$n" --out "$WORK/$n/Documents/folivra_library" >/dev/null
done
BASE=
[ -n "${BASE_BUILD:-}" ] && BASE=$(realpath "$BASE_BUILD")/bench/search/folivra_index_build_bench
python3 - "$DRIVER" "$WORK" "$SIZES" "$RUNS" "$BASE" <<'PY'
import statistics, subprocess, sys
driver, work, sizes, runs = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3].split(",")], int(sys.argv[4])
base = sys.argv[5] if len(sys.argv) > 5 and sys.argv[5] else None
def run(mode, n, program=driver):
    out = subprocess.run([program, mode, f"{work}/{n}"], check=True, capture_output=True, text=True).stdout.split()
    return {out[i]: int(out[i + 1]) for i in range(0, len(out), 2)}
results = {}
for r in range(runs):
    for n in sizes:
        steps = [("register", driver), ("check", driver), ("rebuild", driver), ("check", driver)]
        if base:
            # The earlier build leaves its own files: its registration first, then its checks, then
            # a registration by this build, so this build's checks find the files it writes.
            steps = [("register", base), ("base check", base), ("base check", base)] + steps
        for mode, program in steps:
            key = "base register" if program == base and mode == "register" else mode
            results.setdefault((n, key), []).append(run(mode.replace("base ", ""), n, program))
med = lambda n, mode, key: statistics.median(x[key] for x in results[(n, mode)])
print(f"Index share of start-up and registration (medians of {runs} interleaved runs, ms):")
print(f"{'notes':>7} {'register: rescan':>17} {'+ index':>8} {'= total':>8} {'check':>7} {'rebuild':>8} {'check/rebuild':>14} {'filter KB idle':>15} {'longest stall (index)':>22}")
for n in sizes:
    rs, ri = med(n, "register", "rescan_ms"), med(n, "register", "index_ms")
    c, b = med(n, "check", "index_ms"), med(n, "rebuild", "index_ms")
    kb = med(n, "check", "filter_kb")
    stall = max(x.get("index_stall_ms", 0) for mode in ("register", "check", "rebuild") for x in results[(n, mode)])
    print(f"{n:>7} {rs:>17.0f} {ri:>8.0f} {rs + ri:>8.0f} {c:>7.0f} {b:>8.0f} {c / b:>14.3f} {kb:>15.0f} {stall:>22.0f}")
if base:
    print("The earlier build, same run (its check rebuilt the prefilter in memory at every start):")
    print(f"{'notes':>7} {'register: rescan':>17} {'+ index':>8} {'check':>7} {'filter KB idle':>15} {'check now/then':>15} {'index now/then':>14}")
    for n in sizes:
        rs, ri = med(n, "base register", "rescan_ms"), med(n, "base register", "index_ms")
        c, kb = med(n, "base check", "index_ms"), med(n, "base check", "filter_kb")
        print(f"{n:>7} {rs:>17.0f} {ri:>8.0f} {c:>7.0f} {kb:>15.0f} {med(n, 'check', 'index_ms') / c:>15.3f} {med(n, 'register', 'index_ms') / ri:>14.3f}")
PY
