#!/usr/bin/env bash
# Checks what the install rules make of a build: the desktop entry and the AppStream metadata
# validate, `cmake --install` into a temporary prefix puts there exactly the expected files,
# each of them sound, and `cpack -G DEB` makes a package that lintian finds no error in.
# Usage: bash scripts/check-install.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
id=org.quorvane.Quorvane
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

fail() {
  echo "check-install: $*" >&2
  exit 1
}

echo "== desktop entry and AppStream metadata"
desktop-file-validate "data/$id.desktop"
appstreamcli validate --no-net "$build/data/$id.metainfo.xml"

echo "== cmake --install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null
expected=(
  bin/Quorvane
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
  "share/icons/hicolor/48x48/apps/$id.png"
  "share/icons/hicolor/256x256/apps/$id.png"
  share/man/man1/Quorvane.1.gz
  share/bash-completion/completions/Quorvane
  share/zsh/vendor-completions/_Quorvane
  share/doc/quorvane/copyright
  share/doc/quorvane/changelog.gz
)
# The command-line program, its manual page and its completion come together or not at all.
if grep -q 'quorvane-count' "$build/CMakeFiles/TargetDirectories.txt"; then
  expected+=(bin/quorvane-count share/man/man1/quorvane-count.1.gz share/bash-completion/completions/quorvane-count
    share/zsh/vendor-completions/_quorvane-count)
fi
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) ||
  fail "the install holds other files than expected (< expected, > installed)"

[ "$("$prefix/bin/Quorvane" --version)" = "Quorvane $version" ] || fail "the installed Quorvane --version"
desktop-file-validate "$prefix/share/applications/$id.desktop"
grep -qx 'Exec=Quorvane %f' "$prefix/share/applications/$id.desktop" || fail "the desktop entry's Exec"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
for size in 48 256; do
  file "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size," ||
    fail "the $size px icon"
done
file "$prefix/share/icons/hicolor/scalable/apps/$id.svg" | grep -q 'SVG' || fail "the SVG icon"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
gzip -t "$prefix/share/doc/quorvane/changelog.gz"

echo "== cpack -G DEB and lintian"
(cd "$build" && cpack -G DEB -B "$work/package" > /dev/null)
deb=$work/package/quorvane_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"
diff <(printf 'usr/%s\n' "${expected[@]}" | sort) <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort) ||
  fail "the package holds other files than the install (< install, > package)"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "the package's Depends lack what shlibdeps finds"
lintian --fail-on error "$deb"
echo "check-install: all passed"
