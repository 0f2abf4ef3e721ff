#!/bin/sh
# Times `libseek search` on generated libraries against ripgrep over the same
# sources as files, side by side in one run, and checks that, without
# --strip, libseek prints exactly the lines that grep finds.
#
#   bench/search-bench.sh [SIZE...]        (default: 1000 8000 32000 entries)
#
# LIBSEEK_BUILD names the mingw build (default: build/mingw); BENCH_DIR holds
# the generated sources and libraries between runs (default: build/search-bench).
# Each time is the best of RUNS runs (default 5). libseek.exe runs under Wine
# directly; the Wine process start (libseek listing an empty library) is
# shown apart and taken off libseek's times before each ratio:
#   rg-j1x   (libseek - start) / `rg -n -j1`     rgx   (libseek - start) / `rg -n`
# Then, for the common word: the time to the first line printed (less the
# start), the cost of the progress line when stderr is a terminal, and the
# peak memory of libseek and rg. Exits 1 when a completeness check fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${LIBSEEK_BUILD:-$root/build/mingw}"
case $build in /*) ;; *) build=$PWD/$build ;; esac
bench_dir=${BENCH_DIR:-$root/build/search-bench}
runs=${RUNS:-5}
sizes=${*:-1000 8000 32000}
rare=zephyrquota
common=total
export LC_ALL=C  # grep and rg fold ASCII letters only, as libseek does
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
program=$build/bin/host/libseek.exe
bulk=$build/bin/store_bulk.exe

command -v rg >/dev/null || { echo "search-bench: needs ripgrep (apt-get install ripgrep)" >&2; exit 2; }
[ -f "$program" ] || { echo "search-bench: no $program: build libseek first" >&2; exit 2; }
mkdir -p "$bench_dir"
"$root/tools/wine-prefix.sh" up "$WINEPREFIX" >/dev/null 2>&1 || true
seek() { wine "$program" "$@"; }

# best TIME of $runs runs of the command, its output to $out
out=$bench_dir/out
best() {
    python3 - "$runs" "$out" "$@" <<'EOF'
import subprocess, sys, time
runs, out, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best = None
for _ in range(runs):
    with open(out, "wb") as stdout, open(out + ".err", "wb") as stderr:
        start = time.perf_counter()
        subprocess.run(command, stdout=stdout, stderr=stderr)
        took = time.perf_counter() - start
    best = took if best is None or took < best else best
print("%.4f" % best)
EOF
}

# The time from the start to the first line on stdout, the best of $runs.
first_line() {
    python3 - "$runs" "$@" <<'EOF'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(runs):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    child.stdout.readline()
    took = time.perf_counter() - start
    child.stdout.read()
    child.wait()
    best = took if best is None or took < best else best
print("%.4f" % best)
EOF
}

# The best time of the command with stderr on a terminal (a pseudo-terminal
# that is read as it is written) and with it on a file.
on_terminal() {
    python3 - "$runs" "$@" <<'EOF'
import os, pty, subprocess, sys, threading, time
runs, command = int(sys.argv[1]), sys.argv[2:]
def timed(terminal):
    best, written = None, 0
    for _ in range(runs):
        master = slave = None
        if terminal:
            master, slave = pty.openpty()
            got = [0]
            def drain():
                while True:
                    try:
                        data = os.read(master, 65536)
                    except OSError:
                        return
                    if not data:
                        return
                    got[0] += len(data)
            reader = threading.Thread(target=drain, daemon=True)
            reader.start()
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=slave if terminal else subprocess.DEVNULL)
        took = time.perf_counter() - start
        if terminal:
            os.close(slave)
            reader.join(1)
            os.close(master)
            written = got[0]
        best = took if best is None or took < best else best
    return best, written
with_terminal, written = timed(True)
without, _ = timed(False)
print("%.4f %.4f %d" % (with_terminal, without, written))
EOF
}

peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

# The library from the generated sources, with store_bulk (one import each).
build_library() {
    src=$1 contents=$2 library=$3
    rm -f "$library"
    cp "$contents" "$src/CONTENTS"
    wine "$bulk" build "$library" "$src" | tr -d '\r'
    rm -f "$src/CONTENTS"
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
[ -f "$empty" ] || seek create "$empty" >/dev/null
seek list "$empty" >/dev/null
start_time=$(best wine "$program" list "$empty")
printf 'Wine process start (list of an empty library): %.3f s\n\n' "$start_time"
printf '%7s %-12s %-10s %9s %9s %9s %8s %8s\n' entries word options libseek rg-j1 rg rg-j1x rgx

failed=0
ratio() { echo "$1 $start_time $2" | awk '{t = $1 - $2; if (t < 0) t = 0; printf "%.2f", t / $3}'; }
for size in $sizes; do
    src=$bench_dir/src-$size
    library=$bench_dir/bench-$size.qxl
    if [ ! -f "$library" ]; then
        rm -rf "$src"
        python3 "$root/bench/generate-sources.py" --rare-word "$rare" --rare-count 5 "$size" "$src" >/dev/null
        # Only the sources stay in the folder that grep and rg search.
        mv "$src/CONTENTS" "$bench_dir/contents-$size"
        build_library "$src" "$bench_dir/contents-$size" "$library" >/dev/null
    fi
    bytes=$(du -sb "$src" | cut -f1)
    printf '%7s entries, %s bytes of source\n' "$size" "$bytes"
    for job in "$rare:" "$common:" "$common:-i" "$common:-w" "$common:--strip" "$common:-l" "$common:-c" \
        "of_[a-z]+_total:-E"; do
        word=${job%%:*} options=${job#*:}
        # rg reads every pattern as a regular expression, and has no --strip.
        rg_options=$(printf '%s' "$options" | sed 's/--strip//; s/-E//')
        # shellcheck disable=SC2086 # options: none, or one option word, split on purpose
        seek_time=$(best wine "$program" search -n $options "$word" "$library")
        # shellcheck disable=SC2086 # as above
        rg1=$(best rg -n -j1 $rg_options "$word" "$src")
        # shellcheck disable=SC2086 # as above
        rgn=$(best rg -n $rg_options "$word" "$src")
        printf '%7s %-12s %-10s %9.3f %9.3f %9.3f %7sx %7sx\n' "$size" "$word" "${options:-(none)}" \
            "$seek_time" "$rg1" "$rgn" "$(ratio "$seek_time" "$rg1")" "$(ratio "$seek_time" "$rgn")"
        case $options in *--strip* | -l | -c) continue ;; esac
        case $options in -i) fold=-i ;; -E) fold=-E ;; -w) fold=-w ;; *) fold= ;; esac
        # shellcheck disable=SC2086 # fold: none, or one option word
        seek search --json $fold "$word" "$library" | json_lines >"$bench_dir/seek.lines"
        # shellcheck disable=SC2086 # as above
        grep -rn $fold "$word" "$src" | grep_lines >"$bench_dir/grep.lines"
        if ! cmp -s "$bench_dir/seek.lines" "$bench_dir/grep.lines"; then
            echo "search-bench: $size entries, '$word' $fold: libseek's lines differ from grep's:" >&2
            diff "$bench_dir/grep.lines" "$bench_dir/seek.lines" | head -20 >&2
            failed=1
        fi
    done
    one=$(best wine "$program" search -n -j1 "$common" "$library")
    printf '%7s %-12s %-10s %9.3f %9s %9s %7sx\n' "$size" "$common" "-j1" "$one" "" "" \
        "$(ratio "$one" "$(best rg -n -j1 "$common" "$src")")"
    first=$(first_line wine "$program" search -n "$common" "$library")
    rg_first=$(first_line rg -n "$common" "$src")
    # A terminal costs Wine a console of its own at the start: that is taken
    # off, as measured on the empty library's list.
    # shellcheck disable=SC2046 # each gives its figures as words, split on purpose
    set -- $(on_terminal wine "$program" search -n "$common" "$library") $(on_terminal wine "$program" list "$empty")
    printf '        first line after %.3f s less the start (rg: %.3f s); progress line on a terminal: %+.1f%% (%.3f s against %.3f s, less %.3f s for the console), %s bytes on stderr\n' \
        "$(echo "$first $start_time" | awk '{t = $1 - $2; print t < 0 ? 0 : t}')" "$rg_first" \
        "$(echo "$1 $2 $4 $5" | awk '{print (($1 - $2) - ($3 - $4)) * 100 / $2}')" "$1" "$2" \
        "$(echo "$4 $5" | awk '{print $1 - $2}')" "$3"
    printf '        peak memory: libseek %s KB (an empty list: %s KB), rg -j1 %s KB, rg %s KB\n\n' \
        "$(peak_kb wine "$program" search -n "$common" "$library")" "$(peak_kb wine "$program" list "$empty")" \
        "$(peak_kb rg -n -j1 "$common" "$src")" "$(peak_kb rg -n "$common" "$src")"
done
[ $failed -eq 0 ] && echo "complete: without --strip, libseek printed exactly grep's lines for every word and size"
exit $failed
