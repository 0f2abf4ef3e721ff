#!/bin/sh
# libseek_export_kills_test.sh BUILD_DIR
# export --all killed while it writes over a folder that holds the other
# version of every entry: each kill is checked to have landed inside the
# export (its temporary files were there), and after it every file of the
# folder is whole, the old version or the new, byte for byte, and the
# manifest is whole. The next export leaves no temporary file behind.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$build/bin/host/libseek.exe
prefix=$build/wineprefix
work=$(mktemp -d /tmp/libseek_export_kills_XXXXXX)
trap 'cd /; rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { printf 'libseek_export_kills_test: %s\n' "$*" >&2; status=1; }
libseek() { "$root/tools/wine-run.sh" "$prefix" "$program" "$@"; }

entries=300
i=0
while [ $i -lt 3000 ]; do
    printf 'll_total = ll_total + %d\r\n' $i
    i=$((i + 1))
done >body
# Versions of different sizes, so that a file cut or begun anew shows.
for version in a b; do
    mkdir "$version"
    printf 'libseek library folder 1\ncomments\t\n' >"$version/MANIFEST"
    i=0
    while [ $i -lt "$entries" ]; do
        name=$(printf 'f_%03d' $i)
        printf 'entry\t%s.fn\t4\tstored\t%s\t\n' "$name" "$name" >>"$version/MANIFEST"
        {
            printf '// version %s of %s\r\n' "$version" "$name"
            cat body
            [ "$version" = a ] || cat body
        } >"$version/$name.fn"
        i=$((i + 1))
    done
done

# Every file of out is a's or b's, whole; the manifest reads.
check_whole() {
    for file in out/f_*.fn; do
        name=${file#out/}
        cmp -s "$file" "a/$name" || cmp -s "$file" "b/$name" || {
            fail "after kill $attempt, $file is neither version whole ($(wc -c <"$file") bytes)"
            return
        }
    done
    written=$(find out -maxdepth 1 -name 'f_*.fn' | wc -l)
    [ "$written" -eq "$entries" ] || fail "after kill $attempt, $written entry files"
    tr -d '\r' <out/MANIFEST | head -n 1 | grep -q '^libseek library folder 1$' || fail "after kill $attempt the manifest is torn"
    [ "$(grep -c '^entry' out/MANIFEST)" -eq $entries ] || fail "after kill $attempt the manifest is torn"
}

libseek import --all a lib.qxl >/dev/null
libseek export --all lib.qxl out
current=a
inside=0
mixed=0
attempt=0
while [ $attempt -lt 16 ] && [ $inside -lt 4 ]; do
    attempt=$((attempt + 1))
    # The library takes the other version; out still holds this one.
    if [ $current = a ]; then current=b; else current=a; fi
    libseek import --all $current lib.qxl >/dev/null
    touch started
    # Started directly, so that $! is the Windows process itself.
    "$root/tools/wine-run.sh" "$prefix" "$program" export --all lib.qxl out &
    exporter=$!
    # The whole export takes about a second here.
    sleep "0.$((15 + (attempt * 7) % 50))"
    kill -9 $exporter 2>/dev/null || true
    code=0
    wait $exporter 2>/dev/null || code=$?
    # Inside: killed before it ended, and after it had begun writing (its
    # temporary files, or files of the folder written since it started).
    if [ $code -ne 0 ] && [ -n "$(find out -newer started | grep -v '^out$' || true)" ]; then
        inside=$((inside + 1))
    fi
    check_whole
    new=0
    for file in out/f_*.fn; do cmp -s "$file" "$current/${file#out/}" && new=$((new + 1)); done
    [ $new -gt 0 ] && [ $new -lt $entries ] && mixed=$((mixed + 1))
    # The next export finishes, and takes the leftovers away.
    libseek export --all lib.qxl out
    [ -z "$(find out -maxdepth 1 -name '.libseek-export-*')" ] || fail "temporary files left after the export that followed kill $attempt"
    for file in out/f_*.fn; do
        cmp -s "$file" "$current/${file#out/}" || fail "after the export that followed kill $attempt, $file is not the library's"
    done
    [ $status -eq 0 ] || break
done
[ $inside -ge 4 ] || fail "only $inside of $attempt kills landed inside an export"
echo "export --all: $inside of $attempt kills inside an export ($mixed left old and new files side by side), every file whole after each"
exit $status
