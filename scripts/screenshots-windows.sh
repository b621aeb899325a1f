#!/usr/bin/env bash
# Runs the Windows build of the wizard (ciku.exe) under Wine in a real window
# (Xvfb, the windows platform plugin), walks it by keyboard alone from page 1
# to a written import file, with a library and a target folder named in
# Chinese, checks that the import file is byte for byte what the Linux build
# writes, and saves a PNG of each page and of the final message.
# Usage: scripts/screenshots-windows.sh [OUTPUT_FOLDER]   (default: docs/screenshots/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshots/windows}")

bash scripts/install-dependencies.sh core wizard windows screenshots
cmake --preset default >/dev/null
cmake --build --preset default --target gds2emc make-sample-library
[ -x build-windows/bin/ciku.exe ] || { cmake --preset windows >/dev/null; cmake --build --preset windows --target ciku; }

work=$(mktemp -d)
pids=()
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

display=":$((100 + RANDOM % 400))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><titleLayout>NLIC</titleLayout></theme>
</openbox_config>
XML
openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
pids+=($!)

echo "Setting up a Wine prefix"
"$wine" wineboot --init >/dev/null 2>&1
# A fresh prefix has no font for Chinese and maps the dialog font to a
# missing Tahoma; on Windows these are 宋体 (SimSun) and the system's UI
# fonts. Here the host's WenQuanYi font stands in for them.
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /f \
    /v 'MS Shell Dlg' /d 'WenQuanYi Zen Hei' >/dev/null 2>&1
for face in 'MS Shell Dlg 2' Tahoma SimSun 宋体 'Microsoft YaHei' 'Segoe UI'; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /f \
        /v "$face" /d 'WenQuanYi Zen Hei' >/dev/null 2>&1
done
"$wineserver" -w

library_dir="$work/词库"
target_dir="$work/导出"
mkdir -p "$library_dir" "$target_dir" "$out"
build/scripts/make-sample-library "$library_dir/样本.gds" 1000
build/cli/gds2emc -o "$work/linux.emc" "$library_dir/样本.gds" >/dev/null

window_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
shoot() {
    sleep 1
    import -window "$(xdotool getactivewindow)" -frame "$out/$1.png"
    echo "saved $out/$1.png"
}
# Waits for a dialog to become the active window, types a path into it and
# confirms with Enter.
answer_dialog() {
    local main=$1 path=$2
    for _ in $(seq 100); do [ "$(window_name)" != "$main" ] && break; sleep 0.1; done
    sleep 1
    xdotool type --delay 40 "$path"
    xdotool key Return
    for _ in $(seq 100); do [ "$(window_name)" = "$main" ] && return 0; sleep 0.1; done
    echo "the dialog '$(window_name)' did not close" >&2
    return 1
}

started=$(date +%s%N)
(cd "$work" && exec "$wine" "$OLDPWD/build-windows/bin/ciku.exe") >/dev/null 2>&1 &
ciku=$!
pids+=("$ciku")
window=""
for _ in $(seq 3000); do
    window=$(xdotool search --onlyvisible --name 'Corvantis.*V1\.1' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.01
done
[ -n "$window" ] || { echo "ciku.exe showed no window" >&2; exit 1; }
echo "start-up under Wine: window on screen $(( ($(date +%s%N) - started) / 1000000 )) ms after the process started"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
main=$(window_name)

shoot page1
xdotool key alt+n
shoot page2
xdotool key alt+n
answer_dialog "$main" "Z:$library_dir/样本.gds"
shoot page3
xdotool key alt+n
shoot page4
xdotool key alt+n
shoot page5
xdotool key alt+b
answer_dialog "$main" "Z:$target_dir/样本.emc"
shoot message
xdotool key Return
sleep 1
cmp "$target_dir/样本.emc" "$work/linux.emc"
echo "import file written under Wine: $(stat -c %s "$target_dir/样本.emc") bytes, identical to the Linux build's"
xdotool key alt+c
wait "$ciku" && echo "the wizard closed with status 0"
