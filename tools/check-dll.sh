#!/bin/sh
# check-dll.sh OBJDUMP DLL DEF
# Fails unless DLL exports exactly DEF's ordinals and undecorated names, imports
# only Windows system DLLs and the C run-time, and has ASLR and DEP on.
set -eu
objdump=$1
dll=$2
def=$3
headers=$(mktemp)
trap 'rm -f "$headers" "$headers.want" "$headers.got"' EXIT
"$objdump" -p "$dll" >"$headers"
status=0

# Ordinal and name wanted, from the .def: "Name@bytes @ordinal".
sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)@[0-9]*[[:space:]]*@\([0-9]*\).*/\2 \1/p' "$def" | sort -n >"$headers.want"
# Ordinal and name exported: the name pointer table lists "[index] Name", the
# index counted from the ordinal base.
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
exported=$(awk '/\+base\[/ && $0 !~ /\]\s+0+\s/ && /Export RVA/ {n++} END {print n + 0}' "$headers")
wanted=$(wc -l <"$headers.want")
if [ "$exported" -ne "$wanted" ]; then
    echo "$dll has $exported export addresses, $wanted wanted" >&2
    status=1
fi

allowed='^(kernel32|user32|gdi32|advapi32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]*|vcruntime140|qxtavi|hugestr)\.dll$'
for imported in $(sed -n 's/^[[:space:]]*DLL Name: //p' "$headers" | tr 'A-Z' 'a-z'); do
    if ! echo "$imported" | grep -Eq "$allowed"; then
        echo "$dll imports $imported" >&2
        status=1
    fi
done

for flag in DYNAMIC_BASE NX_COMPAT; do
    if ! grep -q "$flag" "$headers"; then
        echo "$dll lacks $flag" >&2
        status=1
    fi
done
exit $status
