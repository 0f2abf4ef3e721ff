#!/bin/sh
# Fails when an include crosses one of the lines that docs/architecture.md
# draws between the modules:
#   - portable code (a core/ folder, srclang/, textkit's portable part) includes
#     windows.h or a Win32 layer's header (*_win32.h);
#   - one surface (hosts/libseek, hosts/libseek-gui) includes a file of the other;
#   - shipped code includes a file from testing/;
#   - a quoted include names its file other than from the repository root
#     ("seekutil/core/byte_scan.h"; the public headers: from include/).
# A quoted include is taken to be the first file that it names among the
# including file's own folder, the repository root and include/.
#
# Usage: check-includes.sh [SOURCE_DIR]    check a tree (default: this checkout)
#        check-includes.sh --self-test     check that each kind of crossing is caught
set -eu

# Include roots: the repository root, where every quoted include names its
# file ("seekutil/core/byte_scan.h"), and include/ for the public headers.
roots="include ."

# The file that `#include "$2"` in file $1 names, or nothing.
resolve() {
    for candidate in "$(dirname "$1")/$2" $(for root in $roots; do echo "$root/$2"; done); do
        if [ -f "$candidate" ]; then
            echo "$candidate" | sed 's|^\./||'
            return
        fi
    done
}

is_portable() {
    case "$1" in
    */tests/*) return 1 ;;
    */core/* | srclang/* | textkit/text.*) return 0 ;;
    esac
    return 1
}

is_shipped() {
    case "$1" in
    testing/* | fuzz/* | bench/* | tools/* | samples/* | */tests/*) return 1 ;;
    esac
    return 0
}

surface_of() {
    case "$1" in
    hosts/libseek-gui/*) echo hosts/libseek-gui ;;
    hosts/libseek/*) echo hosts/libseek ;;
    esac
}

source_files() {
    find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | sort
}

check_tree() {
    crossings=0
    for file in $(source_files); do
        from_surface=$(surface_of "$file")
        grep -n '^[ \t]*#[ \t]*include[ \t]*[<"]' "$file" | while IFS= read -r line; do
            number=${line%%:*}
            name=$(echo "$line" | sed 's/^[^<"]*\([<"][^>"]*\)[>"].*/\1/')
            reason=""
            case "$name" in
            '<'*)
                name=${name#<}
                if is_portable "$file" && [ "$(echo "$name" | tr '[:upper:]' '[:lower:]')" = windows.h ]; then
                    reason="portable code includes windows.h"
                fi
                ;;
            *)
                name=${name#\"}
                target=$(resolve "$file" "$name")
                [ -n "$target" ] || continue
                case "$target" in
                "$name" | "include/$name") ;;
                *) reason="the include names no module: $target" ;;
                esac
                if is_portable "$file"; then
                    case "$target" in *_win32.h) reason="portable code includes a Win32 layer" ;; esac
                fi
                to_surface=$(surface_of "$target")
                if [ -n "$from_surface" ] && [ -n "$to_surface" ] && [ "$from_surface" != "$to_surface" ]; then
                    reason="$from_surface includes $to_surface's $target"
                fi
                if is_shipped "$file"; then
                    case "$target" in testing/*) reason="shipped code includes $target" ;; esac
                fi
                ;;
            esac
            if [ -n "$reason" ]; then
                echo "$file:$number: $reason"
            fi
        done
    done > "${TMPDIR:-/tmp}/check-includes.$$"
    crossings=$(wc -l < "${TMPDIR:-/tmp}/check-includes.$$")
    cat "${TMPDIR:-/tmp}/check-includes.$$"
    rm -f "${TMPDIR:-/tmp}/check-includes.$$"
    [ "$crossings" -eq 0 ]
}

self_test() {
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/hugestr/core" "$tree/hosts/libseek/core" "$tree/hosts/libseek-gui" "$tree/hostkit" \
        "$tree/testing/rig" "$tree/seekutil/core" "$tree/seekutil/tests"
    printf '#include <windows.h>\n' > "$tree/hugestr/core/a.cpp"
    printf '#include "seekutil/scratch_win32.h"\n' > "$tree/seekutil/core/b.cpp"
    : > "$tree/seekutil/core/byte_scan.h"
    printf '#include "byte_scan.h"\n' > "$tree/seekutil/core/c.cpp"
    : > "$tree/seekutil/scratch_win32.h"
    : > "$tree/hosts/libseek/core/options.h"
    printf '#include "hosts/libseek/core/options.h"\n' > "$tree/hosts/libseek-gui/window.cpp"
    : > "$tree/testing/rig/fault.h"
    printf '#include <vector>\n#include "testing/rig/fault.h"\n' > "$tree/hostkit/c.cpp"
    # None of these crosses a line.
    printf '#include "testing/rig/fault.h"\n#include <windows.h>\n' > "$tree/seekutil/tests/d.cpp"
    printf '#include "hosts/libseek/core/options.h"\n' > "$tree/hosts/libseek/e.cpp"
    expected="hostkit/c.cpp:2: shipped code includes testing/rig/fault.h
hosts/libseek-gui/window.cpp:1: hosts/libseek-gui includes hosts/libseek's hosts/libseek/core/options.h
hugestr/core/a.cpp:1: portable code includes windows.h
seekutil/core/b.cpp:1: portable code includes a Win32 layer
seekutil/core/c.cpp:1: the include names no module: seekutil/core/byte_scan.h"
    if found=$(cd "$tree" && check_tree); then
        echo "a tree with crossings passed" >&2
        exit 1
    fi
    if [ "$found" != "$expected" ]; then
        printf 'expected:\n%s\nfound:\n%s\n' "$expected" "$found" >&2
        exit 1
    fi
    echo "each kind of crossing is caught"
}

if [ "${1:-}" = --self-test ]; then
    self_test
else
    cd "${1:-$(dirname "$0")/..}"
    check_tree
fi
