#!/usr/bin/env bash
# History with 200 000 events over two years: the first page, a page 18 months back and
# daysWithEvents. Prints medians and ratios of (1) each read in one process next to the same
# statement through the sqlite3 C API and the sqlite3 shell's timer, (2) the history screen
# from being opened to its first page painted, (3) whole processes next to the sqlite3 shell.
#
#   bench/history/run.sh [BUILD_DIR] [EVENTS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
EVENTS=${2:-200000}
BENCH=$BUILD/bench/history/folivra_history_bench
[ -x "$BENCH" ] || { echo "build with: scripts/build -DFOLIVRA_BUILD_BENCH=ON" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
HOME_DIR=$WORK/home
DB=$("$BENCH" path "$HOME_DIR" | tail -1)
NOW=$(($(date +%s) * 1000))
SPAN=$((2 * 365 * 86400 * 1000))
STEP=$((SPAN / EVENTS))
# The journal is made by the program (its schema); the events are poured in by the shell.
sqlite3 "$DB" <<SQL
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < $EVENTS - 1)
INSERT INTO events (ts, action, note_id, title, folder_path, snippet)
SELECT $NOW - x * $STEP,
       CASE x % 4 WHEN 0 THEN 'edit' WHEN 1 THEN 'open' WHEN 2 THEN 'check' ELSE 'create' END,
       'note-' || (x % 5000), 'Note ' || (x % 5000), 'Work/Projects', 'changed line ' || x
FROM n;
SQL
ANCHOR=$((NOW - 548 * 86400 * 1000))
echo "$(sqlite3 "$DB" 'SELECT count(*) FROM events') events; deep anchor 18 months back ($ANCHOR)"

Q_FIRST="SELECT ts, action, note_id, title, folder_path, snippet FROM events ORDER BY ts DESC LIMIT 50"
Q_DEEP="SELECT ts, action, note_id, title, folder_path, snippet FROM events WHERE ts < $ANCHOR ORDER BY ts DESC LIMIT 50"
Q_DAYS="SELECT DISTINCT date(ts / 1000, 'unixepoch', 'localtime') FROM events"

# 1. The reads themselves, in one process: ours next to the statement it runs, and the sqlite3
#    shell's own timer on the plain query that reads the same rows (median of 30 runs of each).
"$BENCH" repeat "$HOME_DIR" "$ANCHOR" 30
# The shell's timer counts whole milliseconds, too coarse for a page: a page's statement is run
# 1000 times in one shell and the same shell running "SELECT 1" 1000 times is taken off.
echo "sqlite3 shell, the plain query alone (median of 5; pages: 1000 runs less 1000 empty ones):"
shell_each() {
    local reps=$1 q=$2 best=()
    for _ in 1 2 3 4 5; do
        local t0 t1 t2
        t0=$(date +%s%N)
        { for _ in $(seq "$reps"); do echo "$q;"; done; } | sqlite3 "$DB" >/dev/null
        t1=$(date +%s%N)
        { for _ in $(seq "$reps"); do echo "SELECT 1;"; done; } | sqlite3 "$DB" >/dev/null
        t2=$(date +%s%N)
        best+=("$(( (t1 - t0) - (t2 - t1) ))")
    done
    printf '%s\n' "${best[@]}" | sort -n | sed -n 3p \
        | awk -v n="$reps" '{ printf "%9.3f ms per statement\n", $1 / n / 1e6 }'
}
printf '  %-16s' "first page"; shell_each 1000 "$Q_FIRST"
printf '  %-16s' "deep page"; shell_each 1000 "$Q_DEEP"
printf '  %-16s' "days"; shell_each 1 "$Q_DAYS"
printf '  %-16s' "days (ours)"; shell_each 1 "SELECT ts FROM events ORDER BY ts"

# 2. The screen from being opened to its first page painted, in one process.
"$BENCH" open "$HOME_DIR" 20 2>/dev/null

# 3. Whole processes: what a run of ours costs next to a run of the sqlite3 shell, and how much
#    of it is only starting a Qt program.
hyperfine -N --warmup 3 --runs 30 --export-json "$WORK/h.json" \
    -n "sqlite3 first page" "sqlite3 $DB \"$Q_FIRST\"" \
    -n "folivra first page" "$BENCH first $HOME_DIR" \
    -n "sqlite3 deep page" "sqlite3 $DB \"$Q_DEEP\"" \
    -n "folivra deep page" "$BENCH deep $HOME_DIR $ANCHOR" \
    -n "sqlite3 days" "sqlite3 $DB \"$Q_DAYS\"" \
    -n "folivra daysWithEvents" "$BENCH days $HOME_DIR" \
    -n "folivra loaded only" "$BENCH bare $HOME_DIR" \
    -n "folivra process only" "$BENCH noop $HOME_DIR" \
    -n "folivra screen shown" "$BENCH shown $HOME_DIR" >/dev/null
echo "Whole processes (median of 30; ratio to the sqlite3 shell reading the same rows):"
python3 - "$WORK/h.json" <<'PY'
import json, statistics, sys
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(sys.argv[1]))["results"]}
base = r["folivra process only"]
for name, ours in (("first page", "folivra first page"), ("deep page", "folivra deep page"),
                   ("days", "folivra daysWithEvents")):
    shell = r["sqlite3 " + name]
    print(f"  {name:<11} sqlite3 {shell*1000:7.1f} ms   folivra {r[ours]*1000:7.1f} ms"
          f"   ratio {r[ours]/shell:5.2f}x   (folivra minus its own start {max(r[ours]-base,0)*1000:6.1f} ms)")
print(f"  folivra loaded and returned before Qt starts  {r['folivra loaded only']*1000:6.1f} ms")
print(f"  folivra with Qt started and databases opened  {base*1000:6.1f} ms")
print(f"  folivra started, history screen shown          {r['folivra screen shown']*1000:6.1f} ms")
PY
