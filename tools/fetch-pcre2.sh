#!/bin/sh
# Fetches the sources of PCRE2, the regular-expression engine of `libseek
# search -E`, from Debian's source package pcre2 (pinned below by version and
# by the SHA-256 of its upstream tarball), and unpacks them into
# build/deps/pcre2 (or PCRE2_SOURCE_DIR), outside the tracked tree. apt-get
# reads Debian's signed source index into a folder of its own, so the
# machine's apt setup is left as it is. Skips all of it when the sources are
# there already.
set -eu
cd "$(dirname "$0")/.."
version=10.42
debian_version=10.42-1
tarball=pcre2_$version.orig.tar.gz
sha256=c33b418e3b936ee3153de2c61cc638e7e4fe3156022a5c77d0711bcbb9d64f1f
target=${PCRE2_SOURCE_DIR:-build/deps/pcre2}
if [ "$(cat "$target/SHA256" 2>/dev/null)" = "$sha256" ]; then
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/download" "$work/sources.list.d"
# The source index comes from the archives the machine already uses: each of
# its package sources, read as a source-package source.
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$work/sources.list"
else
    : >"$work/sources.list"
fi
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$sources" >"$work/sources.list.d/$(basename "$sources")"
done
apt_options="-o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=$work/sources.list.d
-o Dir::State::Lists=$work/lists -o APT::Sandbox::User=root"
# A source that offers no source packages fails its part of the update alone;
# the download below says so if the archive with pcre2 was among them.
# shellcheck disable=SC2086 # apt's options, split into words on purpose
apt-get -q $apt_options update >/dev/null || true
# shellcheck disable=SC2086 # as above
(cd "$work/download" && apt-get -q $apt_options source --download-only "pcre2=$debian_version" >/dev/null)
echo "$sha256  $work/download/$tarball" | sha256sum -c --quiet -
tar -xzf "$work/download/$tarball" -C "$work"
rm -rf "$target"
mkdir -p "$(dirname "$target")"
mv "$work/pcre2-$version" "$target"
echo "$sha256" >"$target/SHA256"
