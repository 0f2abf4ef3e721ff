#!/bin/sh
# Builds the DLLs and the demonstration host, and runs the host under Wine.
# Arguments go to the host; with none it runs its built-in demonstration.
set -eu
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
cmake --preset mingw -B build/main -DBUILD_TESTING=OFF
cmake --build build/main -j "$(nproc)" --target seek_host
prefix="$PWD/build/main/wineprefix"
tools/wine-prefix.sh up "$prefix"
status=0
tools/wine-run.sh "$prefix" build/main/bin/host/seek_host.exe "$@" || status=$?
tools/wine-prefix.sh down "$prefix"
exit $status
