#!/bin/sh
# Creates and serves the Wine prefix that the Windows tests run in.
#   wine-prefix.sh up PREFIX    make the prefix (null graphics driver) and start its wineserver
#   wine-prefix.sh serve PREFIX start its wineserver and services unless they run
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
serve)
    # The server, and the services that the first program of a new server
    # starts, inherit that program's descriptors and outlive it: a caller's
    # pipe would stay open for as long as the prefix runs. Started here,
    # with none of the caller's streams, under a lock, so that of programs
    # starting at once none is the first.
    # A server runs in a folder named after its prefix's device and inode;
    # the one found last is remembered, so that most calls look at it alone.
    remembered=$WINEPREFIX/.wine-serve.pid
    serves() { # PID
        case $(readlink "/proc/$1/cwd" 2>/dev/null) in
        */"$id") return 0 ;;
        esac
        return 1
    }
    served() {
        id=server-$(stat -L -c '%d %i' "$WINEPREFIX" | { read -r device inode && printf '%x-%x' "$device" "$inode"; })
        read -r pid 2>/dev/null <"$remembered" && serves "$pid" && return 0
        for pid in $(pgrep wineserver || true); do
            if serves "$pid"; then
                echo "$pid" >"$remembered"
                return 0
            fi
        done
        return 1
    }
    served && exit 0
    [ -d "$WINEPREFIX" ] || exit 0 # wine makes it, and its server, itself
    (
        flock 9
        # Not the lock either: a server that held it would hold it for good.
        if ! served; then
            wineserver -p </dev/null >/dev/null 2>&1 9>&-
            wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
        fi
    ) 9>"$WINEPREFIX/.wine-serve.lock" </dev/null >/dev/null 2>&1
    ;;
down)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 up|serve|down PREFIX" >&2
    exit 2
    ;;
esac
