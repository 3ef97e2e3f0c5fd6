#!/usr/bin/env bash
# Builds the Debian package from a finished build tree, checks its metadata
# with the desktop's own validators and lintian, and runs the programs from a
# scratch root that the package was unpacked into.
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'kill "${server:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$build"
cpack -G DEB -D CPACK_OUTPUT_FILE_PREFIX="$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/pelkan_"$version"_*.deb)
dbg=$(find "$work/out" -name "pelkan-dbgsym_${version}_*" | head -n 1)
[ -n "$dbg" ] || fail "no debug information package"

# Control data: section, and library dependencies worked out from the binaries.
control=$(dpkg-deb -f "$deb")
grep -q '^Section: devel$' <<<"$control" || fail "section: $control"
grep -q '^Depends: .*libwebkitgtk-6.0-4' <<<"$control" || fail "webkit not among the dependencies: $control"
grep -q '^Depends: .*libcurl4' <<<"$control" || fail "libcurl not among the dependencies: $control"

dpkg -x "$deb" "$work/root"
root=$work/root
for f in usr/bin/pelkan usr/bin/pelkan-send \
         usr/share/applications/com.pelkan.desktop.desktop \
         usr/share/metainfo/com.pelkan.desktop.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/com.pelkan.desktop.svg \
         usr/share/icons/hicolor/48x48/apps/com.pelkan.desktop.png \
         usr/share/icons/hicolor/512x512/apps/com.pelkan.desktop.png \
         usr/share/man/man1/pelkan.1.gz usr/share/doc/pelkan/copyright; do
  [ -e "$root/$f" ] || fail "missing $f"
done
for b in pelkan pelkan-send; do
  file -b "$root/usr/bin/$b" | grep -q ', stripped' || fail "$b is not stripped: $(file -b "$root/usr/bin/$b")"
done
dpkg -x "$dbg" "$work/dbg"
[ -n "$(find "$work/dbg/usr/lib/debug" -name '*.debug' -print -quit)" ] || fail "no split debug information"

desktop-file-validate "$root/usr/share/applications/com.pelkan.desktop.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.pelkan.desktop.metainfo.xml"

# The installed programs run from the scratch root.
[ "$("$root/usr/bin/pelkan" --version)" = "pelkan $version" ] || fail "pelkan --version"
mkdir "$work/site" && printf 'hello from loopback' >"$work/site/hello.txt"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 200); do
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "${port:-}" ] || fail "the loopback server did not start"
answer=$(printf '{"method":"GET","url":"http://127.0.0.1:%s/hello.txt"}' "$port" | "$root/usr/bin/pelkan-send")
grep -q '"status":200' <<<"$answer" || fail "pelkan-send: $answer"
grep -q '"body":"hello from loopback"' <<<"$answer" || fail "pelkan-send body: $answer"

# Lintian: no errors; warnings are printed for the record.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors"
echo "package ok: $(basename "$deb")"
