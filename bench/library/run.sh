#!/usr/bin/env bash
# Times what every start pays on a registered 10 000-note library (repairPaths + rescan) next to
# the floor of any rescan, a bare recursive walk with stat of the same tree, in one hyperfine
# run; then the same work repeated inside one running process, and the first registration of
# the library from an empty database. Prints medians and the ratio to the floor.
#
#   bench/library/run.sh [BUILD_DIR] [NOTES]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
NOTES=${2:-10000}
BIN=$BUILD/bench
[ -x "$BIN/library/folivra_library_scan_bench" ] ||
    { echo "build with: scripts/build -DFOLIVRA_BUILD_BENCH=ON" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
HOME_DIR=$WORK/home
LIB=$HOME_DIR/Documents/folivra_library
SCAN=$BIN/library/folivra_library_scan_bench
"$BIN/corpus/folivra_gen_library" --notes "$NOTES" --out "$LIB"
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

hyperfine -N --warmup 1 --runs 5 --export-json "$WORK/register.json" \
    -n "find (floor)" "find $LIB -type f -printf %T@\\n" \
    -n "first registration" "$SCAN register $HOME_DIR" >/dev/null
echo "First registration of $NOTES notes from an empty database:"
medians "$WORK/register.json"
