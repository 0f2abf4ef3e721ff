#!/bin/sh
# Builds the DLLs and the command-line host, and runs the host under Wine.
# With no arguments it searches the sample libraries for "total", ignoring
# case and comments, and prints every matching line under its context label.
# Arguments go to the host instead (tools/run-main.sh list samples/orders.qxl).
set -eu
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
cmake --preset mingw -B build/main -DBUILD_TESTING=OFF
cmake --build build/main -j "$(nproc)" --target libseek
prefix="$PWD/build/main/wineprefix"
tools/wine-prefix.sh up "$prefix"
if [ $# -eq 0 ]; then
    set -- search -i --strip total samples/base.qxl samples/orders.qxl
fi
status=0
tools/wine-run.sh "$prefix" build/main/bin/host/libseek.exe "$@" || status=$?
tools/wine-prefix.sh down "$prefix"
exit $status
