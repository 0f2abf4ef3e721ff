#!/bin/sh
# Times the planning of `libseek replace` (--dry-run: planned and shown as a
# diff, nothing stored) on generated libraries, side by side in one run with
# `libseek search -c` of the same text, which reads each library once too:
#
#   bench/replace-bench.sh [SIZE...]        (default: 1000 8000 entries)
#
# LIBSEEK_BUILD names the mingw build (default: build/mingw); BEFORE, when
# set, names another libseek.exe timed beside it on the same library (for
# a before/after figure). BENCH_DIR holds the generated sources and libraries
# between runs (default: build/search-bench, shared with search-bench.sh).
# Each time is the best of RUNS runs (default 3), the Wine process start
# (libseek listing an empty library) taken off before each ratio.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${LIBSEEK_BUILD:-$root/build/mingw}"
case $build in /*) ;; *) build=$PWD/$build ;; esac
bench_dir=${BENCH_DIR:-$root/build/search-bench}
runs=${RUNS:-3}
sizes=${*:-1000 8000}
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
program=$build/bin/host/libseek.exe
bulk=$build/bin/store_bulk.exe
before=${BEFORE:-}

[ -f "$program" ] || { echo "replace-bench: no $program: build libseek first" >&2; exit 2; }
mkdir -p "$bench_dir"
"$root/tools/wine-prefix.sh" up "$WINEPREFIX" >/dev/null 2>&1 || true

best() {
    python3 - "$runs" "$@" <<'EOF'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    best = took if best is None or took < best else best
print("%.4f" % best)
EOF
}
ratio() { echo "$1 $start_time $2 $start_time" | awk '{a = $1 - $2; b = $3 - $4; if (a < 0) a = 0; if (b <= 0) b = 0.001; printf "%.2f", a / b}'; }

empty=$bench_dir/empty.qxl
[ -f "$empty" ] || wine "$program" create "$empty" >/dev/null
start_time=$(best wine "$program" list "$empty")
printf 'Wine process start (list of an empty library): %.3f s\n\n' "$start_time"
printf '%7s %-9s %10s %10s %10s %8s %8s\n' entries text replace search-c before rep/srch before/rep

for size in $sizes; do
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
    for text in zephyrquota total; do
        planned=$(best wine "$program" replace --dry-run "$text" "$text"_x "$library")
        counted=$(best wine "$program" search -c "$text" "$library")
        if [ -n "$before" ]; then
            earlier=$(best wine "$before" replace --dry-run "$text" "$text"_x "$library")
            printf '%7s %-9s %10.3f %10.3f %10.3f %7sx %7sx\n' "$size" "$text" "$planned" "$counted" "$earlier" \
                "$(ratio "$planned" "$counted")" "$(ratio "$earlier" "$planned")"
        else
            printf '%7s %-9s %10.3f %10.3f %10s %7sx %8s\n' "$size" "$text" "$planned" "$counted" - \
                "$(ratio "$planned" "$counted")" -
        fi
    done
done
