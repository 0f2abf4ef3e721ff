#!/bin/sh
# Rebuilds the sample libraries samples/<name>.qxl from the readable sources in
# samples/src/<name>/ with the host's own create and import commands. Each
# folder's CONTENTS file gives the library's comments and every entry's, one
# "name<TAB>comments" line each; an entry's source is the file of that name,
# whose extension gives its entry type. Needs a build of libseek (tools/libseek).
# The same sources give the same bytes on every run: every import is stamped
# with SOURCE_DATE_EPOCH (a fixed time unless it is set), which the store
# takes for the time of its imports.
set -eu
cd "$(dirname "$0")/.."
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1700000000}
export SOURCE_DATE_EPOCH
tab=$(printf '\t')
status=0
for folder in samples/src/*/; do
    name=$(basename "$folder")
    library=samples/$name.qxl
    rm -f "$library"
    comments=$(sed -n "s/^library$tab//p" "$folder/CONTENTS")
    tools/libseek create "$library" "$comments"
    while IFS="$tab" read -r entry entry_comments; do
        [ "$entry" = library ] && continue
        source=""
        for file in "$folder$entry".*; do
            if [ -e "$file" ]; then
                source=$file
                break
            fi
        done
        if [ -z "$source" ]; then
            echo "make-samples: no source for $entry in $folder" >&2
            status=1
            continue
        fi
        tools/libseek import --comments "$entry_comments" "$library" "$entry" "$source" || status=1
    done <"$folder/CONTENTS"
done
exit $status
