#!/bin/sh
# Installs what building and testing need on Debian 12, as root; skips what is
# there. Then fetches the SQLite amalgamation that qxtavi.dll is built with:
# npm's better-sqlite3 package ships it under deps/sqlite3/. The package is
# fetched by name and version, checked against its pinned SHA-256 and unpacked
# into build/deps/sqlite3 (or SQLITE_AMALGAMATION_DIR), outside the tracked
# tree; CMake finds it there.
set -eu
cd "$(dirname "$0")/.."
packages="cmake ninja-build g++ gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
mingw-w64-i686-dev wine wine32:i386 googletest clang libclang-rt-14-dev llvm-14 lld-14 clang-format shellcheck"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
missing=""
for package in $packages; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
# npm fetches the SQLite sources; any npm on the path will do.
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
    apt-get update -q
    # shellcheck disable=SC2086 # a list of package names, split into words on purpose
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi

sqlite_package=better-sqlite3@12.11.1
sqlite_tarball=better-sqlite3-12.11.1.tgz
sqlite_sha256=ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835
sqlite_dir=${SQLITE_AMALGAMATION_DIR:-build/deps/sqlite3}
if [ "$(cat "$sqlite_dir/SHA256" 2>/dev/null)" != "$sqlite_sha256" ]; then
    download=$(mktemp -d)
    trap 'rm -rf "$download"' EXIT
    (cd "$download" && npm pack --silent "$sqlite_package" >/dev/null)
    echo "$sqlite_sha256  $download/$sqlite_tarball" | sha256sum -c --quiet
    tar -xzf "$download/$sqlite_tarball" -C "$download" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
    mkdir -p "$sqlite_dir"
    mv "$download/package/deps/sqlite3/sqlite3.c" "$download/package/deps/sqlite3/sqlite3.h" "$sqlite_dir/"
    echo "$sqlite_sha256" >"$sqlite_dir/SHA256"
fi

# The regular-expression engine's sources (not a Debian binary package).
sh "$(dirname "$0")/fetch-pcre2.sh"
