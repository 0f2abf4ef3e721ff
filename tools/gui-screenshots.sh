#!/bin/sh
# Pictures libseek-gui's main states (results, context menu, source pane in
# edit, errors list, replace preview, compile messages) on a virtual X
# display and saves them as docs/screenshots/*.png: at 100% (1280x800), then
# at 200% (2560x1600, NAME-200.png), the prefix's DPI set for each. Needs a mingw build (LIBSEEK_BUILD, default
# build/main), Xvfb (Debian's xvfb, installed when missing and run as root)
# and python3.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LIBSEEK_BUILD:-$root/build/main}
case $build in
/*) ;;
*) build=$PWD/$build ;;
esac
driver=$build/bin/libseek_gui_screenshots.exe
if [ ! -f "$driver" ] || [ ! -f "$build/bin/host/libseek-gui.exe" ]; then
    echo "gui-screenshots: build the targets libseek-gui and libseek_gui_screenshots in $build first" >&2
    exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb
fi

work=$(mktemp -d)
display=
xvfb_pid=
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck does not follow
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
for n in 91 92 93 94 95 96 97 98 99; do
    if [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "gui-screenshots: no free X display :91 to :99" >&2; exit 2; }
Xvfb "$display" -screen 0 2600x1700x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 1

# A prefix of its own with Wine's X11 driver; unmanaged windows, so that Wine
# draws their frames with no window manager on the display.
WINEPREFIX=$build/wineprefix-screenshots
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
DISPLAY=$display
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1
fi
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1

mkdir -p "$work/shots" "$root/docs/screenshots"
status=0
for scale in 100 200; do
    dpi=$((96 * scale / 100))
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
    wineserver -k </dev/null >/dev/null 2>&1 || true
    suffix=
    [ "$scale" = 100 ] || suffix=-$scale
    rm -rf "$work/libraries" && mkdir -p "$work/libraries"
    cp "$root"/samples/*.qxl "$work/libraries/"
    # The pictures taken are kept even when a later state could not be reached.
    (cd "$work/libraries" && wine "$driver" 'Z:'"$work/shots" "$suffix") || status=1
done
for bmp in "$work"/shots/*.bmp; do
    name=$(basename "$bmp" .bmp)
    python3 "$root/tools/bmp-to-png.py" "$bmp" "$root/docs/screenshots/$name.png"
    echo "docs/screenshots/$name.png"
done
wineserver -k </dev/null >/dev/null 2>&1 || true
exit $status
