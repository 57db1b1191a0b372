#!/usr/bin/env bash
# Times what every start pays on a registered 10 000-note library (repairPaths + rescan) next to
# the floor of any rescan, a bare recursive walk with stat of the same tree, in one hyperfine
# run; then the same work repeated inside one running process, and the first registration of
# the library from an empty database. Prints medians and the ratio to the floor.
#
#   bench/library/run.sh [BUILD_DIR] [NOTES]
#
# With HOME_DIR set, the library already generated under it is used (and its database
# replaced) instead of a new one in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
NOTES=${2:-10000}
BIN=$BUILD/bench
[ -x "$BIN/library/folivra_library_scan_bench" ] ||
    { echo "build with: scripts/build -DFOLIVRA_BUILD_BENCH=ON" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SCAN=$BIN/library/folivra_library_scan_bench
if [ -z "${HOME_DIR:-}" ]; then
    HOME_DIR=$WORK/home
    "$BIN/corpus/folivra_gen_library" --notes "$NOTES" --out "$HOME_DIR/Documents/folivra_library"
fi
LIB=$HOME_DIR/Documents/folivra_library
"$SCAN" register "$HOME_DIR"

medians() {
    python3 - "$1" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
floor = statistics.median(results[0]["times"])
for r in results:
    m = statistics.median(r["times"])
    print(f"  {r['command']:<24} median {m * 1000:7.1f} ms   {m / floor:4.2f}x the floor")
PY
}

hyperfine -N --warmup 3 --runs 40 --export-json "$WORK/startup.json" \
    -n "find (floor)" "find $LIB -type f -printf %T@\\n" \
    -n "repairPaths + rescan" "$SCAN startup $HOME_DIR" \
    -n "process start only" "$SCAN noop $HOME_DIR" >/dev/null
echo "Start-up scan of $NOTES registered notes (whole processes):"
medians "$WORK/startup.json"
"$SCAN" repeat "$HOME_DIR" 30

# The first registration, until the library is searchable: each run prints its own split.
echo "First registration of $NOTES notes from an empty database, then the first search:"
for _ in 1 2 3; do "$SCAN" register "$HOME_DIR"; done
