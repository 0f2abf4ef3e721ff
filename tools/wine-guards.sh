# shellcheck shell=sh
# Sourced by the scripts that run libseek under Wine from a Linux shell
# (tools/libseek, and the release's bin/libseek and bin/libseek-gui): what
# Wine would garble or drop without a word is refused with the reason, and
# the prefix's desktop is held by a process that holds no caller's pipe.
# The sourcing script sets guard_name (the name its messages begin with).

guard_fail() {
    # shellcheck disable=SC2154 # set by the script that sources this one
    printf '%s: %s\n' "$guard_name" "$*" >&2
    exit 2
}

# guard_arguments PROGRAM ARGUMENTS...: exits 2 unless Wine can pass the
# arguments to PROGRAM as they are.
guard_arguments() {
    guard_program=$1
    shift
    # Wine reads arguments as UTF-8 and passes bytes that are not through
    # changed, or runs them into the next argument: refuse them here.
    if ! printf '%s\n' "$@" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
        guard_position=0
        for guard_argument in "$@"; do
            guard_position=$((guard_position + 1))
            printf '%s' "$guard_argument" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 ||
                guard_fail "argument $guard_position is not UTF-8 text ($(printf '%s\n' "$guard_argument" | LC_ALL=C sed -n 'l 0' | sed 's/\$$//' | head -c 80)), which Wine would pass on changed: give it in UTF-8"
        done
    fi

    # Windows takes command lines of at most 32767 characters; Wine ends a
    # longer one with status 1 and no word. Each argument costs its
    # characters and a space, two quotes when it is empty or holds a space,
    # and an escape for each quote or backslash at most.
    guard_length=$(printf '%s\n' "$guard_program" "$@" | LC_ALL=C.UTF-8 wc -m)
    guard_escapes=$(printf '%s\n' "$@" | tr -cd '\\"' | wc -c)
    guard_quoted=0
    for guard_argument in "$@"; do
        case $guard_argument in
        '' | *[[:space:]]*) guard_quoted=$((guard_quoted + 2)) ;;
        esac
    done
    guard_length=$((guard_length + guard_escapes + guard_quoted))
    if [ "$guard_length" -gt 32767 ]; then
        guard_fail "the command line would be about $guard_length characters long, over the 32767 that Windows allows: give fewer libraries at a time"
    fi
}

# guard_no_show_boxes ARGUMENTS...: exits 2 when libseek is asked to show
# its boxes, which in a prefix with the null graphics driver nobody sees.
guard_no_show_boxes() {
    for guard_argument in "$@"; do
        case $guard_argument in
        --) break ;;
        --show-boxes)
            guard_fail "--show-boxes shows the boxes on a display, and this Wine prefix has none (its graphics driver is null, so a box would wait unseen): leave it out and the boxes are printed to stderr, or run libseek.exe under a Wine with a display"
            ;;
        esac
    done
}

# guard_hold_desktop RUNNER PREFIX KEEPER: starts KEEPER (libseek-desktop.exe)
# in PREFIX through RUNNER (wine-run.sh) unless it runs there already.
#
# The prefix's desktop process inherits the Unix standard error of the
# program that starts it and outlives that program while others run. Started
# here, from a program whose streams are /dev/null, it holds no caller's
# pipe; the keeper leaves a moment after the prefix's last program, and the
# desktop with it.
guard_hold_desktop() {
    guard_runner=$1
    guard_prefix=$2
    guard_keeper=$3
    guard_keeper_pid=$guard_prefix/libseek-desktop.pid
    guard_keeper_ready=$guard_prefix/libseek-desktop.ready
    [ -f "$guard_keeper" ] || return 0
    guard_keeper_runs && return 0
    rm -f "$guard_keeper_ready"
    "$guard_runner" "$guard_prefix" "$guard_keeper" "$guard_keeper_ready" </dev/null >/dev/null 2>&1 &
    echo $! >"$guard_keeper_pid"
    # A loaded machine may take a while; past the wait the program runs anyway.
    guard_tries=0
    while [ ! -f "$guard_keeper_ready" ] && guard_keeper_runs && [ $guard_tries -lt 300 ]; do
        sleep 0.1
        guard_tries=$((guard_tries + 1))
    done
}

guard_keeper_runs() {
    [ -f "$guard_keeper_pid" ] && kill -0 "$(cat "$guard_keeper_pid")" 2>/dev/null
}
