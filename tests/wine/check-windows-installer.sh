#!/usr/bin/env bash
# Checks the Windows installer under Wine: silent install, use, refusal while ciku runs, upgrade, silent uninstall without a trace.
#
# Installs the Windows installer silently under Wine (per user, /S), runs the
# installed gds2emc.exe (--version and one conversion), checks the Start-menu
# entry, the .gds association and the Apps & features entry. Then, while the
# installed ciku.exe runs, a silent upgrade and a silent uninstall must both
# fail with status 2 and change nothing; once it has ended, the upgrade and
# the uninstall succeed and nothing is left.
# Usage: check-windows-installer.sh [BUILD_FOLDER]   (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-windows}")
installer=$(ls "$build"/ciku-*-windows-x64.exe | head -1)

bash scripts/install-dependencies.sh wizard windows
source tests/wine/wine.sh
source tests/display/x-display.sh
export WINEPREFIX="$build/wineprefix-installer"
# A Chinese Windows, as the program's users have (scripts/install-dependencies.sh windows builds the locale).
export LC_ALL=zh_CN.UTF-8
rm -rf "$WINEPREFIX"
work=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null || true; stop_x_display; rm -rf "$work" "$WINEPREFIX"' EXIT
# The display comes first: Wine's desktop process, started with the prefix,
# keeps the display it found then.
start_x_display
"$wine" wineboot --init >/dev/null 2>&1

fail() { echo "installer check failed: $*" >&2; exit 1; }
winpath() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
registry() { "$wine" reg export 'HKCU\Software' "$1" >/dev/null 2>&1; iconv -f UTF-16LE -t UTF-8 "$1"; }
# Runs the installer or uninstaller $1 silently (further arguments after /S,
# as _?= must come last); prints its exit status. Wine returns when the
# program ends, the uninstaller's copy of itself aside: so it waits for
# every program of the prefix, unless wait_all=0 (while ciku.exe runs).
run_silently() {
    local status=0
    "$wine" "$1" /S "${@:2}" >/dev/null 2>&1 || status=$?
    [ "${wait_all:-1}" = 0 ] || "$wineserver" -w
    echo "$status"
}

echo "Installing $(basename "$installer") silently"
[ "$(run_silently "$installer")" = 0 ] || fail "the installer failed"
appdata=$(winpath "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
startmenu=$(winpath "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
dir="$appdata/Programs/ciku"
[ -f "$dir/gds2emc.exe" ] || fail "no gds2emc.exe in $dir"
[ -f "$dir/ciku.exe" ] || fail "no ciku.exe in $dir"
[ -f "$dir/Uninstall.exe" ] || fail "no uninstaller in $dir"
# The licence texts of everything linked in.
for library in qt sqlite zlib minizip; do
    [ -n "$(ls "$dir/licenses/$library" 2>/dev/null)" ] || fail "no licence texts of $library in $dir/licenses"
done
[ -f "$startmenu/Corvantis词库整理辅助工具.lnk" ] || fail "no Start-menu entry in $startmenu: $(ls "$startmenu")"
"$wine" reg query 'HKCU\Software\Classes\ciku.gds\shell\open\command' >/dev/null 2>&1 || fail "no .gds association"

version=$("$wine" "$dir/gds2emc.exe" --version | tr -d '\r')
echo "installed: $version"
"$wine" "$build/bin/make-sample-library.exe" "$work/sample.gds" 1000 >/dev/null
"$wine" "$dir/gds2emc.exe" -o "$work/installed.emc" "$work/sample.gds" >/dev/null
"$wine" "$build/bin/gds2emc.exe" -o "$work/built.emc" "$work/sample.gds" >/dev/null
cmp "$work/installed.emc" "$work/built.emc" || fail "the installed gds2emc.exe wrote other bytes"
echo "the installed gds2emc.exe converted a library of 1000 entries"

# Apps & features names the program as the Start menu does, with its publisher.
registry "$work/installed.reg" >"$work/installed.txt"
grep -qi 'ciku.gds' "$work/installed.txt" || fail "registry entries not found"
for value in '"DisplayName"="Corvantis词库整理辅助工具"' '"Publisher"="The ciku developers"'; do
    grep -qF "$value" "$work/installed.txt" || fail "Apps & features entry without $value"
done
echo "Apps & features: Corvantis词库整理辅助工具, The ciku developers"

# ciku.exe runs in a window (Xvfb): it holds its mutex from its first
# statement, so once its window is on screen it surely holds it.
start_and_wait_for_window 'Corvantis.*V1\.1' "$wine" "$dir/ciku.exe" || fail "ciku.exe did not start"
ciku=$program_pid
sha_before=$(cd "$dir" && find . -type f -print0 | sort -z | xargs -0 sha256sum)

echo "Upgrading and uninstalling silently while ciku.exe runs"
status=$(wait_all=0 run_silently "$installer")
[ "$status" = 2 ] || fail "the installer ran over a running ciku.exe (status $status)"
# In place (_?=): the status is the uninstaller's own, not that of its copy.
status=$(wait_all=0 run_silently "$dir/Uninstall.exe" "_?=$("$wine" winepath -w "$dir" 2>/dev/null | tr -d '\r')")
[ "$status" = 2 ] || fail "the uninstaller ran while ciku.exe runs (status $status)"
[ "$(cd "$dir" && find . -type f -print0 | sort -z | xargs -0 sha256sum)" = "$sha_before" ] ||
    fail "files changed while ciku.exe runs"
registry "$work/running.reg" >"$work/running.txt"
grep -qF '"DisplayName"="Corvantis词库整理辅助工具"' "$work/running.txt" ||
    fail "the uninstall entry went while ciku.exe runs"
echo "both refused with status 2, leaving the installation as it was"

"$wine" taskkill /f /im ciku.exe >/dev/null 2>&1 || true
wait "$ciku" 2>/dev/null || true
"$wineserver" -w

echo "Upgrading silently"
[ "$(run_silently "$installer")" = 0 ] || fail "the upgrade failed"
[ -f "$dir/ciku.exe" ] || fail "no ciku.exe after the upgrade"

# What ciku keeps between runs, as it writes it once a library has opened.
settings=$(winpath "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")/ciku
mkdir -p "$settings"
printf '[OpenDialog1]\nfolder=C:/users\n' >"$settings/ciku.ini"

echo "Uninstalling silently"
[ "$(run_silently "$dir/Uninstall.exe")" = 0 ] || fail "the uninstaller failed"
[ ! -e "$dir" ] || fail "left behind: $(find "$dir")"
[ ! -e "$settings" ] || fail "settings left behind: $(find "$settings")"
! ls "$startmenu"/*.lnk >/dev/null 2>&1 || fail "Start-menu entry left behind"
registry "$work/after.reg" >"$work/after.txt"
[ -s "$work/after.txt" ] || fail "could not read the registry back"
if grep -qi 'ciku' "$work/after.txt"; then
    grep -i 'ciku' "$work/after.txt" >&2
    fail "registry entries left behind"
fi
echo "installed, refused while running, upgraded and uninstalled without a trace"
