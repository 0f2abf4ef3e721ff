#!/bin/sh
# check-dll.sh OBJDUMP DLL DEF IMPORTS
# Fails unless DLL exports exactly DEF's ordinals and undecorated names, imports
# only the DLLs that IMPORTS lists (one name or shell pattern a line, # starts
# a comment), has ASLR and DEP on, and carries a version resource.
set -eu
if [ $# -ne 4 ]; then
    echo "usage: $0 OBJDUMP DLL DEF IMPORTS" >&2
    exit 2
fi
objdump=$1
dll=$2
def=$3
imports=$4
headers=$(mktemp)
trap 'rm -f "$headers" "$headers.want" "$headers.got" "$headers.allowed"' EXIT
"$objdump" -p "$dll" >"$headers"
status=0

# Ordinal and name wanted, from the .def: "Name@bytes @ordinal".
sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)@[0-9]*[[:space:]]*@\([0-9]*\).*/\2 \1/p' "$def" | sort -n >"$headers.want"
# Ordinal and name exported: the name pointer table lists "[index] Name", the
# index counted from the ordinal base. Only POSIX classes are used in awk:
# mawk, Debian's default, has no \s.
awk '/Ordinal Base/ {base = $NF}
     /\[Ordinal\/Name Pointer\] Table/ {names = 1; next}
     names && /^[[:space:]]*$/ {names = 0}
     names && match($0, /\[ *[0-9]+\]/) {
         index_text = substr($0, RSTART + 1, RLENGTH - 2); gsub(/ /, "", index_text)
         name = substr($0, RSTART + RLENGTH); gsub(/^[[:space:]]+|[[:space:]]+$/, "", name)
         print index_text + base, name
     }' "$headers" | sort -n >"$headers.got"
if ! diff -u "$headers.want" "$headers.got"; then
    echo "exports of $dll differ from $def" >&2
    status=1
fi
# Every exported address has its name: no ordinal is exported without one.
exported=$(awk '/\+base\[/ && $0 !~ /\][[:space:]]+0+[[:space:]]/ && /Export RVA/ {n++} END {print n + 0}' "$headers")
wanted=$(wc -l <"$headers.want")
if [ "$exported" -ne "$wanted" ]; then
    echo "$dll has $exported export addresses, $wanted wanted" >&2
    status=1
fi

sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$imports" | tr '[:upper:]' '[:lower:]' >"$headers.allowed"
if [ ! -s "$headers.allowed" ]; then
    echo "$imports lists no DLL" >&2
    exit 1
fi
for imported in $(sed -n 's/^[[:space:]]*DLL Name: //p' "$headers" | tr '[:upper:]' '[:lower:]'); do
    listed=no
    while read -r pattern; do
        # shellcheck disable=SC2254 # the listed name is a pattern
        case "$imported" in $pattern) listed=yes ;; esac
    done <"$headers.allowed"
    if [ "$listed" = no ]; then
        echo "$dll imports $imported, which $imports does not list" >&2
        status=1
    fi
done

for flag in DYNAMIC_BASE NX_COMPAT; do
    if ! grep -q "$flag" "$headers"; then
        echo "$dll lacks $flag" >&2
        status=1
    fi
done
# A version resource (type 16) at the top level of the resource directory.
if ! grep -Eq '^[0-9a-f]+   Entry: ID: 0x000010,' "$headers"; then
    echo "$dll has no version resource" >&2
    status=1
fi
exit $status
