#!/bin/sh
# Times `libseek search` confined to a class family (--descendants-of, --in)
# beside the same search without it, in one run, on a generated library and a
# small library of the ancestors that its windows and user objects name.
#
#   bench/context-bench.sh [SIZE]        (default: 32000 entries)
#
# LIBSEEK_BUILD names the mingw build (default: build/mingw); BENCH_DIR holds
# the generated sources and libraries between runs (default:
# build/context-bench). Each time is the best of RUNS runs (default 5), whole
# processes under Wine. The last column is the ratio to the search without a
# family filter, for the same word, the two timed in turns.
set -euf  # no file name globbing: the filters hold '*'
root=$(cd "$(dirname "$0")/.." && pwd)
export LIBSEEK_BUILD="${LIBSEEK_BUILD:-$root/build/mingw}"
bench_dir=${BENCH_DIR:-$root/build/context-bench}
runs=${RUNS:-5}
size=${1:-32000}
libseek=$root/tools/libseek
rare=zephyrquota
common=total
mkdir -p "$bench_dir"
now() { date +%s.%N; }

# Times two commands, run_a and run_b, in turns, RUNS times each, so that a
# change in the machine's load falls on both alike: "BEST_A BEST_B". A command
# that fails (exit status 2) ends the benchmark: its time would mean nothing.
best_pair() {
    best_a=''
    best_b=''
    i=0
    while [ $i -lt "$runs" ]; do
        for which in a b; do
            start=$(now)
            status=0
            "run_$which" >"$bench_dir/out" 2>"$bench_dir/out.err" || status=$?
            end=$(now)
            if [ $status -gt 1 ]; then
                echo "context-bench: search for $word ($which${filter:+, $filter}) failed:" >&2
                cat "$bench_dir/out.err" >&2
                exit 2
            fi
            t=$(echo "$start $end" | awk '{print $2 - $1}')
            if [ $which = a ]; then
                best_a=$(echo "$t $best_a" | awk '{if ($2 == "" || $1 < $2) print $1; else print $2}')
            else
                best_b=$(echo "$t $best_b" | awk '{if ($2 == "" || $1 < $2) print $1; else print $2}')
            fi
        done
        i=$((i + 1))
    done
    echo "$best_a $best_b"
}

# The generated windows inherit from w_sheet, w_base or w_response, the user
# objects from u_base or u_service: this library defines them.
ancestors=$bench_dir/ancestors.qxl
if [ ! -f "$ancestors" ]; then
    "$libseek" create "$ancestors" "Ancestors of the generated objects"
    for pair in w_base:window w_sheet:w_base w_response:w_base u_base:nonvisualobject u_service:u_base; do
        class=${pair%%:*} ancestor=${pair#*:}
        printf 'global type %s from %s\r\nend type\r\nevent open;// %s opens\r\nend event\r\n' \
            "$class" "$ancestor" "$class" >"$bench_dir/$class.win"
        "$libseek" import "$ancestors" "$class" "$bench_dir/$class.win" >/dev/null
    done
fi

library=$bench_dir/bench-$size.qxl
if [ ! -f "$library" ]; then
    src=$bench_dir/src-$size
    rm -rf "$src"
    python3 "$root/bench/generate-sources.py" --rare-word "$rare" --rare-count 5 "$size" "$src" >/dev/null
    # the manifest that export --all writes, from the generator's CONTENTS
    python3 - "$src" <<'EOF'
import os, sys
src = sys.argv[1]
types = {".grd": 1, ".win": 2, ".mnu": 3, ".fn": 4, ".uo": 6}
files = {os.path.splitext(f)[0]: f for f in os.listdir(src) if f != "CONTENTS"}
lines = ["libseek library folder 1"]
for text in open(os.path.join(src, "CONTENTS"), encoding="ascii"):
    name, comments = text.rstrip("\n").split("\t", 1)
    if name == "library":
        lines.append("comments\t" + comments)
        continue
    file = files[name]
    kind = types.get(os.path.splitext(file)[1], 10)
    lines.append("entry\t%s\t%d\tstored\t%s\t%s" % (file, kind, name, comments))
open(os.path.join(src, "MANIFEST"), "w", encoding="ascii").write("\n".join(lines) + "\n")
EOF
    mv "$src/CONTENTS" "$bench_dir/contents-$size" # import --all takes only what MANIFEST lists
    build_start=$(now)
    "$libseek" create "$library" "Generated objects"
    "$libseek" import --all "$src" "$library" >/dev/null
    printf '(built the %s-entry library in %.0f s)\n' "$size" "$(echo "$build_start $(now)" | awk '{print $2 - $1}')"
fi

# a window that inherits from w_sheet, for --in
sheet_window=$("$libseek" search -l --entry 'w_*' 'from w_sheet' "$library" | head -n 1 | sed 's/.*://')
family_size=$("$libseek" hierarchy --descendants w_base "$ancestors" "$library" | wc -l)
echo "$size generated entries; w_base and its descendants: $family_size classes; --in $sheet_window"
printf '%-12s %-28s %9s %9s %9s\n' word filter without with ratio
for word in $rare $common; do
    for filter in "--descendants-of w_base" "--descendants-of w_sheet" "--in $sheet_window" "--label *function"; do
        # The filter is an option and its value; the value may be a pattern.
        run_a() { "$libseek" search -n "$word" "$ancestors" "$library"; }
        run_b() { "$libseek" search -n "${filter%% *}" "${filter#* }" "$word" "$ancestors" "$library"; }
        times=$(best_pair)
        [ -n "$times" ] || exit 2
        # shellcheck disable=SC2086 # the two times, split into words on purpose
        set -- $times
        printf '%-12s %-28s %9.3f %9.3f %8.2fx\n' "$word" "$filter" "$1" "$2" "$(echo "$2 $1" | awk '{print $1 / $2}')"
    done
done
