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
echo "sqlite3 shell, .timer on, the plain query alone (median of 30, real time):"
shell_timer() {
    { echo ".output /dev/null"; echo ".timer on"; for _ in $(seq 30); do echo "$1;"; done; } \
        | sqlite3 "$DB" 2>&1 | sed -n 's/^Run Time: real \([0-9.]*\).*/\1/p' | sort -n \
        | awk '{ v[NR] = $1 } END { printf "%9.3f ms\n", v[int((NR + 1) / 2)] * 1000 }'
}
printf '  %-16s' "first page"; shell_timer "$Q_FIRST"
printf '  %-16s' "deep page"; shell_timer "$Q_DEEP"
printf '  %-16s' "days"; shell_timer "$Q_DAYS"

# 2. The screen from being opened to its first page painted, in one process.
"$BENCH" open "$HOME_DIR" 20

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
