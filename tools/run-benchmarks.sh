#!/bin/sh
# Runs every benchmark of a mingw build under Wine: tools/run-benchmarks.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/mingw}
prefix="$PWD/$build/wineprefix"
tools/wine-prefix.sh up "$prefix"
for bench in "$build"/bin/*_bench.exe; do
    echo "== $(basename "$bench")"
    (cd "$build/bin" && "$OLDPWD/tools/wine-run.sh" "$prefix" "./$(basename "$bench")")
done
tools/wine-prefix.sh down "$prefix"
