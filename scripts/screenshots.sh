#!/usr/bin/env bash
# Runs the real wizard under Xvfb, walks it by keyboard alone from page 1 to a
# written import file, and saves a PNG of each page, of both file dialogs
# (each after Enter on its wildcard name) and of the final message; then walks
# it again at 1.5 and 2 times the size and keeps every page and the message
# (files named NAME@1.5x.png, NAME@2x.png).
# The library shown holds descenders, Chinese, and LF, CR and TAB bytes.
# Usage: scripts/screenshots.sh [OUTPUT_FOLDER]   (default: docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshots}")

bash scripts/install-dependencies.sh core wizard screenshots
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target ciku make-sample-library

work=$(mktemp -d)
source scripts/x-display.sh
trap 'stop_x_display; rm -rf "$work"' EXIT

start_x_display 1600x1200

# A library of a few entries, its texts written here in UTF-8 and stored in
# GBK: a field is the text's bytes, then zero bytes up to the field's width.
field() {
    local bytes
    bytes=$(printf '%b' "$1" | iconv -f UTF-8 -t GBK | wc -c)
    printf '%b' "$1" | iconv -f UTF-8 -t GBK
    head -c $(($2 - bytes)) /dev/zero
}
{
    head -c 12 /dev/zero
    field '示例\n词库' 278 # the title, with an LF in it
    field 'gyp jqy' 60; field 'n. 学习，研究；调查' 68
    field 'study' 60;   field 'v. 学习\n（LF 之后）' 68
    field 'two\twords' 60; field 'adj. 好的\t（TAB 之后）' 68
    field 'apple' 60;   field 'n. 苹果\r\n（CR LF 之后）' 68
    field 'quickly' 60; field 'adv. 很快地，迅速地' 68
} >"$work/sample.gds"
: >"$work/older.emc" # something for the save dialog's filter to show
mkdir -p "$out"

window=""
start_wizard() {
    local started
    started=$(date +%s%N)
    (cd "$work" && exec "$root/build/wizard/ciku") >/dev/null 2>&1 &
    ciku=$!
    x_display_pids+=("$ciku")
    window=""
    for _ in $(seq 500); do
        window=$(xdotool search --onlyvisible --name 'Corvantis.*V1\.1' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.01
    done
    echo "start-up: window on screen $(( ($(date +%s%N) - started) / 1000000 )) ms after the process started"
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
}

# Saves a picture of the active window, if its name is among those kept.
shoot() {
    sleep 0.7
    [[ " $keep " == *" $1 "* ]] || return 0
    import -window "$(xdotool getactivewindow)" -frame "$out/$1$suffix.png"
    echo "saved $out/$1$suffix.png"
}

# Presses Enter on the name the dialog titled $1 starts with (a wildcard, so
# the dialog must stay open, its list filtered) and saves a picture as $3;
# then types a file name and confirms it with Enter (a second Enter when the
# first one only picked a completion).
answer_dialog() {
    local title=$1 name=$2 picture=$3
    xdotool search --sync --onlyvisible --name "$title" >/dev/null
    sleep 0.5
    xdotool key Return
    if ! xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; then
        echo "the dialog '$title' closed on Enter on its wildcard name" >&2
        return 1
    fi
    shoot "$picture"
    xdotool key ctrl+a
    xdotool type --delay 30 "$name"
    for _ in 1 2 3; do
        xdotool key Return
        sleep 0.7
        xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
    done
    echo "the dialog '$title' did not close" >&2
    return 1
}

walk() {
    start_wizard
    echo "taskbar text: $(xprop -id "$window" _NET_WM_ICON_NAME | cut -d= -f2)"
    shoot page1
    xdotool key alt+n
    shoot page2
    xdotool key alt+n
    answer_dialog '打开源文件' "$work/sample.gds" open-dialog
    shoot page3
    xdotool key alt+n
    shoot page4 # the focus on the list's first item
    xdotool key alt+n
    shoot page5
    xdotool key alt+b
    answer_dialog '另存为' "$work/sample" save-dialog # Qt's title for a save dialog without one
    shoot message
    xdotool key Return
    sleep 0.5
    [ -s "$work/sample.emc" ] && echo "import file written: $(stat -c %s "$work/sample.emc") bytes"
    rm -f "$work/sample.emc"
    xdotool key alt+c
    wait "$ciku" && echo "the wizard closed with status 0"
}

suffix="" keep="page1 page2 open-dialog page3 page4 page5 save-dialog message" walk
QT_SCALE_FACTOR=1.5 suffix="@1.5x" keep="page1 page2 page3 page4 page5 message" walk
QT_SCALE_FACTOR=2 suffix="@2x" keep="page1 page2 page3 page4 page5 message" walk
