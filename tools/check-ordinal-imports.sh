#!/bin/sh
# check-ordinal-imports.sh OBJDUMP DLL IMPORTED_DEF EXPORT...
# Fails unless DLL imports from the DLL that IMPORTED_DEF describes exactly the
# exports named, each by the ordinal that IMPORTED_DEF sets and none by name.
set -eu
if [ $# -lt 4 ]; then
    echo "usage: $0 OBJDUMP DLL IMPORTED_DEF EXPORT..." >&2
    exit 2
fi
objdump=$1
dll=$2
def=$3
shift 3
imported=$(sed -n 's/^[[:space:]]*LIBRARY[[:space:]]*\([^[:space:]]*\).*/\1/p' "$def")
if [ -z "$imported" ]; then
    echo "$def names no LIBRARY" >&2
    exit 2
fi
wanted=
for name in "$@"; do
    ordinal=$(sed -n "s/^[[:space:]]*$name@[0-9]*[[:space:]]*@\([0-9]*\).*/\1/p" "$def")
    if [ -z "$ordinal" ]; then
        echo "$def does not export $name" >&2
        exit 2
    fi
    wanted="$wanted$ordinal
"
done
wanted=$(printf '%s' "$wanted" | sort -n | tr '\n' ' ')
# The import table lists, per DLL, "vma  hint/ordinal  member-name"; an entry
# imported by ordinal has the top bit of its thunk set.
entries=$("$objdump" -p "$dll" | awk -v dll="$imported" '
    /DLL Name:/ { current = tolower($NF); next }
    current == tolower(dll) && /^[[:space:]]*$/ { current = "" }
    current == tolower(dll) && $1 ~ /^[0-9a-f]+$/ && NF >= 2 { print $1, $2 }')
by_name=$(echo "$entries" | awk 'NF && $1 !~ /^8/' | wc -l)
got=$(echo "$entries" | awk 'NF && $1 ~ /^8/ {print $2}' | sort -n | tr '\n' ' ')
if [ "$got" != "$wanted" ] || [ "$by_name" -ne 0 ]; then
    echo "$dll imports from $imported ordinals [$got] and $by_name by name; wanted ordinals [$wanted] only" >&2
    exit 1
fi
