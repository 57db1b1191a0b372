#!/usr/bin/env bash
# Makes the Debian package from the existing build directory (nothing is rebuilt), unpacks it into
# a temporary root, validates the desktop entry and the AppStream metadata it installs, and starts
# the unpacked program offscreen.
# Usage: package_test.sh <build dir>
set -euo pipefail
BUILD_DIR=$1
SKIP=77

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (scripts/install-deps installs it)"
        exit $SKIP
    fi
done
if [ ! -x "$BUILD_DIR/src/folivra" ]; then
    echo "FAIL: $BUILD_DIR/src/folivra is not built"
    exit 1
fi

WORK=$(mktemp -d)
PID=
cleanup() {
    if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill -KILL "$PID"; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

echo "== package"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 \
    || { cat "$WORK/cpack.log"; exit 1; }
DEB=$(ls "$WORK"/out/folivra_*.deb)
echo "$DEB"

echo "== dependencies"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "$DEPENDS"
for dep in libqt6widgets6 libqt6network6 libsqlite3-0 qt6-qpa-plugins; do
    case "$DEPENDS" in
        *"$dep"*) ;;
        *) echo "FAIL: Depends lacks $dep"; exit 1 ;;
    esac
done

echo "== unpack"
ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
DESKTOP="$ROOT/usr/share/applications/app.folivra.Folivra.desktop"
METAINFO="$ROOT/usr/share/metainfo/app.folivra.Folivra.metainfo.xml"
test -x "$ROOT/usr/bin/folivra"
for size in 16 24 32 48 64 128 256 512; do
    test -f "$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/app.folivra.Folivra.png" \
        || { echo "FAIL: no ${size}x${size} icon"; exit 1; }
done
test -f "$ROOT/usr/share/icons/hicolor/scalable/apps/app.folivra.Folivra.svg"

echo "== desktop-file-validate"
desktop-file-validate "$DESKTOP"
grep -qx "Exec=folivra" "$DESKTOP"
grep -qx "Icon=app.folivra.Folivra" "$DESKTOP"

echo "== appstreamcli validate"
appstreamcli validate --no-net "$METAINFO"

echo "== start offscreen"
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR/run"
chmod 700 "$HOME_DIR/run"
env -i PATH=/usr/bin:/bin HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" \
    QT_QPA_PLATFORM=offscreen "$ROOT/usr/bin/folivra" >"$WORK/run.log" 2>&1 &
PID=$!
sleep 4
if ! kill -0 "$PID" 2>/dev/null; then
    wait "$PID" || true
    cat "$WORK/run.log"
    echo "FAIL: the program ended on its own"
    exit 1
fi
# A termination signal closes it like the close button: it must end cleanly.
kill -TERM "$PID"
status=0
wait "$PID" || status=$?
PID=
cat "$WORK/run.log"
if [ "$status" -ne 0 ]; then
    echo "FAIL: exit status $status after SIGTERM"
    exit 1
fi
test -d "$HOME_DIR/Documents/folivra_library" || { echo "FAIL: no library created"; exit 1; }
echo "PASS"
