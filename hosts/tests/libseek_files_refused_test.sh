#!/bin/sh
# libseek_files_refused_test.sh BUILD_DIR
# tools/libseek from a Linux shell, where symbolic links are made as users
# make them, over what must not be written or read: links in a folder that
# export --all writes and import --all reads, Windows device names given as
# files, a manifest that names an entry twice, and names that the ANSI code
# page cannot hold (the texts a search looks for may hold anything). Each is refused with the name and its reason, exit 2,
# and what lies outside is left as it was.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
libseek=$root/tools/libseek
export LIBSEEK_BUILD="$build"
work=$(mktemp -d /tmp/libseek_files_refused_XXXXXX)
trap 'cd /; rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { printf 'libseek_files_refused_test: %s\n' "$*" >&2; status=1; }

# refused WHAT EXPECTED COMMAND...: exit 2 and a line of stderr holding EXPECTED.
refused() {
    what=$1 expected=$2
    shift 2
    code=0
    "$libseek" "$@" >out.txt 2>err.txt || code=$?
    tr -d '\r' <err.txt >err.clean
    [ "$code" -eq 2 ] || fail "$what: exit $code, not 2 ($(cat err.clean))"
    grep -qF -- "$expected" err.clean || fail "$what: stderr lacks \"$expected\": $(cat err.clean)"
}

printf 'global type u_a from nonvisualobject\r\nend type\r\n' >u_a.uo
"$libseek" create lib.qxl
"$libseek" import lib.qxl u_a u_a.uo
"$libseek" import lib.qxl u_b u_a.uo
echo victim >victim.txt

# ---- export --all never writes through a link
mkdir out
ln -sfn ../victim.txt out/u_a.uo
refused "a link as an entry's file" "out/u_a.uo: refused: it is a symbolic link to " export --all lib.qxl out
[ "$(cat victim.txt)" = victim ] || fail "export --all wrote through out/u_a.uo to victim.txt"
[ ! -f out/u_b.uo ] || fail "export --all wrote u_b.uo although it refused the folder"
rm -f out/u_a.uo
ln -sfn ../victim.txt out/MANIFEST
refused "a link as the manifest" "out/MANIFEST: refused: it is a symbolic link to " export --all lib.qxl out
[ "$(cat victim.txt)" = victim ] || fail "export --all wrote through out/MANIFEST to victim.txt"
rm -f out/MANIFEST
# A link that leads nowhere Wine does not show; the export renames its file
# over the link itself, never making what the link names.
ln -sfn ../nowhere.txt out/u_b.uo
"$libseek" export --all lib.qxl out || fail "export --all into a folder without links failed"
[ ! -e nowhere.txt ] || fail "export --all made the target of a dangling link"
[ ! -L out/u_b.uo ] || fail "export --all left the dangling link out/u_b.uo"

# ---- import --all reads nothing that leads out of its folder
cp u_a.uo secret.uo
rm -f out/u_b.uo
ln -sfn ../secret.uo out/u_b.uo
refused "a link out of the folder" "out/u_b.uo: refused: it is a symbolic link that leads out of the folder" \
    import --all out copy.qxl
[ ! -f copy.qxl ] || fail "import --all made a library although it refused a file"
# A link within the folder reads what it leads to.
rm -f out/u_b.uo
ln -sfn u_a.uo out/u_b.uo
"$libseek" import --all out copy.qxl >/dev/null || fail "import --all refused a link within its folder"

# ---- device names are not files
refused "export to nul.txt" "nul.txt: refused: the name of a Windows device" export lib.qxl u_a nul.txt
refused "export to out/CON" "out/CON: refused: the name of a Windows device" export lib.qxl u_a out/CON
refused "import from nul.oth" "nul.oth: refused: the name of a Windows device" import lib.qxl g nul.oth
refused "import from Com1.uo" "Com1.uo: refused: the name of a Windows device" import lib.qxl g Com1.uo
refused "export --all into lpt1" "lpt1: refused: the name of a Windows device" export --all lib.qxl lpt1

# ---- a manifest that names one entry twice
mkdir twice
cp u_a.uo twice/one.uo
cp u_a.uo twice/two.uo
for second in u_a U_A; do
    printf 'libseek library folder 1\ncomments\t\nentry\tone.uo\t6\tstored\tu_a\t\nentry\ttwo.uo\t6\tstored\t%s\t\n' \
        "$second" >twice/MANIFEST
    refused "a manifest naming u_a twice as $second" "the entry '$second' is named twice (line 3 names it too)" \
        import --all twice twice.qxl
    [ ! -f twice.qxl ] || fail "import --all of a manifest naming u_a twice made a library"
done

# ---- names that the ANSI code page (1252) cannot hold
printf 'long ll_a\r\n' >a.fn
printf 'long ll_b\r\n' >b.fn
refused "an entry name of CJK letters" "argument 3 (日本) holds characters that the ANSI code page (1252) cannot hold" \
    import lib.qxl 日本 a.fn
refused "a second entry name of CJK letters" "argument 3 (中文) holds characters" import lib.qxl 中文 b.fn
refused "a name with a best-fit letter" "argument 3 (Ārea) holds characters" import lib.qxl Ārea a.fn
"$libseek" list lib.qxl | tr -d '\r' | cut -f 2 >names.txt
grep -qv '^u_[ab]$' names.txt && fail "the library holds names it was not given: $(tr '\n' ' ' <names.txt)"
refused "a library path of CJK letters" "argument 2 (日本.qxl) holds characters" create 日本.qxl
[ -z "$(find . -maxdepth 1 -name '*qxl' ! -name lib.qxl ! -name copy.qxl)" ] ||
    fail "a library was made: $(find . -maxdepth 1 -name '*qxl' | tr '\n' ' ')"
refused "a searched library of CJK letters" "(日本.qxl) holds characters" search ll_a 日本.qxl
"$libseek" search 'caf日本' lib.qxl >/dev/null 2>err.txt && code=0 || code=$?
[ "$code" -eq 1 ] || fail "a search for a text beyond the code page exited $code: $(cat err.txt)"

# ---- a header whose free-page list starts past the file's end
cp lib.qxl damaged.qxl
printf '\000\001\000\000\000\000\000\001' | dd of=damaged.qxl bs=1 seek=32 conv=notrunc 2>/dev/null
cp damaged.qxl damaged.before
"$libseek" check lib.qxl >check.txt || fail "check of a whole library: $(cat check.txt)"
[ "$(tr -d '\r' <check.txt)" = "lib.qxl: whole" ] || fail "check of a whole library printed: $(cat check.txt)"
refused "an import into it" "damaged.qxl is damaged: its header's free-page list starts at page 65536" \
    import damaged.qxl u_c u_a.uo
refused "a delete in it" "is damaged: its header's free-page list" delete damaged.qxl u_a
refused "export --all of it" "is damaged: its header's free-page list" export --all damaged.qxl damaged-out
cmp -s damaged.qxl damaged.before || fail "a library with a damaged header was written"
code=0
"$libseek" check lib.qxl damaged.qxl >check.txt 2>&1 || code=$?
[ $code -eq 2 ] || fail "check of a damaged library exited $code"
grep -q "^damaged.qxl: its header's free-page list starts at page 65536" check.txt ||
    fail "check of a damaged library printed: $(cat check.txt)"
grep -q "^damaged.qxl: SQLite's integrity check: " check.txt || fail "check printed no integrity check: $(cat check.txt)"

[ $status -eq 0 ] && echo "links, devices, twice-named entries, names beyond the code page and a damaged header refused"
exit $status
