#!/bin/sh
# libseek_pipe_test.sh BUILD_DIR
# A failing command run through tools/libseek into a pipe returns as soon as
# it is done, while other libseek processes of the prefix go on running: the
# pipe is not held open by a process that Wine started for it. The other
# processes are a loop of lists that runs until told to stop; the failing
# command must come back while that loop still runs.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
libseek=$root/tools/libseek
export LIBSEEK_BUILD="$build"
work=$(mktemp -d)
loop=
cleanup() {
    touch "$work/stop"
    [ -n "$loop" ] && wait "$loop" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
status=0
fail() { echo "libseek_pipe_test: $*" >&2; status=1; }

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
exit $status
