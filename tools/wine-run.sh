#!/bin/sh
# Runs a Windows program under 32-bit Wine in the build tree's own prefix.
# Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
prefix=$1
shift
WINEPREFIX=$prefix
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# Its server and services, started with none of this caller's streams.
"$(dirname "$0")/wine-prefix.sh" serve "$prefix"
exec wine "$@"
