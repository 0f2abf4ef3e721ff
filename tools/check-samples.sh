#!/bin/sh
# check-samples.sh BUILD_DIR
# The sample libraries are what tools/make-samples.sh makes of samples/src:
# each lists the entries and comments of its CONTENTS file and exports each
# entry's source file exactly (with CR LF line ends), in the store's current
# format (version 3, docs/library-format.md). The main job's search
# over them finds matches under every kind of context label.
set -eu
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
prefix=$build/wineprefix
libseek() { tools/wine-run.sh "$prefix" "$build/bin/host/libseek.exe" "$@"; }
tab=$(printf '\t')
cr=$(printf '\r')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "check-samples: $*" >&2; status=1; }

for folder in samples/src/*/; do
    name=$(basename "$folder")
    library=samples/$name.qxl
    [ -f "$library" ] || { fail "$library is missing: run tools/make-samples.sh"; continue; }
    # PRAGMA user_version: the four bytes at 60 of the header, big-endian.
    version=$(od -An -tu1 -j60 -N4 "$library" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
    [ "$version" = 3 ] || fail "$library is in format version $version, not 3: run tools/make-samples.sh"
    libseek list "$library" | cut -f2,6 | sort >"$work/listed"
    grep -v "^library$tab" "$folder/CONTENTS" | sort >"$work/expected"
    cmp -s "$work/listed" "$work/expected" || fail "$library does not list the entries of $folder/CONTENTS"
    while IFS="$tab" read -r entry _; do
        [ "$entry" = library ] && continue
        source=$(ls "$folder$entry".*)
        sed "s/$cr*\$/$cr/" "$source" >"$work/source"
        libseek export "$library" "$entry" "$work/exported"
        cmp -s "$work/source" "$work/exported" || fail "$library:$entry differs from $source"
    done <"$folder/CONTENTS"
done

libseek search -i --strip total samples/base.qxl samples/orders.qxl >"$work/found" ||
    fail "the sample search found nothing"
for label in "Gridform Attributes" "Object Type Definition" "Type Definition for st_total" \
    "Instance Variables" "Shared Variables" "of_order_total  function" "of_show_total  subroutine" \
    "Create for w_orders" "Destroy for w_orders" "open event for w_orders" "clicked event for cb_total"; do
    grep -q "^samples/[a-z]*\.qxl:[a-z_]*:$label:" "$work/found" || fail "the sample search shows no \"$label\""
done
[ $status -eq 0 ] && echo "samples are current; the sample search shows every label"
exit $status
