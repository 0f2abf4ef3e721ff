#!/bin/sh
# Creates and serves the Wine prefix that the Windows tests run in.
#   wine-prefix.sh up PREFIX    make the prefix (null graphics driver) and start its wineserver
#   wine-prefix.sh down PREFIX  stop that wineserver
set -eu
action=$1
WINEPREFIX=$2
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

case "$action" in
up)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i </dev/null >/dev/null 2>&1
    fi
    # Message boxes need a graphics driver that works without a display. The
    # driver is read when the prefix's desktop process starts, so the server
    # (and with it that process) is restarted after the setting is made.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    # A persistent server keeps every test from paying for a prefix start-up.
    # Its descriptors must not hold the caller's pipes open, or ctest waits on it.
    wineserver -p </dev/null >/dev/null 2>&1
    # The first program of a new server starts the prefix's services, which
    # inherit its descriptors and outlive it; start them from here, detached.
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
down)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 up|down PREFIX" >&2
    exit 2
    ;;
esac
