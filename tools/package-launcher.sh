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

# The graphics driver that PREFIX has been set up with is DRIVER.
prefix_has_driver() {
    grep -qs "\"Graphics\"=\"$2\"" "$1/user.reg"
}

# x11_prefix_up PREFIX: makes PREFIX for the window, with the X11 driver.
# shellcheck disable=SC2317 # run by set_up_once, as its COMMAND
x11_prefix_up() {
    WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= &&
        export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES &&
        { [ -f "$1/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1; } &&
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f </dev/null >/dev/null 2>&1
}

# set_up_once PREFIX DRIVER COMMAND...: runs COMMAND to make PREFIX unless it
# has DRIVER already. Of several first calls at once, one makes it and the
# others wait for it: a second set-up would restart the prefix's server
# under the first call's program.
set_up_once() {
    prefix_has_driver "$1" "$2" && return 0
    set_up_prefix=$1
    set_up_driver=$2
    shift 2
    echo "$name: setting up the Wine prefix $set_up_prefix (once)" >&2
    command -v flock >/dev/null 2>&1 && exec 9>"$data/setup.lock" && flock 9
    # The lock is not passed on: the prefix's server, which outlives this
    # call, would hold it.
    prefix_has_driver "$set_up_prefix" "$set_up_driver" || "$@" 9>&- ||
        guard_fail "could not set up the Wine prefix $set_up_prefix"
    exec 9>&-
}

guard_arguments "$program" "$@"
if [ "$name" = libseek ]; then
    guard_no_show_boxes "$@"
    prefix=$data/wineprefix
    set_up_once "$prefix" null "$here/wine-prefix.sh" up "$prefix"
    guard_hold_desktop "$here/wine-run.sh" "$prefix" "$here/libseek-desktop.exe"
else
    [ -n "${DISPLAY:-}" ] || guard_fail "no X display (DISPLAY is not set)"
    prefix=$data/wineprefix-window
    set_up_once "$prefix" x11 x11_prefix_up "$prefix"
fi

status=0
"$here/wine-run.sh" "$prefix" "$program" "$@" || status=$?
exit $status
