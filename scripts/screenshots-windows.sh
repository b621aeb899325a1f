#!/usr/bin/env bash
# The keyboard road of ciku.exe under Wine in a real window, with a picture of each step.
#
# Runs the Windows build of the wizard (ciku.exe) under Wine in a real window
# (Xvfb, Qt's windows platform), walks it by keyboard alone from page 1 to a
# written import file, with a library and a target folder named in Chinese,
# checks that the import file is byte for byte what the Linux build writes,
# and saves a PNG of each page, of Windows' own open and save dialogs and of
# the final message. Then it installs the installer, and saves the
# uninstaller's answer while the installed ciku.exe runs and Apps & features.
# Wine runs in a Chinese locale, as the program's users do.
# Usage: scripts/screenshots-windows.sh [OUTPUT_FOLDER]   (default: docs/screenshots/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshots/windows}")

bash scripts/install-dependencies.sh core wizard windows screenshots
cmake --preset default >/dev/null
cmake --build --preset default --target gds2emc make-sample-library
cmake --preset windows >/dev/null
cmake --build --preset windows --target ciku package
export LC_ALL=zh_CN.UTF-8

work=$(mktemp -d)
source scripts/wine-display.sh
trap 'stop_display; rm -rf "$work"' EXIT
echo "Starting Xvfb and setting up a Wine prefix"
start_display

library_dir="$work/词库"
target_dir="$work/导出"
mkdir -p "$library_dir" "$target_dir" "$out"
build/scripts/make-sample-library "$library_dir/样本.gds" 1000
build/cli/gds2emc -o "$work/linux.emc" "$library_dir/样本.gds" >/dev/null

window_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
# Saves the window named $2 (default: the active one) with its frame.
shoot() {
    sleep 1
    local window
    if [ $# -gt 1 ]; then
        window=$(xdotool search --sync --onlyvisible --name "$2" | head -1)
    else
        window=$(xdotool getactivewindow)
    fi
    import -window "$window" -frame "$out/$1.png"
    echo "saved $out/$1.png"
}
# Waits for a dialog to take the place of the main window (saved as $3 when
# given), puts a path into
# its name box and confirms with Enter (again when the first Enter only took
# the completion). The path goes in through the clipboard: xdotool's typing of
# characters outside the keyboard map loses some of them under Wine.
answer_dialog() {
    local main=$1 path=$2 shot=${3:-}
    local dialog
    for _ in $(seq 100); do [ "$(window_name)" != "$main" ] && break; sleep 0.1; done
    sleep 1
    dialog=$(window_name)
    [ -z "$shot" ] || shoot "$shot"
    printf '%s' "$path" | xclip -selection clipboard
    xdotool key ctrl+a ctrl+v
    for _ in 1 2 3; do
        sleep 0.5
        xdotool key Return
        for _ in $(seq 20); do [ "$(window_name)" != "$dialog" ] && return 0; sleep 0.1; done
    done
    echo "the dialog '$(window_name)' did not close" >&2
    return 1
}

cd "$work"
start_and_wait_for_window 'Corvantis.*V1\.1' "$root/build-windows/bin/ciku.exe"
ciku=$program_pid
echo "start-up under Wine: window on screen $window_ms ms after the process started"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name 'Corvantis.*V1\.1' | head -1)" >/dev/null 2>&1 || true
main=$(window_name)

shoot page1
xdotool key alt+n
shoot page2
xdotool key alt+n
answer_dialog "$main" "Z:$library_dir/样本.gds" open-dialog
shoot page3
xdotool key alt+n
shoot page4
xdotool key alt+n
shoot page5
xdotool key alt+b
answer_dialog "$main" "Z:$target_dir/样本.emc" save-dialog
shoot message '^Corvantis词库整理辅助工具$'
xdotool key Return
sleep 1
cmp "$target_dir/样本.emc" "$work/linux.emc"
echo "import file written under Wine: $(stat -c %s "$target_dir/样本.emc") bytes, identical to the Linux build's"
xdotool key alt+c
wait "$ciku" && echo "the wizard closed with status 0"

echo "Installing $(basename "$root"/build-windows/ciku-*-windows-x64.exe) silently"
"$wine" "$root"/build-windows/ciku-*-windows-x64.exe /S
"$wineserver" -w
installed=$("$wine" winepath -u "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')" | tr -d '\r')/Programs/ciku
start_and_wait_for_window 'Corvantis.*V1\.1' "$installed/ciku.exe"
ciku=$program_pid
"$wine" "$installed/Uninstall.exe" >/dev/null 2>&1 &
uninstaller=$!
for _ in $(seq 300); do xdotool search --onlyvisible --name '卸载' >/dev/null 2>&1 && break; sleep 0.1; done
shoot uninstall-while-running '卸载'
xdotool key Escape # Cancel: nothing removed
wait "$uninstaller" || true
[ -f "$installed/ciku.exe" ] && echo "the uninstaller left the running ciku.exe installed"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name 'Corvantis.*V1\.1' | head -1)" >/dev/null 2>&1 || true
xdotool key alt+c
wait "$ciku" || true

"$wine" control appwiz.cpl >/dev/null 2>&1 &
control=$!
for _ in $(seq 300); do xdotool search --onlyvisible --name '程序' >/dev/null 2>&1 && break; sleep 0.1; done
shoot apps-and-features '程序'
xdotool key Escape
wait "$control" || true
