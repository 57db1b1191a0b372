#!/usr/bin/env bash
# Sets up a walk through the profile, the Yandex sign-in and the sync screen of the real program
# against the two cloud emulators, under an X display of your choosing:
#
#   tests/ui/walk/clouds_walk_setup.sh BUILD_DIR WORK_DIR DISPLAY [DELAY_MS]
#
# Everything lives under WORK_DIR: a throw-away home whose settings file points the program at the
# emulators (and at a closed port for the product site), a small library, and a stand-in
# "xdg-open" that plays the browser by loading the address and following its redirects, which is
# how the Google sign-in reaches the program's loopback port. Prints the Yandex token to paste,
# then starts the program and leaves it and the emulators running; their process ids are in
# WORK_DIR/pids. "echo list > WORK_DIR/emulators.in" appends what each cloud holds to
# WORK_DIR/emulators.out.
set -euo pipefail
BUILD=$(realpath "$1")
WORK=$(realpath -m "$2")
DISPLAY_NAME=$3
DELAY=${4:-0}
mkdir -p "$WORK/bin" "$WORK/home/.config/Folivra" "$WORK/run"
chmod 700 "$WORK/run"
LIB=$WORK/home/Documents/folivra_library
mkdir -p "$LIB/Ideas" "$LIB/Work"
printf '# Garden\n\nPlant tulips along the fence.\n' >"$LIB/Ideas/garden.md"
printf '# Quarterly plan\n\n- [ ] budget\n- [x] hiring\n' >"$LIB/Work/quarterly plan.md"
printf '# Reading list\n\n1. Dune\n2. Solaris\n' >"$LIB/reading list.md"

cat >"$WORK/bin/xdg-open" <<'SH'
#!/bin/sh
echo "$(date +%T) open $1" >>"$(dirname "$0")/../browser.log"
exec curl -s -L -o /dev/null "$1"
SH
chmod +x "$WORK/bin/xdg-open"

[ -p "$WORK/emulators.in" ] || mkfifo "$WORK/emulators.in"
"$BUILD/tests/fakes/folivra_cloud_emulators" --delay "$DELAY" --commands "$WORK/emulators.in" \
    </dev/null >"$WORK/emulators.out" 2>&1 &
echo "$!" >"$WORK/pids"
for _ in $(seq 50); do grep -q "yandex token" "$WORK/emulators.out" && break; sleep 0.1; done
{
    echo "[General]"
    echo "agreement_accepted=true"
    echo "last_seen_version=1.0.0"
    echo
    sed -n '/^\[config\]/,/^$/p' "$WORK/emulators.out"
    echo "product_site=http://127.0.0.1:9"
} >"$WORK/home/.config/Folivra/Folivra.conf"
grep "yandex token" "$WORK/emulators.out"

HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share \
XDG_RUNTIME_DIR=$WORK/run PATH="$WORK/bin:$PATH" DISPLAY=$DISPLAY_NAME QT_QPA_PLATFORM=xcb \
    "$BUILD/src/folivra" >"$WORK/folivra.log" 2>&1 &
echo "$!" >>"$WORK/pids"
