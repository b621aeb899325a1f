#!/usr/bin/env bash
# Checks the Debian package: built, linted, installed, used and purged again (as root).
#
# Builds the Debian package in build/, checks it with lintian, appstreamcli and
# desktop-file-validate, installs it with apt-get, runs both installed
# programs, checks that the desktop opens .gds files with ciku, and purges the
# package again, checking that nothing is left behind.
# It installs into the system: run it as root (or with sudo) on a test machine.
# A ciku package installed before is purged first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-dependencies.sh core wizard package
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

cmake --preset default >/dev/null
cmake --build --preset default
rm -f build/ciku_*.deb
(cd build && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb="$root/build/ciku_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }
echo "package: $deb"

fail() { echo "FAILED: $*" >&2; exit 1; }

echo "== the dependencies dpkg-shlibdeps found"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The Anki package's libraries, shared from Debian, never carried inside.
for library in libsqlite3-0 libminizip1; do
    [[ "$depends" =~ (^|[ ,])$library([ ,]|$) ]] || fail "the package does not depend on $library"
done

echo "== lintian (no errors or warnings, no hardening-* tag; other information tags are explained in cmake/packaging.cmake)"
report=$(lintian --fail-on error,warning --info "$deb") || { echo "$report"; fail "lintian found errors or warnings"; }
echo "$report"
if grep -q ': hardening-' <<<"$report"; then
    fail "the programs lack Debian's hardening (cmake/hardening.cmake)"
fi

work=$(mktemp -d)
installed=0
cleanup() {
    # A failed check must not leave the package on the machine.
    if [ "$installed" = 1 ]; then $sudo apt-get purge -y -qq ciku >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# What the places the package writes to hold without it.
watched=(/usr/bin /usr/share/applications /usr/share/mime /usr/share/icons/hicolor
         /usr/share/metainfo /usr/share/man/man1 /usr/share/doc)
snapshot() { find "${watched[@]}" 2>/dev/null | sort; }
if dpkg-query -W -f='${Status}' ciku 2>/dev/null | grep -q "install ok"; then
    $sudo apt-get purge -y -qq ciku >/dev/null
fi
snapshot >"$work/before"

echo "== apt-get install"
installed=1
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >/dev/null
dpkg -L ciku >"$work/files"

echo "== appstreamcli and desktop-file-validate on the installed files"
appstreamcli validate --no-net /usr/share/metainfo/org.example.ciku.metainfo.xml
desktop-file-validate /usr/share/applications/ciku.desktop

echo "== installed gds2emc on a generated library"
build/tests/support/make-sample-library "$work/sample.gds" 1000
/usr/bin/gds2emc "$work/sample.gds"
build/cli/gds2emc -o "$work/expected.emc" "$work/sample.gds"
cmp "$work/sample.emc" "$work/expected.emc" || fail "the installed gds2emc wrote other bytes"
echo "sample.emc: $(stat -c %s "$work/sample.emc") bytes, as the build's gds2emc writes"

echo "== installed ciku, offscreen, with the library as argument"
shown=$(QT_QPA_PLATFORM=offscreen timeout 60 /usr/bin/ciku --check-start "$work/sample.gds")
echo "$shown"
[ "$shown" = "page 3: $work/sample.gds (示例词库（演示用）)" ] || fail "ciku did not start on page 3 with the library"

echo "== the desktop's choices"
default=$(xdg-mime query default application/x-gds-word-library)
[ "$default" = ciku.desktop ] || fail "xdg-mime gives '$default' for .gds files, not ciku.desktop"
echo "xdg-mime: .gds files open with $default"
[ -f /usr/share/mime/application/x-gds-word-library.xml ] || fail "the MIME database does not know .gds files"
[ "$(man -w ciku)" = /usr/share/man/man1/ciku.1.gz ] || fail "man finds no ciku page"
[ "$(man -w gds2emc)" = /usr/share/man/man1/gds2emc.1.gz ] || fail "man finds no gds2emc page"

echo "== apt-get purge"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq ciku >/dev/null
installed=0
while read -r file; do
    [ -d "$file" ] || [ ! -e "$file" ] || fail "$file is left after the purge"
done <"$work/files"
snapshot >"$work/after"
diff -u "$work/before" "$work/after" || fail "the purge left the files above changed"
echo "package test passed: nothing left behind"
