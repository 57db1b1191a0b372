#!/usr/bin/env bash
# Start-up of the program on a registered library of 10 000 notes, under Xvfb, next to a bare Qt
# window program as the toolkit's floor, in one hyperfine run: launch → first window mapped, and
# launch → notes list painted with its content. Then the resident memory of the idle program.
# Prints medians and ratios.
#
#   bench/startup/run.sh [BUILD_DIR] [NOTES]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${1:-build}")
NOTES=${2:-10000}
BIN=$BUILD/bench
APP=$BIN/startup/folivra_startup_probed
BARE=$BIN/startup/folivra_bare_window
[ -x "$APP" ] || { echo "build with: scripts/build -DFOLIVRA_BUILD_BENCH=ON" >&2; exit 1; }

WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# A private home: the program finds its library, settings and keychain fallback there only.
export HOME=$WORK/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$WORK/run LANG=en_US.UTF-8 LANGUAGE=en
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Folivra" && chmod 700 "$XDG_RUNTIME_DIR"
"$BIN/corpus/folivra_gen_library" --notes "$NOTES" --out "$HOME/Documents/folivra_library"
"$BIN/library/folivra_library_scan_bench" register "$HOME" 2>/dev/null
printf '[General]\nagreement_accepted=true\n' >"$XDG_CONFIG_HOME/Folivra/Folivra.conf"

DISPLAY_NUM=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY_NUM" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# One long first run lets the start-up's background work (search index, launch sync) finish, so
# the timed runs see a library that is already in step, as every later start does.
FOLIVRA_PROBE=idle FOLIVRA_PROBE_IDLE_MS=20000 "$APP" >/dev/null 2>&1

hyperfine -N --warmup 3 --runs 30 --export-json "$WORK/startup.json" \
    -n "bare Qt window (floor)" "env FOLIVRA_PROBE=window $BARE" \
    -n "Folivra: window mapped" "env FOLIVRA_PROBE=window $APP" \
    -n "Folivra: notes list shown" "env FOLIVRA_PROBE=list $APP" >/dev/null
echo "Start-up with $NOTES registered notes (launch → moment, whole processes, under Xvfb):"
python3 - "$WORK/startup.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
floor = statistics.median(results[0]["times"])
for r in results:
    m = statistics.median(r["times"])
    print(f"  {r['command']:<28} median {m * 1000:7.1f} ms   {m / floor:5.2f}x the floor")
PY

echo "Resident memory of the idle program (3 s after the list is shown), 5 runs:"
for _ in 1 2 3 4 5; do FOLIVRA_PROBE=idle "$APP" 2>/dev/null | sed -n 's/^rss_kb //p'; done |
    python3 -c 'import statistics,sys; v=[int(x) for x in sys.stdin]; print(f"  median {statistics.median(v)/1024:.1f} MB (min {min(v)/1024:.1f}, max {max(v)/1024:.1f})")'
