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
# Usage: tests/roads/keyboard-road-windows.sh [OUTPUT_FOLDER]   (default: docs/screenshots/windows)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshots/windows}")

bash scripts/install-dependencies.sh core wizard windows screenshots
cmake --preset default >/dev/null
cmake --build --preset default --target gds2emc make-sample-library
bash scripts/build-windows-libraries.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target ciku package
export LC_ALL=zh_CN.UTF-8

work=$(mktemp -d)
source tests/display/wine-display.sh
trap 'stop_display; rm -rf "$work"' EXIT
echo "Starting Xvfb and setting up a Wine prefix"
start_display

library_dir="$work/词库"
target_dir="$work/导出"
mkdir -p "$library_dir" "$target_dir" "$out"
build/tests/support/make-sample-library "$library_dir/样本.gds" 1000
build/cli/gds2emc -o "$work/linux.emc" "$library_dir/样本.gds" >/dev/null

# Saves a picture of window $2 (default: the active one) with its frame, once
# it has stopped changing.
shoot() {
    local window=${2:-$(xdotool getactivewindow)}
    wait_for_still "$window"
    import -window "$window" -frame "$out/$1.png"
    echo "saved $out/$1.png"
}
# A Linux path as a Windows user types it: Windows' dialogs refuse "/" in a name.
windows_path() {
    local path="Z:$1"
    printf '%s' "${path//\//\\}"
}
# Puts $2 into the name box of the dialog $1, in place of what it holds. The
# text goes in through the clipboard: xdotool's typing of characters outside
# the keyboard map loses some of them under Wine.
put_name() {
    local dialog=$1 before
    xdotool key End shift+Home
    wait_for_still "$dialog"
    before=$(window_picture "$dialog")
    printf '%s' "$2" | xclip -selection clipboard >/dev/null 2>&1
    xdotool key ctrl+v
    wait_until "the name to show in window $dialog" x_has_changed "$dialog" "$before"
    wait_for_still "$dialog"
}
# Waits for Windows' file dialog to take the focus from the main window $1,
# puts the path $2 into its name box and confirms it. With $3, a picture of
# the dialog first; with $4, a folder the dialog goes to before that, the
# name then typed bare, as a user who found the file there would.
answer_dialog() {
    local main=$1 path=$2 shot=${3:-} folder=${4:-}
    local dialog
    dialog=$(wait_for_other_active "$main")
    wait_for_still "$dialog"
    if [ -n "$folder" ]; then
        put_name "$dialog" "$folder"
        press_and_wait "$dialog" Return
        put_name "$dialog" "${path##*\\}"
    fi
    [ -z "$shot" ] || shoot "$shot" "$dialog"
    X_PASTE=1 enter_file_name_in "$dialog" "$path"
}
# Windows gives the focus back to the window that opened a dialog; Wine leaves
# that to the window manager, which does not, so the script gives it back as a
# click would.
give_focus() {
    xdotool windowactivate "$1" >/dev/null 2>&1 || true
    wait_for_active "$1"
}

cd "$work"
start_and_wait_for_window 'Corvantis.*V1\.1' "$wine" "$root/build-windows/bin/ciku.exe"
ciku=$program_pid main=$window
echo "start-up under Wine: window on screen $window_ms ms after the process started"
xdotool windowactivate "$main" >/dev/null 2>&1 || true
wait_for_active "$main"

shoot page1 "$main"
press_and_wait "$main" alt+n
shoot page2 "$main"
xdotool key alt+n
answer_dialog "$main" "$(windows_path "$library_dir/样本.gds")" open-dialog "$(windows_path "$library_dir")"
give_focus "$main"
shoot page3 "$main"
press_and_wait "$main" alt+n
shoot page4 "$main"
press_and_wait "$main" alt+n
shoot page5 "$main"
xdotool key alt+b
answer_dialog "$main" "$(windows_path "$target_dir/样本.emc")" save-dialog
message=$(wait_for_window '^Corvantis词库整理辅助工具$')
give_focus "$message"
shoot message "$message"
xdotool key Return
wait_for_gone "$message"
wait_for_file "$target_dir/样本.emc"
cmp "$target_dir/样本.emc" "$work/linux.emc"
echo "import file written under Wine: $(stat -c %s "$target_dir/样本.emc") bytes, identical to the Linux build's"
wait_for_active "$main"
xdotool key alt+c
wait "$ciku" && echo "the wizard closed with status 0"
kept=$("$wine" winepath -u "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" | tr -d '\r')/ciku/ciku.ini
[ -s "$kept" ] || { echo "ciku kept no start folder for the open dialog in $kept" >&2; exit 1; }
echo "the folder of the library opened is kept for the next run in %APPDATA%\\ciku\\ciku.ini"

echo "Installing $(basename "$root"/build-windows/ciku-*-windows-x64.exe) silently"
"$wine" "$root"/build-windows/ciku-*-windows-x64.exe /S
"$wineserver" -w
installed=$("$wine" winepath -u "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')" | tr -d '\r')/Programs/ciku
start_and_wait_for_window 'Corvantis.*V1\.1' "$wine" "$installed/ciku.exe"
ciku=$program_pid main=$window
"$wine" "$installed/Uninstall.exe" >/dev/null 2>&1 &
uninstaller=$!
question=$(wait_for_window '卸载')
wait_for_active "$question"
shoot uninstall-while-running "$question"
xdotool key Escape # Cancel: nothing removed
wait_for_gone "$question"
wait "$uninstaller" || true
[ -f "$installed/ciku.exe" ] || { echo "the uninstaller removed the running ciku.exe" >&2; exit 1; }
echo "the uninstaller left the running ciku.exe installed"
xdotool windowactivate "$main" >/dev/null 2>&1 || true
wait_for_active "$main"
xdotool key alt+c
wait "$ciku" || true

"$wine" control appwiz.cpl >/dev/null 2>&1 &
control=$!
apps=$(wait_for_window '程序')
wait_for_active "$apps"
shoot apps-and-features "$apps"
xdotool key Escape
wait "$control" || true
