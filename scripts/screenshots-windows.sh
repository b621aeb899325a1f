#!/usr/bin/env bash
# The keyboard road of ciku.exe under Wine in a real window, with a picture of each step.
#
# Runs the Windows build of the wizard (ciku.exe) under Wine in a real window
# (Xvfb, Qt's windows platform), walks it by keyboard alone from page 1 to a
# written import file, with a library and a target folder named in Chinese,
# checks that the import file is byte for byte what the Linux build writes,
# and saves a PNG of each page and of the final message.
# Usage: scripts/screenshots-windows.sh [OUTPUT_FOLDER]   (default: docs/screenshots/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshots/windows}")

bash scripts/install-dependencies.sh core wizard windows screenshots
cmake --preset default >/dev/null
cmake --build --preset default --target gds2emc make-sample-library
cmake --preset windows >/dev/null
cmake --build --preset windows --target ciku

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

# Saves window $2 (default: the active one) with its frame, once it has
# stopped changing.
shoot() {
    local window=${2:-$(xdotool getactivewindow)}
    wait_for_still "$window"
    import -window "$window" -frame "$out/$1.png"
    echo "saved $out/$1.png"
}
# Answers the file dialog titled $1 with the path $2, after a picture of it as $3 when given.
answer_dialog() {
    local title=$1 path=$2 shot=${3:-} dialog
    dialog=$(wait_for_window "$title")
    wait_for_active "$dialog"
    [ -z "$shot" ] || shoot "$shot" "$dialog"
    enter_file_name "$title" "$path"
}

cd "$work"
start_and_wait_for_window 'Corvantis.*V1\.1' "$wine" "$root/build-windows/bin/ciku.exe"
ciku=$program_pid main=$window
echo "start-up under Wine: window on screen $window_ms ms after the process started"
wait_for_active "$main"

shoot page1
press_and_wait "$main" alt+n
shoot page2
xdotool key alt+n
answer_dialog '打开源文件' "Z:$library_dir/样本.gds" open-dialog
wait_for_active "$main"
shoot page3
press_and_wait "$main" alt+n
shoot page4
press_and_wait "$main" alt+n
shoot page5
xdotool key alt+b
answer_dialog '另存为' "Z:$target_dir/样本.emc"
message=$(wait_for_window '^Corvantis词库整理辅助工具$')
wait_for_active "$message"
shoot message "$message"
xdotool key Return
wait_for_no_window '^Corvantis词库整理辅助工具$'
cmp "$target_dir/样本.emc" "$work/linux.emc"
echo "import file written under Wine: $(stat -c %s "$target_dir/样本.emc") bytes, identical to the Linux build's"
wait_for_active "$main"
xdotool key alt+c
wait "$ciku" && echo "the wizard closed with status 0"
