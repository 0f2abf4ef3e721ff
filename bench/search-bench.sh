#!/bin/sh
# Times `libseek search` on generated libraries against grep and ripgrep over
# the same sources as files, and checks that, without --strip, libseek prints
# exactly the lines that grep finds.
#
#   bench/search-bench.sh [SIZE...]        (default: 1000 8000 32000 entries)
#
# LIBSEEK_BUILD names the mingw build (default: build/mingw); BENCH_DIR holds
# the generated sources and libraries between runs (default: build/search-bench).
# Each time is the best of RUNS runs (default 3). The Wine process start
# (libseek listing an empty library) is shown apart and taken off libseek's
# times in the last column, a ratio to `rg -n -j1`. Exits 1 when a
# completeness check fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
export LIBSEEK_BUILD="${LIBSEEK_BUILD:-$root/build/mingw}"
bench_dir=${BENCH_DIR:-$root/build/search-bench}
runs=${RUNS:-3}
sizes=${*:-1000 8000 32000}
libseek=$root/tools/libseek
rare=zephyrquota
common=total
export LC_ALL=C  # grep and rg fold ASCII letters only, as libseek does

command -v rg >/dev/null || { echo "search-bench: needs ripgrep (apt-get install ripgrep)" >&2; exit 2; }
mkdir -p "$bench_dir"
now() { date +%s.%N; }

# best TIME of $runs runs of the command, its output to $out
out=$bench_dir/out
best() {
    best_time=
    i=0
    while [ $i -lt "$runs" ]; do
        start=$(now)
        "$@" >"$out" 2>"$out.err" || true
        end=$(now)
        best_time=$(echo "$start $end $best_time" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
        i=$((i + 1))
    done
    echo "$best_time"
}

# The library from the generated sources: with import --all where libseek
# has it, else entry by entry.
build_library() {
    src=$1 contents=$2 library=$3
    rm -f "$library"
    tab=$(printf '\t')
    comments=$(sed -n "s/^library$tab//p" "$contents")
    if "$libseek" help import 2>/dev/null | grep -q -- '--all'; then
        {
            echo "libseek library folder 1"
            printf 'comments\t%s\n' "$comments"
            grep -v "^library$tab" "$contents" | while IFS="$tab" read -r entry entry_comments; do
                file=$(cd "$src" && ls "$entry".*)
                case $file in
                *.grd) type=1 ;; *.win) type=2 ;; *.mnu) type=3 ;; *.fn) type=4 ;; *.uo) type=6 ;; *) type=10 ;;
                esac
                printf 'entry\t%s\t%s\tstored\t%s\t%s\n' "$file" "$type" "$entry" "$entry_comments"
            done
        } >"$src/MANIFEST"
        "$libseek" create "$library" "$comments"
        "$libseek" import --all "$src" "$library"
    else
        "$libseek" create "$library" "$comments"
        grep -v "^library$tab" "$contents" | while IFS="$tab" read -r entry entry_comments; do
            "$libseek" import --comments "$entry_comments" "$library" "$entry" "$src/$(cd "$src" && ls "$entry".*)"
        done
    fi
}

# Lines as "ENTRY<TAB>LINE_NUMBER<TAB>LINE", sorted: from libseek's JSON and
# from grep's output over the files.
json_lines() {
    python3 -c '
import json, sys
for text in sys.stdin:
    m = json.loads(text)
    print("%s\t%d\t%s" % (m["entry"], m["line_number"], m["line"]))' | sort
}
grep_lines() {
    python3 -c '
import os, sys
for text in sys.stdin.buffer:
    path, number, line = text.rstrip(b"\n").split(b":", 2)
    entry = os.path.splitext(os.path.basename(path))[0].decode()
    print("%s\t%s\t%s" % (entry, number.decode(), line.rstrip(b"\r").decode("cp1252")))' | sort
}

empty=$bench_dir/empty.qxl
[ -f "$empty" ] || "$libseek" create "$empty"
"$libseek" list "$empty" >/dev/null
start_time=$(best "$libseek" list "$empty")
printf 'Wine process start (list of an empty library): %.3f s\n\n' "$start_time"
printf '%7s %-12s %-14s %9s %9s %9s %9s %9s\n' entries word options libseek grep rg-j1 rg "(libseek-start)/rg-j1"

failed=0
for size in $sizes; do
    src=$bench_dir/src-$size
    library=$bench_dir/bench-$size.qxl
    if [ ! -f "$library" ]; then
        rm -rf "$src"
        python3 "$root/bench/generate-sources.py" --rare-word "$rare" --rare-count 5 "$size" "$src" >/dev/null
        # Only the sources stay in the folder that grep and rg search.
        mv "$src/CONTENTS" "$bench_dir/contents-$size"
        build_start=$(now)
        build_library "$src" "$bench_dir/contents-$size" "$library" >/dev/null
        printf '(built the %s-entry library in %.0f s)\n' "$size" "$(echo "$build_start $(now)" | awk '{print $2 - $1}')"
    fi
    for word in $rare $common; do
        for options in "" "-i" "--strip" "-i --strip"; do
            case $options in *-i*) fold=-i ;; *) fold= ;; esac
            # shellcheck disable=SC2086
            seek=$(best "$libseek" search -n $options "$word" "$library")
            grep_time=$(best grep -rn $fold --exclude=MANIFEST "$word" "$src")
            rg1=$(best rg -n $fold -j1 -g '!MANIFEST' "$word" "$src")
            rgn=$(best rg -n $fold -g '!MANIFEST' "$word" "$src")
            printf '%7s %-12s %-14s %9.3f %9.3f %9.3f %9.3f %9.1fx\n' "$size" "$word" "${options:-(none)}" \
                "$seek" "$grep_time" "$rg1" "$rgn" "$(echo "$seek $start_time $rg1" | awk '{print ($1 - $2) / $3}')"
            case $options in *--strip*) continue ;; esac
            # shellcheck disable=SC2086
            "$libseek" search --json $fold "$word" "$library" | json_lines >"$bench_dir/seek.lines"
            grep -rn $fold --exclude=MANIFEST "$word" "$src" | grep_lines >"$bench_dir/grep.lines"
            if ! cmp -s "$bench_dir/seek.lines" "$bench_dir/grep.lines"; then
                echo "search-bench: $size entries, '$word' $fold: libseek's lines differ from grep's:" >&2
                diff "$bench_dir/grep.lines" "$bench_dir/seek.lines" | head -20 >&2
                failed=1
            fi
        done
    done
done
[ $failed -eq 0 ] && echo "complete: without --strip, libseek printed exactly grep's lines for every word and size"
exit $failed
