#!/bin/sh
# bench/history-bench.sh [BUILD_DIR] [ENTRIES] [REPLACES]
# What a library's history costs, and a folder's import as one job, measured
# in one run on generated sources (bench/generate-sources.py; 8000 entries
# unless told):
#  - import --all of the folder against a native one-transaction SQLite
#    import of the same files into the same schema (bench/native_import.c), with
#    the Wine process start (listing an empty library) shown apart;
#  - the library's size after each of REPLACES (10) replaces across its
#    entries (total -> tally and back), against its size without history;
#  - the time of one write (an import of one entry) into the library before
#    and after that history, and of each replace per entry it wrote;
#  - undo of the last replace, and prune --keep 0.
# Needs a mingw build (default build/mingw) with the targets libseek and
# store_bulk, and cc. The
# default size takes about ten minutes and 1.5 GB in /tmp.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/mingw}" && pwd)
entries=${2:-8000}
replaces=${3:-10}
work=$(mktemp -d /tmp/history_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
host() { LIBSEEK_BUILD=$build "$root/tools/libseek" "$@"; }
now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000000)); }
timed_ms() {
    start=$(now)
    "$@" >/dev/null
    ms "$start" "$(now)"
}
size_of() { stat -c %s "$1"; }
mb() { python3 -c "print('%.1f' % ($1 / 1048576))"; }
ratio() { python3 -c "print('%.2f' % ($1 / max($2, 1)))"; }
history_bytes() {
    python3 - "$1" <<'EOF'
import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
print(db.execute("SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name LIKE 'entry_version%'").fetchone()[0])
EOF
}

python3 "$root/bench/generate-sources.py" "$entries" "$work/src"
source_bytes=$(cat "$work/src"/*.* | wc -c)
# The folder as export --all writes it: a MANIFEST beside the files.
python3 "$root/bench/manifest-from-contents.py" "$work/src"

# The yardstick: the same files into the same schema (read from a library
# that the store made) in one transaction, by a native program on the same
# SQLite, built as the store builds it (once, into the build folder).
native=$build/bench-native/native_import
if [ ! -x "$native" ]; then
    mkdir -p "$build/bench-native"
    cc -O2 -I"$root/build/deps/sqlite3" -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=1 -DSQLITE_ENABLE_FTS5 \
        -DSQLITE_DQS=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
        -o "$native" "$root/bench/native_import.c" "$root/build/deps/sqlite3/sqlite3.c" -lpthread -lm
fi
host create "$work/empty.qxl" >/dev/null
start_ms=$(timed_ms host list "$work/empty.qxl")
native_ms=$("$native" "$work/empty.qxl" "$work/src" "$work/native.qxl")
import_ms=$(timed_ms host import --all "$work/src" "$work/lib.qxl")
import_net=$((import_ms - start_ms))

# One write, timed inside one process (bench/store_bulk.cpp, straight to the
# store): 20 imports over one entry, each keeping the version it replaces.
"$root/tools/wine-prefix.sh" up "$build/wineprefix"
one_line=$(grep -m1 '\.uo' "$work/src/MANIFEST")
one_name=$(echo "$one_line" | cut -f5)
one_file=$(echo "$one_line" | cut -f2)
one_write_ms() {
    "$root/tools/wine-run.sh" "$build/wineprefix" "$build/bin/store_bulk.exe" rewrite "$work/lib.qxl" "$one_name" \
        "$work/src/$one_file" 20 | tr -d '\r' | sed -n 's/.*(\([0-9.]*\) ms per import)/\1/p'
}
write_before=$(one_write_ms)
size_before=$(size_of "$work/lib.qxl")

echo "history-bench: $entries entries, $(mb "$source_bytes") MB of source; process start $start_ms ms (left out below)"
printf '\n%-34s %10s %10s %8s\n' "import --all (one job)" "libseek ms" "native ms" ratio
printf '%-34s %10s %10s %8s\n' "" "$import_net" "$native_ms" "$(ratio "$import_net" "$native_ms")"
printf '\n%-10s %12s %10s %12s %12s %14s\n' replace "entries" "ms" "ms/entry" "file MB" "file/no-history"
printf '%-10s %12s %10s %12s %12s %14s\n' 0 "-" "-" "-" "$(mb "$size_before")" "1.00"
from=total
to=tally
i=1
while [ "$i" -le "$replaces" ]; do
    start=$(now)
    written=$(host replace "$from" "$to" "$work/lib.qxl" | tail -n 1 | sed -n 's/.* in \([0-9]*\) entr.*/\1/p')
    [ -n "$written" ] || { echo "history-bench: replace $i failed" >&2; exit 1; }
    took=$(($(ms "$start" "$(now)") - start_ms))
    size=$(size_of "$work/lib.qxl")
    printf '%-10s %12s %10s %12s %12s %14s\n' "$i" "$written" "$took" "$(ratio "$took" "$written")" "$(mb "$size")" \
        "$(ratio "$size" "$size_before")"
    swap=$from
    from=$to
    to=$swap
    i=$((i + 1))
done
write_after=$(one_write_ms)
history=$(history_bytes "$work/lib.qxl")
undo_ms=$(timed_ms host undo "$work/lib.qxl")
prune_ms=$(timed_ms host prune --keep 0 "$work/lib.qxl")
printf '\n%-44s %10s\n' "history's pages after $replaces replaces (MB)" "$(mb "$history")"
printf '%-44s %10s\n' "history per byte of source" "$(ratio "$history" "$source_bytes")"
printf '%-44s %10s %10s %8s\n' "one write (an import over an entry), ms" "before" "after" ratio
printf '%-44s %10s %10s %8s\n' "" "$write_before" "$write_after" "$(ratio "$write_after" "$write_before")"
printf '%-44s %10s\n' "undo of the last replace, whole process, ms" "$undo_ms"
printf '%-44s %10s\n' "prune --keep 0, whole process, ms" "$prune_ms"
printf '%-44s %10s\n' "file after the prune (pages kept free), MB" "$(mb "$(size_of "$work/lib.qxl")")"
