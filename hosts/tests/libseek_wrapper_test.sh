#!/bin/sh
# libseek_wrapper_test.sh BUILD_DIR
# tools/libseek from a Linux shell. A failing command run into a pipe returns
# as soon as it is done, while other libseek processes of the prefix go on
# running: the pipe is not held open by a process that Wine started for it.
# The other processes are a loop of lists that runs until told to stop; the
# failing command must come back while that loop still runs. What Wine
# would garble or drop silently (arguments that are not UTF-8, a command line
# over its limit) and --show-boxes, which would wait on boxes nobody sees,
# are refused with the reason.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
libseek=$root/tools/libseek
export LIBSEEK_BUILD="$build"
work=$(mktemp -d)
loop=
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck does not follow
cleanup() {
    touch "$work/stop"
    if [ -n "$loop" ]; then wait "$loop" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
status=0
fail() { printf 'libseek_wrapper_test: %s\n' "$*" >&2; status=1; }

"$libseek" create a.qxl
printf 'global type w_s from window\r\nend type\r\n' >w_s.win

# At most 600 lists (a minute or more), so that a held pipe shows as the
# loop ending first rather than as a test that never ends.
(
    runs=0
    while [ ! -f stop ] && [ $runs -lt 600 ]; do
        "$libseek" list a.qxl
        runs=$((runs + 1))
        echo $runs >runs
    done
    touch loop-ended
) </dev/null >/dev/null 2>&1 &
loop=$!
tries=0
while [ "$(cat runs 2>/dev/null || echo 0)" -lt 2 ] && [ $tries -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
[ "$(cat runs 2>/dev/null || echo 0)" -ge 2 ] || fail "the loop of lists did not get going"

runs_before=$(cat runs)
# cat ends when every writer of the pipe has gone.
"$libseek" import missing.qxl w_s w_s.win 2>&1 | cat >failed.txt || true
runs_after=$(cat runs)
if [ -f loop-ended ]; then
    fail "the failing import came back only after the other libseek processes ended"
fi
echo "the failing import came back between list $runs_before and list $runs_after of the loop"

expected="libseek: missing.qxl:w_s: not stored: Library missing.qxl does not exist (make the library with: libseek create missing.qxl)"
[ "$(cat failed.txt)" = "$expected" ] || fail "the failing import printed: $(cat failed.txt)"
touch stop
wait "$loop"
loop=

# refused ARGUMENTS...: exits 2, prints one line that begins as given in
# $reason, and runs nothing.
refused() {
    out=$("$libseek" "$@" 2>&1 >/dev/null) && code=0 || code=$?
    [ "$code" -eq 2 ] || fail "exit $code, not 2, for: $(echo "$*" | head -c 100)"
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "more than one line for: $(echo "$*" | head -c 100): $out"
    case $out in
    "$reason"*) ;;
    *) fail "for $(echo "$*" | head -c 100): $out" ;;
    esac
}
reason="libseek: argument 2 is not UTF-8 text (caf\\351.qxl)"
refused list "$(printf 'caf\351.qxl')"
reason="libseek: --show-boxes shows the boxes on a display"
refused --show-boxes list a.qxl
reason="libseek: --show-boxes"
refused list --show-boxes a.qxl

# The same library named again and again: a command line near the limit
# runs, one over it is refused.
"$libseek" import a.qxl w_s w_s.win
many() {
    count=$1
    set --
    i=0
    while [ $i -lt "$count" ]; do
        set -- "$@" ./././././././././././././././a.qxl
        i=$((i + 1))
    done
    "$libseek" list "$@"
}
# 36 characters for each name: 880 of them make about 31700, 940 about 33800.
lines=$(many 880 | wc -l)
[ "$lines" -eq 880 ] || fail "a list of 880 libraries printed $lines lines"
out=$(many 940 2>&1 >/dev/null) && code=0 || code=$?
[ "$code" -eq 2 ] || fail "exit $code for a command line of about 33800 characters"
case $out in
"libseek: the command line would be about "*" characters long, over the 32767 that Windows allows"*) ;;
*) fail "for a command line of about 33800 characters: $out" ;;
esac

[ $status -eq 0 ] && echo "tools/libseek refuses what Wine cannot run as given"
exit $status
