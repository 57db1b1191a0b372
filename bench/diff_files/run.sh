#!/usr/bin/env bash
# The line diff next to GNU diff on the same files, in one hyperfine run per input: shuffled
# Markdown (the worst case for a diff of lines that all match somewhere), unrelated checklists,
# and prose with 1 % of its lines changed, at 10 000 and 30 000 lines. Prints medians and ratios
# of the wall time, and of the CPU time (user + system), which a loaded machine stretches less.
#
#   bench/diff_files/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
BIN=$BUILD/bench/diff_files/folivra_diff_files
[ -x "$BIN" ] || { echo "build with: scripts/build -DFOLIVRA_BUILD_BENCH=ON" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

printf '%-11s %6s %10s %10s %7s %10s %10s %7s  %s\n' input lines "ours ms" "diff ms" ratio \
    "ours CPU" "diff CPU" ratio "our result"
for kind in shuffled unrelated prose; do
    for lines in 10000 30000; do
        dir=$WORK/$kind-$lines
        mkdir -p "$dir"
        "$BIN" --write "$kind" "$lines" "$dir"
        hyperfine -N --warmup 1 --runs 7 --export-json "$dir/t.json" \
            "$BIN $dir/a.txt $dir/b.txt" "diff $dir/a.txt $dir/b.txt" -i >/dev/null 2>&1
        result=$("$BIN" "$dir/a.txt" "$dir/b.txt")
        python3 - "$dir/t.json" "$kind" "$lines" "$result" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
ours, gnu = (statistics.median(x["times"]) * 1000 for x in r)
cpu_ours, cpu_gnu = (statistics.median(u + s for u, s in zip(x["user"], x["system"])) * 1000
                     if "user" in x and isinstance(x["user"], list) else (x["user"] + x["system"]) * 1000
                     for x in r)
print(f"{sys.argv[2]:<11} {sys.argv[3]:>6} {ours:10.1f} {gnu:10.1f} {ours / gnu:6.2f}x "
      f"{cpu_ours:10.1f} {cpu_gnu:10.1f} {cpu_ours / cpu_gnu:6.2f}x  {sys.argv[4]}")
PY
    done
done
