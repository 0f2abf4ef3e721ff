#!/bin/sh
# bench/export-bench.sh [BUILD_DIR] [SIZES]
# libseek export --all and import --all at several library sizes of generated
# sources (bench/generate-sources.py), measured in one run and printed side by
# side:
#  - export --all into a new folder; over the folder that it wrote before,
#    the library unchanged; and over a folder whose every file differs from
#    the library's source (each file changed beforehand, untimed);
#  - cp -r of the same bytes (the exported folder) to a new folder, and the
#    ratio of each export to it;
#  - import --all of the exported folder into a new library against a native
#    one-transaction SQLite import of the same folder into the same schema
#    (bench/native_import.c, built with cc against the store's SQLite);
#  - the Wine process start (libseek listing an empty library), shown apart
#    and taken off libseek's times before each ratio;
#  - the peak memory (maximum resident set) of each, against the bytes of the
#    library's sources;
#  - the time per entry into a new folder, which grows with the folder when
#    each new name is looked for in every case among the files already there.
# Needs a mingw build (default build/mingw) with the targets libseek and
# store_bulk, and cc; SIZES defaults to "1000 4000 8000". Each figure is the
# best of two runs. Run it under taskset to give it the cores it may use.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/mingw}" && pwd)
sizes=${2:-1000 4000 8000}
prefix=$build/wineprefix
work=$(mktemp -d /tmp/export_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
"$root/tools/wine-prefix.sh" up "$prefix"
bulk() { "$root/tools/wine-run.sh" "$prefix" "$build/bin/store_bulk.exe" "$@" | tr -d '\r'; }
# A program of its own, for /usr/bin/time to run.
run_libseek=$work/libseek
printf '#!/bin/sh\nexec "%s" "%s" "%s" "$@"\n' "$root/tools/wine-run.sh" "$prefix" "$build/bin/host/libseek.exe" >"$run_libseek"
chmod +x "$run_libseek"
now() { date +%s%N; }

# The yardstick of the import, built once into the build folder as the store
# builds SQLite.
native=$build/bench-native/native_import
if [ ! -x "$native" ]; then
    mkdir -p "$build/bench-native"
    cc -O2 -I"$root/build/deps/sqlite3" -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=1 -DSQLITE_ENABLE_FTS5 \
        -DSQLITE_DQS=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
        -o "$native" "$root/bench/native_import.c" "$root/build/deps/sqlite3/sqlite3.c" -lpthread -lm
fi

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
mb() { echo $(($1 / 1024)); }
# Every entry's file of a folder one line longer, so that none is the library's.
cat >"$work/change.py" <<'EOF'
import os, sys
folder = sys.argv[1]
for name in os.listdir(folder):
    if name != "MANIFEST":
        with open(os.path.join(folder, name), "ab") as f:
            f.write(b"// changed\r\n")
EOF

"$run_libseek" create "$work/empty.qxl" >/dev/null
start_ms=$(best_ms true "$run_libseek" list "$work/empty.qxl")
echo "process start (libseek list of an empty library): $start_ms ms, taken off libseek's times below"
echo "cores: $(nproc) ($(taskset -pc $$ 2>/dev/null | sed 's/.*: //'))"
echo
echo "export --all (ms; ratio to cp -r of the same bytes; peak memory MB)"
printf '%-8s %7s %8s %8s %8s %8s %8s %8s %8s %9s %6s %6s %6s\n' entries "MB src" "new" "same" "changed" "cp -r" \
    "new/cp" "same/cp" "chg/cp" "us/entry" "pk new" "pk sam" "pk chg"
import_lines=""
for size in $sizes; do
    sources=$work/src$size
    python3 "$root/bench/generate-sources.py" --seed "$size" "$size" "$sources" 2>/dev/null
    library=$work/lib$size.qxl
    bulk build "$library" "$sources" >/dev/null
    rm -rf "$sources"
    out=$work/out$size
    new_ms=$(best_ms "rm -rf '$out'" "$run_libseek" export --all "$library" "$out")
    peak_new=$(cat "$work/peak")
    same_ms=$(best_ms true "$run_libseek" export --all "$library" "$out")
    peak_same=$(cat "$work/peak")
    changed_ms=$(best_ms "python3 '$work/change.py' '$out'" "$run_libseek" export --all "$library" "$out")
    peak_changed=$(cat "$work/peak")
    cp_ms=$(best_ms "rm -rf '$work/copy'" cp -r "$out" "$work/copy")
    source_bytes=$(find "$out" -type f ! -name MANIFEST -exec cat {} + | wc -c)
    new_net=$((new_ms - start_ms))
    same_net=$((same_ms - start_ms))
    changed_net=$((changed_ms - start_ms))
    printf '%-8s %7s %8s %8s %8s %8s %8s %8s %8s %9s %6s %6s %6s\n' "$size" \
        "$(python3 -c "print(f'{$source_bytes / 1e6:.1f}')")" "$new_net" "$same_net" "$changed_net" "$cp_ms" \
        "$(ratio "$new_net" "$cp_ms")" "$(ratio "$same_net" "$cp_ms")" "$(ratio "$changed_net" "$cp_ms")" \
        "$((new_net * 1000 / size))" "$(mb "$peak_new")" "$(mb "$peak_same")" "$(mb "$peak_changed")"

    # import --all of the folder just written, against the native import.
    native_ms=$(best_ms "rm -f '$work/native.qxl'" "$native" "$work/empty.qxl" "$out" "$work/native.qxl")
    native_peak=$(cat "$work/peak")
    import_ms=$(best_ms "rm -f '$work/imported.qxl'" "$run_libseek" import --all "$out" "$work/imported.qxl")
    import_peak=$(cat "$work/peak")
    import_net=$((import_ms - start_ms))
    import_lines="$import_lines$(printf '%-8s %10s %10s %8s %12s %12s' "$size" "$import_net" "$native_ms" \
        "$(ratio "$import_net" "$native_ms")" "$(mb "$import_peak")" "$(mb "$native_peak")")
"
    rm -rf "$work/copy" "$out" "$library" "$work/native.qxl" "$work/imported.qxl"
done
echo
echo "import --all of the exported folder into a new library, against a native one-transaction import (ms; peak MB)"
printf '%-8s %10s %10s %8s %12s %12s\n' entries libseek native ratio "libseek peak" "native peak"
printf '%s' "$import_lines"
