#!/usr/bin/env bash
# Checks the Windows installer under Wine: silent install, use, silent uninstall without a trace.
#
# Installs the Windows installer silently under Wine (per user, /S), runs the
# installed gds2emc.exe (--version and one conversion), checks the Start-menu
# entry and the .gds association, uninstalls silently and checks that nothing
# is left. Usage: check-windows-installer.sh [BUILD_FOLDER]   (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-windows}")
installer=$(ls "$build"/ciku-*-windows-x64.exe | head -1)

source scripts/wine.sh
export WINEPREFIX="$build/wineprefix-installer"
rm -rf "$WINEPREFIX"
work=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null; rm -rf "$work" "$WINEPREFIX"' EXIT
"$wine" wineboot --init >/dev/null 2>&1

fail() { echo "installer check failed: $*" >&2; exit 1; }
winpath() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

echo "Installing $(basename "$installer") silently"
"$wine" "$installer" /S
"$wineserver" -w
appdata=$(winpath "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
startmenu=$(winpath "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
dir="$appdata/Programs/ciku"
[ -f "$dir/gds2emc.exe" ] || fail "no gds2emc.exe in $dir"
[ -f "$dir/Uninstall.exe" ] || fail "no uninstaller in $dir"
ls "$startmenu"/*.lnk >/dev/null 2>&1 || fail "no Start-menu entry in $startmenu"
"$wine" reg query 'HKCU\Software\Classes\ciku.gds\shell\open\command' >/dev/null 2>&1 || fail "no .gds association"

version=$("$wine" "$dir/gds2emc.exe" --version | tr -d '\r')
echo "installed: $version"
"$wine" "$build/bin/make-sample-library.exe" "$work/sample.gds" 1000 >/dev/null
"$wine" "$dir/gds2emc.exe" -o "$work/installed.emc" "$work/sample.gds" >/dev/null
"$wine" "$build/bin/gds2emc.exe" -o "$work/built.emc" "$work/sample.gds" >/dev/null
cmp "$work/installed.emc" "$work/built.emc" || fail "the installed gds2emc.exe wrote other bytes"
echo "the installed gds2emc.exe converted a library of 1000 entries"

# The same look-up that must find nothing afterwards finds the entries now.
"$wine" reg export 'HKCU\Software' "$work/before.reg" >/dev/null 2>&1
iconv -f UTF-16LE -t UTF-8 "$work/before.reg" | grep -qi 'ciku.gds' || fail "registry entries not found"

echo "Uninstalling silently"
"$wine" "$dir/Uninstall.exe" /S
"$wineserver" -w
[ ! -e "$dir" ] || fail "left behind: $(find "$dir")"
! ls "$startmenu"/*.lnk >/dev/null 2>&1 || fail "Start-menu entry left behind"
"$wine" reg export 'HKCU\Software' "$work/after.reg" >/dev/null 2>&1
[ -s "$work/after.reg" ] || fail "could not read the registry back"
if iconv -f UTF-16LE -t UTF-8 "$work/after.reg" | grep -qi 'ciku'; then
    iconv -f UTF-16LE -t UTF-8 "$work/after.reg" | grep -i 'ciku' >&2
    fail "registry entries left behind"
fi
echo "installed, ran and uninstalled without a trace"
