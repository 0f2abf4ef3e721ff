#!/bin/sh
# The release's launcher for Linux, installed twice in the package's bin/:
#   libseek COMMAND [OPTIONS] ARGUMENTS     runs bin/libseek.exe
#   libseek-gui [LIBRARY | FOLDER]...        runs bin/libseek-gui.exe on the X display
# It runs the program beside it under Wine, from wherever the package was
# unpacked (a link to it on the PATH will do). Its Wine prefixes are its own,
# under the user's data folder ($XDG_DATA_HOME/seektools, or
# ~/.local/share/seektools), made on first use: wineprefix, with the null
# graphics driver, for libseek, whose boxes are printed; wineprefix-window,
# with the X11 driver, for the window. SEEKTOOLS_DATA names another folder.
# Library and file names may be Unix paths: Wine maps them onto its drive
# for the root folder.
set -eu
here=$(dirname "$(readlink -f "$0")")
name=$(basename "$0")
case $name in
libseek-gui*) name=libseek-gui ;;
*) name=libseek ;;
esac
guard_name=$name
# shellcheck source=tools/wine-guards.sh
. "$here/wine-guards.sh"

command -v wine >/dev/null 2>&1 || guard_fail "no wine on the PATH: install Wine with its 32-bit part (Debian: wine and wine32:i386)"
program=$here/$name.exe
[ -f "$program" ] || guard_fail "no $program beside the launcher: unpack the whole package"

data=${SEEKTOOLS_DATA:-}
if [ -z "$data" ]; then
    case ${XDG_DATA_HOME:-} in
    /*) data=$XDG_DATA_HOME/seektools ;;
    *)
        [ -n "${HOME:-}" ] || guard_fail "neither XDG_DATA_HOME nor HOME is set: no folder for the Wine prefix"
        data=$HOME/.local/share/seektools
        ;;
    esac
fi
mkdir -p "$data"

# Two first calls at once make the prefix once.
set_up_once() {
    if command -v flock >/dev/null 2>&1; then
        flock "$data/.setup.lock" "$@"
    else
        "$@"
    fi
}

guard_arguments "$program" "$@"
if [ "$name" = libseek ]; then
    guard_no_show_boxes "$@"
    prefix=$data/wineprefix
    if ! grep -qs '"Graphics"="null"' "$prefix/user.reg"; then
        echo "libseek: setting up the Wine prefix $prefix (once)" >&2
        set_up_once "$here/wine-prefix.sh" up "$prefix"
    fi
    guard_hold_desktop "$here/wine-run.sh" "$prefix" "$here/libseek-desktop.exe"
else
    [ -n "${DISPLAY:-}" ] || guard_fail "no X display (DISPLAY is not set)"
    prefix=$data/wineprefix-window
    if ! grep -qs '"Graphics"="x11"' "$prefix/user.reg"; then
        echo "libseek-gui: setting up the Wine prefix $prefix (once)" >&2
        set_up_once sh -c 'WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= &&
            export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES &&
            { [ -f "$1/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1; } &&
            wine reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d x11 /f </dev/null >/dev/null 2>&1' sh "$prefix"
    fi
fi

status=0
"$here/wine-run.sh" "$prefix" "$program" "$@" || status=$?
exit $status
