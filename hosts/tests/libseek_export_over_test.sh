#!/bin/sh
# libseek_export_over_test.sh BUILD_DIR
# export --all over a folder that holds files already: a file that holds
# exactly its entry's bytes is left as it is (the same file, never renamed
# over), one that differs in any way is written anew; a link at an entry's
# file is refused even when what it leads to holds the entry's bytes, and
# that file is left as it was.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
libseek=$root/tools/libseek
export LIBSEEK_BUILD="$build"
work=$(mktemp -d /tmp/libseek_export_over_XXXXXX)
trap 'cd /; rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { printf 'libseek_export_over_test: %s\n' "$*" >&2; status=1; }
inode() { stat -c %i "$1"; }

for name in u_a u_b u_c u_d; do
    printf 'global type %s from nonvisualobject\r\nend type\r\n' $name >$name.uo
done
"$libseek" create lib.qxl
for name in u_a u_b u_c u_d; do "$libseek" import lib.qxl $name $name.uo; done
"$libseek" export --all lib.qxl out
for file in out/*; do cp "$file" "$file.expected"; done

# What each file becomes before the next export, and whether that export
# must write it anew (a new file renamed over it).
u_a_before=$(inode out/u_a.uo)
printf 'global type u_b from nonvisualobjecT\r\nend type\r\n' >out/u_b.uo # the same size, one byte off
printf 'global type u_c from nonvisualobject\r\nend type\r\nx' >out/u_c.uo # the bytes and one more
printf 'global type u_d from nonvisualobject\r\nend type' >out/u_d.uo      # one line end short
manifest_before=$(inode out/MANIFEST)
u_b_before=$(inode out/u_b.uo)
u_c_before=$(inode out/u_c.uo)
u_d_before=$(inode out/u_d.uo)
"$libseek" export --all lib.qxl out || fail "export --all over the folder failed"
for name in u_a.uo u_b.uo u_c.uo u_d.uo MANIFEST; do
    cmp -s "out/$name" "out/$name.expected" || fail "out/$name is not the library's after the export"
done
[ "$(inode out/u_a.uo)" = "$u_a_before" ] || fail "out/u_a.uo held its bytes, but was written anew"
[ "$(inode out/MANIFEST)" = "$manifest_before" ] || fail "out/MANIFEST held its bytes, but was written anew"
for changed in "u_b:$u_b_before" "u_c:$u_c_before" "u_d:$u_d_before"; do
    [ "$(inode "out/${changed%%:*}.uo")" != "${changed#*:}" ] || fail "out/${changed%%:*}.uo was not written anew"
done
for left in out/.libseek-export-*; do [ ! -e "$left" ] || fail "the export left $left"; done

# A link whose target holds exactly the entry's bytes is still a link.
cp out/u_a.uo elsewhere.uo
cp elsewhere.uo elsewhere.before
rm out/u_a.uo
ln -s ../elsewhere.uo out/u_a.uo
code=0
"$libseek" export --all lib.qxl out >out.txt 2>err.txt || code=$?
[ $code -eq 2 ] || fail "export --all over a link to the entry's bytes exited $code, not 2"
grep -qF "out/u_a.uo: refused: it is a symbolic link to " err.txt ||
    fail "export --all did not refuse the link out/u_a.uo: $(cat err.txt)"
[ -L out/u_a.uo ] || fail "export --all replaced the link out/u_a.uo although it refused it"
cmp -s elsewhere.uo elsewhere.before || fail "export --all changed what the link leads to"

[ $status -eq 0 ] && echo "export --all over a folder: files that hold their bytes left, the others written, links refused"
exit $status
