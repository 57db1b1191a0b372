#!/usr/bin/env bash
# Times what every start pays on a registered 10 000-note library (repairPaths + rescan) next to
# the floor of any rescan, a bare recursive walk with stat of the same tree; then the first
# registration of the library from an empty database. Both side by side in one hyperfine run.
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
"$BIN/corpus/folivra_gen_library" --notes "$NOTES" --out "$LIB"
"$BIN/library/folivra_library_scan_bench" register "$HOME_DIR"

hyperfine -N --warmup 3 --runs 30 --export-markdown "$WORK/startup.md" \
    -n "find (floor)" "find $LIB -type f -printf %T@\\n" \
    -n "repairPaths + rescan" "$BIN/library/folivra_library_scan_bench startup $HOME_DIR" \
    -n "process start only" "$BIN/library/folivra_library_scan_bench noop $HOME_DIR"
hyperfine -N --warmup 1 --runs 5 \
    -n "first registration" "$BIN/library/folivra_library_scan_bench register $HOME_DIR"
