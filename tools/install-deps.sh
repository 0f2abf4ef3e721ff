#!/bin/sh
# Installs what building and testing need on Debian 12, as root; skips what is there.
set -eu
packages="cmake ninja-build g++ gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
mingw-w64-i686-dev wine wine32:i386 googletest clang libclang-rt-14-dev"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
missing=""
for package in $packages; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
if [ -n "$missing" ]; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi
# The regular-expression engine's sources (not a Debian binary package).
sh "$(dirname "$0")/fetch-pcre2.sh"
