#!/usr/bin/env bash
# Start-up of the program on a registered library of 10 000 notes, under Xvfb, next to a bare Qt
# window program as the toolkit's floor, in one hyperfine run: launch → first window mapped, and
# launch → notes list painted with its content. Then the resident memory (VmRSS) of the idle
# program next to the idle bare window, runs interleaved. Prints medians and ratios.
#
#   bench/startup/run.sh [BUILD_DIR] [NOTES] [IDLE_MS]
#
# BASE_BUILD=dir adds the program built from an earlier commit to the memory runs, interleaved.
# IDLE_MS (default 3000) is how long each program sits idle after its first screen before its
# memory is read; DISPLAY_NUM chooses the Xvfb display (default: a random one).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${1:-build}")
NOTES=${2:-10000}
IDLE_MS=${3:-3000}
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

DISPLAY_NUM=${DISPLAY_NUM:-:$((90 + RANDOM % 100))}
Xvfb "$DISPLAY_NUM" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# One long first run lets the start-up's background work (search index, launch sync) finish, so
# the timed runs see a library that is already in step, as every later start does.
FOLIVRA_PROBE=idle FOLIVRA_PROBE_IDLE_MS=$((NOTES > 20000 ? NOTES : 20000)) "$APP" >/dev/null 2>&1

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

echo "Resident memory (VmRSS) when idle ${IDLE_MS} ms after the first screen, 5 interleaved runs each:"
for _ in 1 2 3 4 5; do
    FOLIVRA_PROBE=idle FOLIVRA_PROBE_IDLE_MS=$IDLE_MS "$BARE" 2>/dev/null | sed -n 's/^rss_kb /bare /p'
    FOLIVRA_PROBE=idle FOLIVRA_PROBE_IDLE_MS=$IDLE_MS "$APP" 2>/dev/null | sed -n 's/^rss_kb /app /p'
    if [ -n "${BASE_BUILD:-}" ]; then
        FOLIVRA_PROBE=idle FOLIVRA_PROBE_IDLE_MS=$IDLE_MS "$BASE_BUILD/bench/startup/folivra_startup_probed" \
            2>/dev/null | sed -n 's/^rss_kb /base /p'
    fi
done | python3 -c '
import statistics, sys
v = {}
for line in sys.stdin:
    k, kb = line.split()
    v.setdefault(k, []).append(int(kb) / 1024)
b, a = v["bare"], v["app"]
bare, app = statistics.median(b), statistics.median(a)
print(f"  bare Qt window (floor)  median {bare:6.1f} MB (min {min(b):.1f}, max {max(b):.1f})")
print(f"  Folivra, {sys.argv[1]} notes  median {app:6.1f} MB (min {min(a):.1f}, max {max(a):.1f})   {app / bare:.2f}x the floor, +{app - bare:.1f} MB")
if "base" in v:
    e = v["base"]
    old = statistics.median(e)
    print(f"  earlier build           median {old:6.1f} MB (min {min(e):.1f}, max {max(e):.1f})   {old / bare:.2f}x the floor; now {app / old:.2f}x of it")
' "$NOTES"
