#!/bin/sh
# libseek_reader_loop_test.sh BUILD_DIR STORE_WORKER_EXE
# Readers beside a writer: store_worker stores one entry as two sources of
# different sizes in turn, as fast as it can, while libseek exports it again
# and again (export, and export --all). Every export must succeed and give
# one of the two sources whole: an entry's size and source come from one
# read. That the readers saw both sources shows that the writer really
# changed the entry under them.
set -eu
build=$(cd "$1" && pwd)
worker=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$build/bin/host/libseek.exe
prefix=$build/wineprefix
work=$(mktemp -d /tmp/libseek_reader_loop_XXXXXX)
trap 'cd /; rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { printf 'libseek_reader_loop_test: %s\n' "$*" >&2; status=1; }
libseek() { "$root/tools/wine-run.sh" "$prefix" "$program" "$@"; }

libseek create lib.qxl
"$root/tools/wine-run.sh" "$prefix" "$worker" flip lib.qxl u_flip 1 >/dev/null
"$root/tools/wine-run.sh" "$prefix" "$worker" flip lib.qxl u_flip 6 >flip.out &
flipper=$!
runs=0 failures=0 seen_a=0 seen_b=0
while kill -0 $flipper 2>/dev/null && [ $runs -lt 100 ]; do
    runs=$((runs + 1))
    for form in one all; do
        code=0
        if [ $form = one ]; then
            libseek export lib.qxl u_flip out.uo 2>err.txt || code=$?
        else
            libseek export --all lib.qxl out 2>err.txt && cp out/u_flip.uo out.uo || code=$?
        fi
        if [ $code -ne 0 ]; then
            failures=$((failures + 1))
            fail "export ($form) $runs failed: $(tr -d '\r' <err.txt)"
            continue
        fi
        size=$(wc -c <out.uo)
        case "$size:$(tail -c 3 out.uo | head -c 1)" in
        169:a) seen_a=$((seen_a + 1)) ;;
        152:b) seen_b=$((seen_b + 1)) ;;
        *) fail "export ($form) $runs gave a source of neither version ($size bytes)" ;;
        esac
    done
done
wait $flipper || fail "the writer failed: $(cat flip.out)"
echo "$runs rounds of exports beside a writer ($(cat flip.out)): $failures failures, saw the first source $seen_a times, the second $seen_b times"
if [ "$seen_a" -eq 0 ] || [ "$seen_b" -eq 0 ]; then
    fail "the readers never saw the writer change the entry"
fi
exit $status
