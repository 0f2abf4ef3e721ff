#!/bin/sh
# bench/export-bench.sh [BUILD_DIR] [SIZES]
# libseek export --all at several library sizes of generated sources
# (bench/generate-sources.py), measured in one run and printed side by side:
#  - into a new folder, and over the folder that an export wrote before;
#  - cp -r of the same bytes (the exported folder) to a new folder, and the
#    ratio of each export to it; the Wine process start (libseek listing an
#    empty library) is shown apart and taken off the exports' times;
#  - the peak memory (maximum resident set) of each export, against the
#    bytes of the library's sources;
#  - the time per entry into a new folder, which grows with the folder when
#    each new name is looked for in every case among the files already there.
# Needs a mingw build (default build/mingw) with the targets libseek and
# store_bulk; SIZES defaults to "1000 4000 8000". Takes a few minutes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/mingw}" && pwd)
sizes=${2:-1000 4000 8000}
prefix=$build/wineprefix
work=$(mktemp -d /tmp/export_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
"$root/tools/wine-prefix.sh" up "$prefix"
bulk() { "$root/tools/wine-run.sh" "$prefix" "$build/bin/store_bulk.exe" "$@" | tr -d '\r'; }
# libseek under Wine: the words before its command.
wine_run=$root/tools/wine-run.sh
libseek_exe=$build/bin/host/libseek.exe
now() { date +%s%N; }
# The faster of two runs, in milliseconds; the higher peak memory of the
# two, in KiB, in the file peak. PREPARE runs before each run, untimed.
best_ms() {
    prepare=$1
    shift
    best="" peak=0
    for _ in 1 2; do
        sh -c "$prepare"
        start=$(now)
        /usr/bin/time -f %M -o "$work/one-peak" "$@" >/dev/null 2>&1 || true
        took=$((($(now) - start) / 1000000))
        one=$(tail -n 1 "$work/one-peak")
        [ "$one" -gt "$peak" ] && peak=$one
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$peak" >"$work/peak"
    echo "$best"
}
ratio() { python3 -c "print(f'{max($1, 1) / max($2, 1):.1f}x')"; }

"$wine_run" "$prefix" "$libseek_exe" create "$work/empty.qxl" >/dev/null
start_ms=$(best_ms true "$wine_run" "$prefix" "$libseek_exe" list "$work/empty.qxl")
echo "process start (libseek list of an empty library): $start_ms ms, taken off the exports below"
printf '%-8s %9s %10s %10s %9s %12s %12s %12s %11s %11s\n' entries "MB src" "new ms" "over ms" "cp -r ms" \
    "new/cp" "over/cp" "us/entry new" "peak new MB" "peak over MB"
for size in $sizes; do
    sources=$work/src$size
    python3 "$root/bench/generate-sources.py" --seed "$size" "$size" "$sources" 2>/dev/null
    library=$work/lib$size.qxl
    bulk build "$library" "$sources" >/dev/null
    out=$work/out$size
    new_ms=$(best_ms "rm -rf '$out'" "$wine_run" "$prefix" "$libseek_exe" export --all "$library" "$out")
    peak_new=$(cat "$work/peak")
    over_ms=$(best_ms true "$wine_run" "$prefix" "$libseek_exe" export --all "$library" "$out")
    peak_over=$(cat "$work/peak")
    cp_ms=$(best_ms "rm -rf '$work/copy'" cp -r "$out" "$work/copy")
    source_bytes=$(find "$out" -type f ! -name MANIFEST -exec cat {} + | wc -c)
    new_net=$((new_ms - start_ms))
    over_net=$((over_ms - start_ms))
    printf '%-8s %9s %10s %10s %9s %12s %12s %12s %11s %11s\n' "$size" \
        "$(python3 -c "print(f'{$source_bytes / 1e6:.1f}')")" "$new_net" "$over_net" "$cp_ms" \
        "$(ratio "$new_net" "$cp_ms")" "$(ratio "$over_net" "$cp_ms")" "$((new_net * 1000 / size))" \
        "$((peak_new / 1024))" "$((peak_over / 1024))"
    rm -rf "$sources" "$work/copy"
done
