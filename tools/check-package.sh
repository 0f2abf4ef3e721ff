#!/bin/sh
# check-package.sh BUILD_DIR [SECOND_BUILD_DIR]
# Makes the release ZIP of a mingw build (cpack), unpacks it into an empty
# folder and uses it as a user would, in a Wine prefix of its own that has
# never seen the build tree: the files, their order in the ZIP and their
# SHA256SUMS; that every binary needs only Windows system DLLs and names no
# build folder, and each DLL exports exactly its .def; the launcher, linked
# onto the PATH, on its first use (two calls at once) and with its commands
# on the packaged samples; the version that `libseek --version` shows against
# every binary's version resource and the window's About box; the window
# started and closed under the null display driver; and small C hosts built
# against the packaged headers and import libraries, for mingw-w64 and the
# way Visual C++ links. With a second build of the same sources, its ZIP must
# be the same bytes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
second=
[ -z "${2:-}" ] || second=$(cd "$2" && pwd)
objdump=i686-w64-mingw32-objdump
cc=i686-w64-mingw32-gcc
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=seektools-$version-win32
work=$(mktemp -d)
prefix=
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck does not follow
cleanup() {
    [ -n "$prefix" ] && [ -d "$prefix" ] && "$root/tools/wine-prefix.sh" down "$prefix"
    rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
    printf 'check-package: %s\n' "$*" >&2
    status=1
}

make_package() {
    (cd "$1" && cpack >"$work/cpack.log" 2>&1) || {
        cat "$work/cpack.log" >&2
        return 1
    }
    if grep -q "CMake Error" "$work/cpack.log"; then
        cat "$work/cpack.log" >&2
        return 1
    fi
    echo "$1/package/$name.zip"
}
zip=$(make_package "$build")
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
package=$work/unpacked/$name
[ -d "$package" ] || {
    fail "$zip holds no folder $name"
    exit 1
}

# The layout, file for file.
cat >"$work/expected" <<FILES
CHANGELOG.md
LICENSE
README.md
SHA256SUMS
THIRD-PARTY-NOTICES.txt
bin/hugestr.dll
bin/libseek
bin/libseek-desktop.exe
bin/libseek-gui
bin/libseek-gui.exe
bin/libseek.exe
bin/qxtavi.dll
bin/seekutil.dll
bin/tavimgr.dll
bin/wine-guards.sh
bin/wine-prefix.sh
bin/wine-run.sh
include/hugestr.h
include/qxtavi.h
include/seekutil.h
include/tavimgr.h
lib/hugestr.def
lib/hugestr.lib
lib/libhugestr.dll.a
lib/libqxtavi.dll.a
lib/libseekutil.dll.a
lib/libtavimgr.dll.a
lib/qxtavi.def
lib/qxtavi.lib
lib/seekutil.def
lib/seekutil.lib
lib/tavimgr.def
lib/tavimgr.lib
FILES
for file in docs/library-format.md samples/base.qxl samples/orders.qxl; do echo "$file" >>"$work/expected"; done
(cd "$package" && find . -type f ! -path './docs/*' ! -path './samples/*' | sed 's|^\./||') >"$work/found"
(cd "$package" && ls docs/library-format.md samples/base.qxl samples/orders.qxl 2>/dev/null) >>"$work/found"
sort -o "$work/expected" "$work/expected"
sort -o "$work/found" "$work/found"
diff -u "$work/expected" "$work/found" >&2 || fail "the package's files are not those listed"
cmp -s "$package/README.md" "$root/README.md" || fail "README.md is not the checkout's"
for notice in "PCRE2 LICENCE" "Redistributions in binary form" "SQLite"; do
    grep -q "$notice" "$package/THIRD-PARTY-NOTICES.txt" ||
        fail "THIRD-PARTY-NOTICES.txt lacks SQLite's notice or PCRE2's licence (no \"$notice\")"
done
grep -q "^MIT License" "$package/LICENSE" || fail "LICENSE is not the MIT licence"

# Entries in name order; checksums of every other file.
cmake -E tar tf "$zip" | sed 's|/$||' >"$work/entries"
LC_ALL=C sort -c "$work/entries" 2>/dev/null || fail "the ZIP's entries are not in name order"
(cd "$package" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"
sed 's/^[0-9a-f]*  //' "$package/SHA256SUMS" >"$work/summed"
grep -vx SHA256SUMS "$work/found" | grep -v '^docs/\|^samples/' >"$work/top"
(cd "$package" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort) >"$work/all"
LC_ALL=C sort "$work/summed" | cmp -s - "$work/all" || fail "SHA256SUMS does not list every file"

# Self-contained: every binary imports only Windows system DLLs and the
# package's own; each DLL exports exactly its .def, under the import rules
# beside the .def in the sources.
system_dlls="kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll shell32.dll ole32.dll oleaut32.dll
advapi32.dll msvcrt.dll version.dll shlwapi.dll hugestr.dll seekutil.dll tavimgr.dll qxtavi.dll"
system_dlls=" $(echo "$system_dlls" | tr '\n' ' ') "
for binary in "$package"/bin/*.dll "$package"/bin/*.exe; do
    for imported in $("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]'); do
        case $system_dlls in
        *" $imported "*) ;;
        *) fail "$(basename "$binary") imports $imported, which is not a Windows system DLL" ;;
        esac
    done
done
# Nothing packaged names the folders it was built in.
for file in "$package"/bin/* "$package"/lib/*; do
    if grep -qaF -e "$root" -e "$build" "$file"; then fail "$(basename "$file") names the build's folders"; fi
done
for dll in hugestr seekutil tavimgr qxtavi; do
    sh "$root/tools/check-dll.sh" "$objdump" "$package/bin/$dll.dll" "$package/lib/$dll.def" "$root/$dll/$dll.imports" ||
        fail "the packaged $dll.dll fails the export and import check against lib/$dll.def"
done

# A user's first run: the launcher, called from outside the package through
# a link on the PATH, makes its prefix under XDG_DATA_HOME.
export XDG_DATA_HOME="$work/data"
export HOME="$work/home"
mkdir -p "$HOME"
unset SEEKTOOLS_DATA LIBSEEK_BUILD
prefix=$XDG_DATA_HOME/seektools/wineprefix
# On the PATH as the README says: links to the launcher.
mkdir "$work/path"
ln -s "$package/bin/libseek" "$package/bin/libseek-gui" "$work/path/"
PATH=$work/path:$PATH
libseek() { command libseek "$@"; }
cd "$work"

# Two first calls at once: the second comes while the first sets the prefix
# up (both say they set it up: neither found it made), waits for it, and both
# run.
(libseek --version >"$work/first.out" 2>"$work/first.err"; echo $? >"$work/first.status") &
first=$!
sleep 0.5
(libseek --version >"$work/second.out" 2>"$work/second.err"; echo $? >"$work/second.status") &
second_call=$!
wait $first $second_call || true
for call in first second; do
    [ "$(cat "$work/$call.status")" = 0 ] || fail "the $call of two first calls failed: $(cat "$work/$call.err")"
done
if grep -q "setting up" "$work/first.err" && grep -q "setting up" "$work/second.err"; then
    echo "check-package: a second first call came while the prefix was set up, and waited for it"
else
    echo "check-package: the second call came after the prefix was set up" >&2
fi
shown=$(cat "$work/first.out")
[ -f "$prefix/system.reg" ] || fail "the launcher made no prefix in $prefix"
# The pipe guard of tools/libseek (tools/wine-guards.sh) holds the desktop.
[ -f "$prefix/libseek-desktop.pid" ] || fail "the launcher started no libseek-desktop.exe to hold the prefix's desktop"
if grep -qsF "$build" "$prefix"/*.reg; then fail "the package's prefix names the build tree"; fi

libseek search -i --strip total "$package/samples/base.qxl" "$package/samples/orders.qxl" >"$work/found-lines" ||
    fail "the search of the packaged samples found nothing"
grep -q "orders.qxl:w_orders:open event for w_orders:" "$work/found-lines" ||
    fail "the search of the packaged samples shows no match in w_orders' open event"
libseek create "$work/new.qxl" "made by the package test" || fail "create failed"
printf 'global type w_new from window\r\nend type\r\n' >"$work/w_new.win"
libseek import "$work/new.qxl" w_new "$work/w_new.win" || fail "import failed"
libseek export "$work/new.qxl" w_new "$work/w_new.exported" || fail "export failed"
cmp -s "$work/w_new.win" "$work/w_new.exported" || fail "the exported entry differs from the imported file"
libseek export --all "$package/samples/orders.qxl" "$work/orders" || fail "export --all of the packaged sample failed"
[ -f "$work/orders/w_orders.win" ] || fail "export --all wrote no w_orders.win"
out=$(libseek list "$(printf 'caf\351.qxl')" 2>&1 >/dev/null) && fail "the launcher passed on an argument that is not UTF-8"
case $out in
"libseek: argument 2 is not UTF-8 text"*) ;;
*) fail "the launcher refused an argument that is not UTF-8 with: $out" ;;
esac
out=$(env -u DISPLAY libseek-gui 2>&1) && fail "libseek-gui ran with no display"
case $out in
"libseek-gui: no X display"*) ;;
*) fail "libseek-gui with no display said: $out" ;;
esac

# The version: what libseek shows is each binary's resource.
wine_run() { "$package/bin/wine-run.sh" "$prefix" "$@"; }
"$cc" -O2 -Wall -o "$work/probe.exe" "$root/tools/package-test/probe.c" -lversion
for binary in "$package"/bin/*.dll "$package"/bin/*.exe; do
    file=$(basename "$binary")
    wine_run "$work/probe.exe" version "$binary" | tr -d '\r' >"$work/version" || {
        fail "$file has no readable version resource"
        continue
    }
    value() { sed -n "s/^$1=//p" "$work/version"; }
    case $file in
    *.exe) type=app ;;
    *) type=dll ;;
    esac
    if ! { [ "$(value FileVersion)" = "$version" ] && [ "$(value ProductVersion)" = "$version" ] &&
        [ "$(value Fixed.FileVersion)" = "$version.0" ] && [ "$(value Fixed.ProductVersion)" = "$version.0" ] &&
        [ "$(value Fixed.FileType)" = "$type" ] && [ "$(value OriginalFilename)" = "$file" ] &&
        [ -n "$(value FileDescription)" ] && value LegalCopyright | grep -q '^Copyright'; }; then
        fail "the version resource of $file is not version $version of a $type named $file: $(tr '\n' ' ' <"$work/version")"
    fi
    [ "$file" = libseek.exe ] && resource_version=$(value FileVersion)
done
[ "$shown" = "libseek ${resource_version:-?}" ] || fail "libseek --version shows \"$shown\", its resource ${resource_version:-nothing}"

# The window, under the prefix's null display driver: it comes up and closes.
wine_run "$package/bin/libseek-gui.exe" "$package/samples/base.qxl" </dev/null >/dev/null 2>"$work/window.txt" &
window=$!
# Its About box, from the system menu, shows the same version.
about_command=$(sed -n 's/.*kAboutCommand = \(0x[0-9A-Fa-f]*\);.*/\1/p' "$root/hosts/libseek-gui/about_box.h")
wine_run "$work/probe.exe" close-window LibseekGuiMain 60 "$about_command" | tr -d '\r' >"$work/about.txt" ||
    fail "the window did not come up, show its About box and close: $(cat "$work/about.txt")"
[ "$(head -1 "$work/about.txt")" = "[About libseek-gui] libseek-gui ${resource_version:-?}" ] ||
    fail "the About box does not show version ${resource_version:-?}: $(head -1 "$work/about.txt")"
window_status=0
wait $window || window_status=$?
[ $window_status -eq 0 ] || fail "libseek-gui ended with status $window_status: $(cat "$work/window.txt")"

# Hosts of the packaged DLLs, built against the package alone: with
# mingw-w64, and linked the way Visual C++ links (/SAFESEH, the .lib files),
# each run with the DLLs beside it.
mkdir "$work/host"
cp "$package"/bin/*.dll "$work/host/"
"$cc" -O2 -Wall -I"$package/include" -o "$work/host/host.exe" "$root/tools/package-test/host.c" \
    -L"$package/lib" -lhugestr -lseekutil -ltavimgr -lqxtavi || fail "the mingw-w64 host did not build"
if [ -f "$work/host/host.exe" ]; then
    said=$(wine_run "$work/host/host.exe" | tr -d '\r') || fail "the mingw-w64 host failed: $said"
    [ "$said" = "Hstrlen=44 Hstrupr=ORDERS ancestor=w_base end=found session=open LoadTAVIMGR=0" ] ||
        fail "the mingw-w64 host printed: $said"
fi
# The first of the named tools on the PATH (Debian's llvm-14 and lld-14 name
# theirs with the version).
tool() {
    for candidate in "$@"; do
        command -v "$candidate" 2>/dev/null && return 0
    done
    return 1
}
clang=$(tool clang clang-14) || clang=
lld_link=$(tool lld-link lld-link-14) || lld_link=
llvm_dlltool=$(tool llvm-dlltool llvm-dlltool-14) || llvm_dlltool=
if [ -n "$clang" ] && [ -n "$lld_link" ] && [ -n "$llvm_dlltool" ]; then
    printf 'LIBRARY kernel32.dll\nEXPORTS\nExitProcess@4\n' >"$work/kernel32.def"
    "$llvm_dlltool" -m i386 -k -d "$work/kernel32.def" -l "$work/kernel32.lib"
    if "$clang" --target=i686-pc-windows-msvc -O2 -I"$package/include" -c -o "$work/host_msvc.obj" \
        "$root/tools/package-test/host_msvc.c" &&
        "$lld_link" /nologo /safeseh /nodefaultlib /subsystem:console /entry:HostEntry /out:"$work/host/host_msvc.exe" \
            "$work/host_msvc.obj" "$package/lib/hugestr.lib" "$package/lib/seekutil.lib" "$work/kernel32.lib"; then
        code=0
        wine_run "$work/host/host_msvc.exe" || code=$?
        [ $code -eq 145 ] || fail "the host linked with the Visual C++ import libraries exited $code, not 145"
    else
        fail "no host links with the packaged Visual C++ import libraries under /SAFESEH"
    fi
else
    echo "check-package: no clang, lld-link and llvm-dlltool: the Visual C++ import libraries are not linked" >&2
fi

if [ -n "$second" ]; then
    second_zip=$(make_package "$second")
    if cmp "$zip" "$second_zip"; then
        echo "check-package: two builds gave the same ZIP, $(wc -c <"$zip") bytes"
    else
        fail "two builds of the same sources gave different ZIPs: $zip and $second_zip"
    fi
fi

if [ $status -eq 0 ]; then
    echo "check-package: $name.zip unpacks and runs on its own"
    (cd "$package" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | while read -r file; do
        printf '%10d  %s\n' "$(wc -c <"$file")" "$file"
    done)
fi
exit $status
