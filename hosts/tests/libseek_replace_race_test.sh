#!/bin/sh
# libseek_replace_race_test.sh BUILD_DIR
# A replace across many entries while two importers, one in the build's
# Wine prefix and one in a second prefix, store the same entries again as a
# new version. The replace reads every entry before it stores any, so
# importers that run meanwhile change entries under it. No import may be
# lost: an entry that an importer stored as version B ends as B, or as B
# replaced, never as the replacement of version A that the replace read
# before B came. The replace reads again an entry that changed after it read
# it, and replaces again, or leaves it and says so; that it said so for at
# least one shows that the importers really raced it.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$build/bin/host/libseek.exe
prefix_a=$build/wineprefix
prefix_b=$build/wineprefix-second
work=$(mktemp -d /tmp/libseek_replace_race_XXXXXX)
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck does not follow
cleanup() {
    touch "$work/stop"
    wait 2>/dev/null || true
    cd /
    rm -rf "$work"
    "$root/tools/wine-prefix.sh" down "$prefix_b"
}
trap cleanup EXIT
status=0
fail() { printf 'libseek_replace_race_test: %s\n' "$*" >&2; status=1; }
libseek_in() {
    prefix=$1
    shift
    "$root/tools/wine-run.sh" "$prefix" "$program" "$@"
}
"$root/tools/wine-prefix.sh" up "$prefix_b"
cd "$work"

entries=200
# A folder of the entries as version VERSION, for import --all.
make_folder() {
    folder=$1 version=$2
    mkdir -p "$folder"
    printf 'libseek library folder 1\ncomments\t\n' >"$folder/MANIFEST"
    i=0
    while [ $i -lt $entries ]; do
        printf 'entry\tf_%03d.fn\t4\tstored\tf_%03d\t\n' $i $i >>"$folder/MANIFEST"
        { printf 'long ll_count // OLDTOK of version %s\r\n' "$version" && cat body; } >"$folder/$(printf 'f_%03d.fn' $i)"
        i=$((i + 1))
    done
}
# Small sources: an importer's one transaction then stays in SQLite's page
# cache until it commits, and the replace reads beside it.
i=0
while [ $i -lt 60 ]; do
    printf 'll_count = ll_count + %d\r\n' $i
    i=$((i + 1))
done >body
make_folder a A
make_folder b B

attempt=0
raced=0
while [ $attempt -lt 8 ] && [ $raced -eq 0 ] && [ $status -eq 0 ]; do
    attempt=$((attempt + 1))
    rm -rf lib.qxl importer-* replace.* final
    libseek_in "$prefix_a" import --all a lib.qxl >/dev/null
    # The replace reads every entry, then stores them; each importer stores
    # every entry as B in one transaction. The replace starts a little later
    # each attempt, so that an importer's commit comes while it reads: a
    # replacement of version A that ends in the library is an import lost.
    for side in a b; do
        case $side in a) prefix=$prefix_a ;; *) prefix=$prefix_b ;; esac
        (
            code=0
            libseek_in "$prefix" import --all b lib.qxl >/dev/null 2>&1 || code=$?
            echo "$code" >"importer-$side"
        ) </dev/null >/dev/null 2>&1 &
    done
    sleep "$(awk "BEGIN { print 0.04 * ($attempt - 1) }")"
    libseek_in "$prefix_a" replace OLDTOK NEWTOK lib.qxl >replace.out 2>replace.err &
    replace=$!
    code=0
    wait $replace || code=$?
    wait
    for side in a b; do
        [ "$(cat "importer-$side" 2>/dev/null)" = 0 ] || fail "importer $side exited $(cat "importer-$side" 2>/dev/null)"
    done
    tr -d '\r' <replace.err >replace.txt
    changed=$(grep -c "another writer changed the entry after it was read" replace.txt || true)
    left=$(grep -c "not stored, another writer changed the entry" replace.txt || true)
    libseek_in "$prefix_a" export --all lib.qxl final >/dev/null
    lost=$(grep -l "NEWTOK of version A" final/f_*.fn | wc -l)
    echo "attempt $attempt: replace exit $code, $changed entries changed meanwhile ($left of them left as they were), $lost imports lost"
    [ "$lost" -eq 0 ] || fail "$lost entries ended as the replacement of version A: the imports of version B over them were lost"
    [ "$(grep -l "of version B" final/f_*.fn | wc -l)" -eq $entries ] ||
        fail "not every entry ended as the importers' version B, replaced or not"
    [ "$changed" -gt 0 ] && raced=1
    if [ "$left" -gt 0 ] && [ "$code" -ne 2 ]; then
        fail "the replace exited $code although it left $left entries that changed meanwhile"
    fi
done
[ $raced -eq 1 ] || fail "in $attempt attempts no importer changed an entry between the replace's read and its store"
[ $status -eq 0 ] && echo "no import lost beside a replace"
exit $status
