#!/bin/sh
# A full search in libseek-gui against the same search by libseek, side by
# side in one run, on a generated library:
#
#   bench/window-bench.sh [SIZE [WORD]]     (default: 32000 entries, total)
#
# Builds the target window_search_bench (not part of the normal build) in
# LIBSEEK_BUILD (default: build/mingw), makes the library as
# bench/search-bench.sh makes it and in the same folder (BENCH_DIR, default
# build/search-bench), so either script reuses the other's, then runs the
# driver under Wine with the null display driver: it prints the window's
# time, libseek's (its process start shown apart), both match counts and the
# ratio, each time the best of RUNS runs (default 3); TRACE=MS also prints
# the rows in the window's list every MS ms of its first run, and SORT=N sorts
# the list by its Nth column (1-5) before the first search. Exits 1 when the
# window's match count differs from libseek's.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${LIBSEEK_BUILD:-$root/build/mingw}"
case $build in /*) ;; *) build=$PWD/$build ;; esac
bench_dir=${BENCH_DIR:-$root/build/search-bench}
case $bench_dir in /*) ;; *) bench_dir=$PWD/$bench_dir ;; esac
runs=${RUNS:-3}
size=${1:-32000}
word=${2:-total}
trace=${TRACE:-0}
sort_column=${SORT:-0}
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

cmake --build "$build" -j 4 --target window_search_bench store_bulk libseek libseek-gui >/dev/null
driver=$build/bin/window_search_bench.exe
bulk=$build/bin/store_bulk.exe
mkdir -p "$bench_dir"
"$root/tools/wine-prefix.sh" up "$WINEPREFIX" >/dev/null 2>&1 || true

src=$bench_dir/src-$size
library=$bench_dir/bench-$size.qxl
if [ ! -f "$library" ]; then
    rm -rf "$src"
    python3 "$root/bench/generate-sources.py" --rare-word zephyrquota --rare-count 5 "$size" "$src" >/dev/null
    mv "$src/CONTENTS" "$bench_dir/contents-$size"
    cp "$bench_dir/contents-$size" "$src/CONTENTS"
    wine "$bulk" build "$library" "$src" >/dev/null
    rm -f "$src/CONTENTS"
fi
printf '%s entries, word %s, best of %s runs\n' "$size" "$word" "$runs"
wine "$driver" "Z:$library" "$word" "$runs" "$trace" "$sort_column" | tr -d '\r'
