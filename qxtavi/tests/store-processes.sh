#!/bin/sh
# store-processes.sh BUILD_DIR STORE_WORKER_EXE
# Our qxtavi.dll in several processes under Wine, by way of store_worker.exe:
#  - four writers, two in the build's Wine prefix and two in a second one
#    (Wine's byte-range locks are POSIX locks, seen across wineservers), and a
#    reader, while another process holds the library for writing at the
#    start: every writer waited for it, every import is stored, none failed,
#    and the reader never saw a failure or half an entry;
#  - writers killed while they write: each kill is checked to have landed
#    inside a write (the rollback journal is there), and the library is then
#    whole, as it was before or after an import, with no file left over;
#  - a read-only folder, and a full disk (a small tmpfs, where one can be
#    mounted): the clear status at once, and the library's bytes unchanged.
set -eu
build=$(cd "$1" && pwd)
worker=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix_a=$build/wineprefix
prefix_b=$build/wineprefix-second
work=$(mktemp -d /tmp/qxtavi_processes_XXXXXX)
mounted=""
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck does not follow
cleanup() {
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
    "$source_dir/tools/wine-prefix.sh" down "$prefix_b"
}
trap cleanup EXIT
status=0
fail() { echo "store-processes: $*" >&2; status=1; }
# The worker's output, without the CR of its Windows line ends.
in_prefix() {
    prefix=$1
    shift
    "$source_dir/tools/wine-run.sh" "$prefix" "$worker" "$@" | tr -d '\r'
}
create() {
    created=$(in_prefix "$prefix_a" create "$1")
    [ -z "$created" ] || fail "cannot create $1: $created"
}
"$source_dir/tools/wine-prefix.sh" up "$prefix_b"

# ---- writers in two prefixes, a reader, and a holder at the start
library=$work/shared.qxl
create "$library"
# Straight to its file, not through a pipe that would hold "held" back.
"$source_dir/tools/wine-run.sh" "$prefix_b" "$worker" hold "$library" 3000 >"$work/hold.out" &
holder=$!
for _ in $(seq 100); do grep -q held "$work/hold.out" 2>/dev/null && break; sleep 0.1; done
grep -q held "$work/hold.out" || fail "the holder did not take the library"
writers=""
for writer in a1 a2 b1 b2; do
    case $writer in a*) prefix=$prefix_a ;; *) prefix=$prefix_b ;; esac
    in_prefix "$prefix" import "$library" "$writer" 30 >"$work/$writer.out" &
    writers="$writers $!"
done
in_prefix "$prefix_a" read "$library" 8 >"$work/reader.out" &
reader=$!
for pid in $writers; do wait "$pid" || true; done
wait "$reader" || true
wait "$holder" || true
for writer in a1 a2 b1 b2; do
    line=$(tail -n 1 "$work/$writer.out")
    case $line in
    "imported 30 failed 0 longest "*) ;;
    *) fail "writer $writer: $(cat "$work/$writer.out")" ;;
    esac
    # Each writer began while the library was held for 3 s, so its first
    # import waited for most of that.
    longest=$(echo "$line" | sed -n 's/.*longest \([0-9]*\) ms/\1/p')
    [ "${longest:-0}" -ge 1500 ] || fail "writer $writer never waited for the holder (longest import ${longest:-?} ms)"
done
grep -q "failures 0$" "$work/reader.out" || fail "the reader: $(cat "$work/reader.out")"
for writer in a1 a2 b1 b2; do
    in_prefix "$prefix_a" check "$library" "$writer" 30 >"$work/check.out"
    grep -q "^whole 30 listed 120$" "$work/check.out" || fail "after the writers, $writer: $(cat "$work/check.out")"
done
echo "writers in two prefixes: $(cat "$work"/a1.out "$work"/b1.out | tr '\n' ' ') reader: $(cat "$work/reader.out")"

# ---- writers killed inside a write
library=$work/killed.qxl
create "$library"
inside=0
listed_before=0
for attempt in $(seq 12); do
    # Started directly, so that $! is the Windows process itself.
    "$source_dir/tools/wine-run.sh" "$prefix_a" "$worker" import "$library" "k$attempt" 400 400000 >/dev/null &
    writer=$!
    sleep "0.$((3 + attempt % 6))"
    # The journal exists only while a write is under way.
    if [ -s "$library-journal" ]; then
        kill -9 "$writer" 2>/dev/null || true
        wait "$writer" 2>/dev/null || true
        if [ -s "$library-journal" ]; then
            inside=$((inside + 1))
        fi
    else
        kill -9 "$writer" 2>/dev/null || true
        wait "$writer" 2>/dev/null || true
    fi
    in_prefix "$prefix_a" check "$library" "k$attempt" 400 >"$work/check.out"
    whole=$(sed -n 's/^whole \([0-9]*\) listed \([0-9]*\)$/\1/p' "$work/check.out")
    listed=$(sed -n 's/^whole \([0-9]*\) listed \([0-9]*\)$/\2/p' "$work/check.out")
    [ -n "$whole" ] || fail "after kill $attempt the library cannot be read: $(cat "$work/check.out")"
    # As before or after an import: the entries of this writer that are
    # there are its first ones, each whole.
    [ "$((listed - listed_before))" -eq "${whole:-0}" ] ||
        fail "after kill $attempt: $(cat "$work/check.out"), $listed_before listed before"
    listed_before=$listed
    [ "$inside" -ge 3 ] && break
done
[ "$inside" -ge 3 ] || fail "only $inside of the kills landed inside a write"
in_prefix "$prefix_a" try "$library" after_kills >"$work/try.out"
grep -q "^status 0 " "$work/try.out" || fail "an import after the kills: $(cat "$work/try.out")"
left=$(find "$work" -maxdepth 1 -name 'killed*' | wc -l)
[ "$left" -eq 1 ] || fail "files left beside the library after the kills: $(find "$work" -maxdepth 1 -name 'killed*' | tr '\n' ' ')"
echo "killed writers: $inside kills inside a write, library whole after each ($listed entries at last)"

# ---- a read-only folder
folder=$work/read-only
mkdir "$folder"
library=$folder/app.qxl
create "$library"
chmod 555 "$folder"
in_prefix "$prefix_a" try "$library" w_main >"$work/try.out"
grep -q "^status -14 text Cannot write library .*: its folder is read-only bytes unchanged$" "$work/try.out" ||
    fail "a read-only folder: $(cat "$work/try.out")"
chmod 755 "$folder"
[ -z "$(find "$folder" -mindepth 1 -maxdepth 1 ! -name app.qxl)" ] || fail "files left in the read-only folder: $(ls -A "$folder")"
echo "read-only folder: $(cat "$work/try.out")"

# ---- a full disk
full=$work/full
mkdir "$full"
if mount -t tmpfs -o size=1m tmpfs "$full" 2>/dev/null; then
    mounted=$full
    library=$full/app.qxl
    create "$library"
    in_prefix "$prefix_a" fill "$library" 60000 >"$work/fill.out"
    grep -q "status -15 text Cannot write library .*: the disk is full bytes unchanged$" "$work/fill.out" ||
        fail "a full disk: $(cat "$work/fill.out")"
    imported=$(sed -n 's/^imported \([0-9]*\) .*/\1/p' "$work/fill.out")
    in_prefix "$prefix_a" check "$library" fill "$imported" >"$work/check.out"
    grep -q "^whole $imported listed $imported$" "$work/check.out" ||
        fail "after the disk was full: $(cat "$work/check.out")"
    echo "full disk: $(cat "$work/fill.out")"
else
    echo "full disk: not tested, no tmpfs can be mounted here"
fi

[ $status -eq 0 ] && echo "the store keeps every library whole across processes"
exit $status
