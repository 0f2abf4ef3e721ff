#!/bin/sh
# check-ordinal-imports.sh OBJDUMP DLL IMPORTED_DLL ORDINAL...
# Fails unless DLL imports from IMPORTED_DLL exactly the given ordinals, each
# by ordinal and none by name.
set -eu
objdump=$1
dll=$2
imported=$3
shift 3
wanted=$(printf '%s\n' "$@" | sort -n | tr '\n' ' ')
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
