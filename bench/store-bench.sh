#!/bin/sh
# bench/store-bench.sh [BUILD_DIR] [SIZES]
# The library store at 1000, 8000 and 32000 entries of generated sources
# (bench/generate-sources.py), measured in one run and printed side by side:
#  - the time to build each library with one import per entry, per import;
#  - the cost of one more import into each, and its ratio between the largest
#    and the smallest library;
#  - the file's size with and without its index, each as a ratio to the bytes
#    of the sources;
#  - a whole-library search for a rare and a common word through the host
#    (tools/libseek search -i), with the Wine process start (the host listing
#    an empty library) shown apart; the index's candidates for each word and
#    the time the store takes to name them; and grep -rn and rg -n over the
#    same sources as files.
# Needs a mingw build (default build/mingw) with the targets libseek and
# store_bulk; SIZES defaults to "1000 8000 32000". Takes a few minutes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/mingw}" && pwd)
sizes=${2:-1000 8000 32000}
prefix=$build/wineprefix
rare=zephyrquota
common=total
work=$(mktemp -d /tmp/store_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
if ! command -v rg >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ripgrep >/dev/null ||
        { echo "store-bench: rg (ripgrep) is missing: apt-get install ripgrep" >&2; exit 2; }
fi
"$root/tools/wine-prefix.sh" up "$prefix"
bulk() { "$root/tools/wine-run.sh" "$prefix" "$build/bin/store_bulk.exe" "$@" | tr -d '\r'; }
host() { LIBSEEK_BUILD=$build "$root/tools/libseek" "$@"; }
now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000000)); }
# The faster of two runs of a command, in milliseconds.
best_ms() {
    best=""
    for _ in 1 2; do
        start=$(now)
        "$@" >/dev/null 2>&1 || true
        took=$(ms "$start" "$(now)")
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}
index_bytes() {
    python3 - "$1" <<'EOF'
import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
print(db.execute("SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name LIKE 'entry_index%'").fetchone()[0])
EOF
}

host create "$work/empty.qxl" >/dev/null
start_ms=$(best_ms host list "$work/empty.qxl")
printf '%-8s %14s %14s %12s %12s %12s\n' entries "build s" "ms/import" "one import" "file/src" "no-index/src"
first_import=""
results=""
for size in $sizes; do
    sources=$work/src$size
    python3 "$root/bench/generate-sources.py" --seed "$size" "$size" "$sources" 2>/dev/null
    library=$work/lib$size.qxl
    built=$(bulk build "$library" "$sources")
    build_s=$(echo "$built" | sed -n 's/.* in \([0-9.]*\) s .*/\1/p')
    per_import=$(echo "$built" | sed -n 's/.*(\([0-9.]*\) ms per import)/\1/p')
    sample=$(find "$sources" -maxdepth 1 -name '*.win' | sort | head -n 1)
    sample=${sample##*/}
    one=$(bulk import "$library" "$sources/$sample" 20 | sed -n 's/.*(\([0-9.]*\) ms per import)/\1/p')
    [ -n "$first_import" ] || first_import=$one
    last_import=$one
    source_bytes=$(find "$sources" -type f -name '*.*' -exec cat {} + | wc -c)
    file_bytes=$(wc -c <"$library")
    without_index=$((file_bytes - $(index_bytes "$library")))
    printf '%-8s %14s %14s %12s %12s %12s\n' "$size" "$build_s" "$per_import" "$one ms" \
        "$(python3 -c "print(f'{$file_bytes / $source_bytes:.2f}')")" \
        "$(python3 -c "print(f'{$without_index / $source_bytes:.2f}')")"
    for word in $rare $common; do
        rm -f "$sources/CONTENTS"
        host_ms=$(best_ms host search -i "$word" "$library")
        found=$(bulk candidates "$library" "$word")
        candidates=$(echo "$found" | sed -n 's/^\([0-9]*\) candidates.*/\1/p')
        index_ms=$(echo "$found" | sed -n 's/.* in \([0-9.]*\) s$/\1/p' | awk '{ printf "%.1f", $1 * 1000 }')
        grep_ms=$(best_ms grep -rn "$word" "$sources")
        rg_ms=$(best_ms rg -n "$word" "$sources")
        results="$results$(printf '%-8s %-12s %10s %16s %12s %10s %8s %8s' "$size" "$word" "$host_ms" \
            "$((host_ms - start_ms))" "$candidates" "$index_ms" "$grep_ms" "$rg_ms")
"
    done
done
echo
echo "one import, largest library against smallest: $(python3 -c "print(f'{$last_import / $first_import:.2f}')") (aim: below 1.5)"
echo
echo "search (ms; the host's Wine process start, listing an empty library: $start_ms ms)"
printf '%-8s %-12s %10s %16s %12s %10s %8s %8s\n' entries word host "host - start" candidates "index" "grep" "rg"
printf '%s' "$results"
"$root/tools/wine-prefix.sh" down "$prefix"
