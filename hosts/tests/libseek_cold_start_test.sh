#!/bin/sh
# libseek_cold_start_test.sh BUILD_DIR
# tools/libseek and tools/wine-run.sh in prefixes whose Wine server is not
# running: the first commands start the server and the prefix's services, which must hold none
# of their streams. Twenty times: both prefixes' servers stopped, then two
# commands in each prefix at once, each into a pipe that must close as soon
# as the command is done; a process of the prefix that kept the pipe open
# shows as a reader still waiting long after every command ended.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
libseek=$root/tools/libseek
work=$(mktemp -d /tmp/libseek_cold_start_XXXXXX)
prefix_b=$build/wineprefix-second
stop_servers() {
    for prefix in "$build/wineprefix" "$prefix_b"; do
        WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
        WINEPREFIX=$prefix wineserver -w </dev/null >/dev/null 2>&1 || true
    done
}
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck does not follow
cleanup() {
    stop_servers
    wait 2>/dev/null || true
    cd /
    rm -rf "$work"
    # The build's prefix serves the tests that follow.
    "$root/tools/wine-prefix.sh" serve "$build/wineprefix"
}
trap cleanup EXIT
status=0
fail() { printf 'libseek_cold_start_test: %s\n' "$*" >&2; status=1; }
"$root/tools/wine-prefix.sh" up "$prefix_b"
# tools/libseek runs a build's program in that build's prefix: a second
# "build" of the same programs in the second prefix.
mkdir "$work/second"
ln -s "$build/bin" "$work/second/bin"
ln -s "$prefix_b" "$work/second/wineprefix"
cd "$work"
printf 'global type u_a from nonvisualobject\r\nend type\r\n' >u_a.uo
LIBSEEK_BUILD=$build "$libseek" create lib.qxl

# How many of the commands have finished (made their done.COMMAND).
finished() { find . -maxdepth 1 -name 'done.*' | wc -l; }

# The processes, other than the readers, that hold a reader's pipe open.
holders() {
    for reader in $(pgrep -x cat); do
        [ "$(readlink "/proc/$reader/cwd")" = "$work" ] || continue
        pipe=$(readlink "/proc/$reader/fd/0")
        for fd in /proc/[0-9]*/fd/*; do
            [ "$(readlink "$fd" 2>/dev/null)" = "$pipe" ] || continue
            pid=${fd#/proc/}
            pid=${pid%%/*}
            [ "$pid" = "$reader" ] || printf '%s ' "$(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -c1-60)"
        done
    done 2>/dev/null
}

# The longest a pipe may stay open once its command is done: far longer than
# a command takes, far shorter than the prefix's services run.
patience=20
held=0
round=0
while [ $round -lt 20 ]; do
    round=$((round + 1))
    stop_servers
    rm -f done.* ended.* out.*
    # Through tools/libseek, and through tools/wine-run.sh as scripts and
    # tests run programs, in each prefix.
    for command in 1 2 3 4; do
        case $command in 1 | 2) prefix=$build/wineprefix build_dir=$build ;; *) prefix=$prefix_b build_dir=$work/second ;; esac
        (
            {
                case $command in
                1 | 3) LIBSEEK_BUILD=$build_dir "$libseek" import lib.qxl "u_$round$command" u_a.uo ;;
                *) "$root/tools/wine-run.sh" "$prefix" "$build/bin/host/libseek.exe" import lib.qxl "u_$round$command" u_a.uo ;;
                esac
                date +%s%N >"ended.$command"
            } 2>&1 | cat >"out.$command"
            date +%s%N >"done.$command"
        ) </dev/null >/dev/null 2>&1 &
    done
    waited=0
    while [ "$(finished)" -lt 4 ] && [ $waited -lt $((patience * 10)) ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ "$(finished)" -lt 4 ]; then
        held=$((held + 1))
        fail "round $round: $((4 - $(finished))) pipes still open ${patience} s after the start, held by: $(holders)"
    fi
    # Stopping the servers ends whatever held a pipe; then every reader ends.
    stop_servers
    wait
    for command in 1 2 3 4; do
        [ ! -s "out.$command" ] || fail "round $round, command $command printed: $(cat "out.$command")"
        # A server that ends once its prefix runs nothing more ends what it
        # started a few seconds later: a pipe that closed only then was held.
        if [ -s "ended.$command" ] && [ -s "done.$command" ]; then
            late=$((($(cat "done.$command") - $(cat "ended.$command")) / 1000000))
            [ $late -lt 1500 ] || fail "round $round, command $command: its pipe closed $late ms after it ended"
        fi
    done
    [ $status -eq 0 ] || break
done
imported=$(LIBSEEK_BUILD=$build "$libseek" list lib.qxl | wc -l)
[ "$imported" -eq $((round * 4)) ] || fail "$imported entries stored by the $((round * 4)) imports"
[ $status -eq 0 ] && echo "$round cold starts of two prefixes with two commands each: every pipe closed"
exit $status
