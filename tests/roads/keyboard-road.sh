#!/usr/bin/env bash
# The keyboard road of the wizard in a real window (Xvfb), with a picture of each page at three sizes.
#
# Runs the real wizard under Xvfb, walks it by keyboard alone from page 1 to a
# written import file, and saves a PNG of each page, of the file dialogs
# (the open and the .emc dialog after Enter on its wildcard name, the Anki and
# word-list dialogs offering the library's name) and of the messages; then walks
# it again at 1.5 and 2 times the size and keeps every page and the message
# (files named NAME@1.5x.png, NAME@2x.png). Then, at the normal size and at
# 1.5 times, page 4 of a library with part of a record over, page 4 after a
# failed preview and the message of a failed run. Last, page 4 in a
# high-contrast palette, page 1 with WenQuanYi rather than Noto Sans CJK,
# page 3 with the focus on Next and the error box of a library that vanished
# after page 3; a save dialog's question before it replaces a file and the
# error box when nothing can open the written file's folder; and, on a
# 1280 x 800 screen at twice the size, the Anki save dialog and its question,
# both within the screen.
# The library shown (make-sample-library --showcase) holds descenders, Chinese,
# and LF, CR and TAB bytes.
# Usage: tests/roads/keyboard-road.sh [OUTPUT_FOLDER]   (default: docs/screenshots; ONE_SIZE=1: normal size only)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshots}")

bash scripts/install-dependencies.sh core wizard screenshots
cmake --preset default >/dev/null
cmake --build --preset default --target ciku make-sample-library

work=$(mktemp -d)
# ciku keeps the open dialog's last folder in its settings: a scratch
# (hidden) folder for them, so that a run neither reads nor changes the
# user's, and the dialogs do not list it.
export XDG_CONFIG_HOME="$work/.config"
source tests/display/x-display.sh
trap 'stop_x_display; rm -rf "$work"' EXIT

echo "Starting Xvfb and openbox"
start_x_display 1600x1200

build/tests/support/make-sample-library --showcase "$work/sample.gds"
: >"$work/older.emc" # something for the save dialog's filter to show
mkdir -p "$out"

# Saves a picture of window $2 (default: the active one) once it has stopped
# changing, if its name is among those kept.
shoot() {
    local window=${2:-$(xdotool getactivewindow)}
    wait_for_still "$window"
    [[ " $keep " == *" $1 "* ]] || return 0
    import -window "$window" -frame "$out/$1$suffix.png"
    echo "saved $out/$1$suffix.png"
}

# A window named $1 on screen other than window $2.
x_other_window() {
    local found
    found=$(x_find_window "$1") && [ "$found" != "$2" ]
}

# Answers the file dialog titled $1: Enter on the name it starts with (a
# wildcard, so the dialog opens again at once, its list filtered), a picture
# as $3, then the file name $2.
answer_dialog() {
    local title=$1 name=$2 picture=$3 dialog
    dialog=$(wait_for_window "$title")
    wait_for_active "$dialog"
    wait_for_still "$dialog"
    xdotool key Return
    if ! X_WAIT_SECONDS=5 wait_until "the dialog '$title' to open again" x_other_window "$title" "$dialog"; then
        echo "the dialog '$title' closed on Enter on its wildcard name" >&2
        return 1
    fi
    dialog=$(x_find_window "$title")
    wait_for_active "$dialog"
    shoot "$picture" "$dialog"
    enter_file_name "$title" "$name"
}

# Presses 生成, pictures the save dialog as $1 (offering the library's own
# name) and the message after it as message-$1, and checks that file $2 was
# written.
generate_through() {
    local picture=$1 written=$2 message dialog
    xdotool key alt+b
    dialog=$(wait_for_window '另存为')
    wait_for_active "$dialog"
    shoot "$picture" "$dialog"
    enter_file_name_in "$dialog" "$work/sample"
    message=$(wait_for_window '^Corvantis词库整理辅助工具$')
    wait_for_active "$message"
    shoot "message-${picture#save-dialog-}" "$message"
    xdotool key Return
    wait_for_no_window '^Corvantis词库整理辅助工具$'
    [ -s "$written" ] || { echo "no $written written" >&2; return 1; }
    echo "$written written: $(stat -c %s "$written") bytes"
    rm -f "$written"
    wait_for_active "$main"
}

# Starts the wizard with ARGUMENTS... (a library: on page 3) and waits until
# it has the keyboard; $main is its window.
start_wizard() {
    start_and_wait_for_window 'Corvantis.*V1\.1' "$root/build/wizard/ciku" "$@"
    main=$window
    wait_for_active "$main"
}

# Closes the wizard by Alt+C and waits until it has gone.
close_wizard() {
    xdotool key alt+c
    wait_for_no_window 'Corvantis.*V1\.1'
}

walk() {
    # Each walk as a first run: no choice kept by the one before.
    rm -rf "$XDG_CONFIG_HOME/ciku"
    start_and_wait_for_window 'Corvantis.*V1\.1' "$root/build/wizard/ciku"
    local ciku=$program_pid main=$window
    echo "start-up: window on screen $window_ms ms after the process started"
    wait_for_active "$main"
    echo "taskbar text: $(xprop -id "$main" _NET_WM_ICON_NAME | cut -d= -f2)"
    shoot page1
    press_and_wait "$main" alt+n
    shoot page2
    xdotool key alt+n
    answer_dialog '打开源文件' "$work/sample.gds" open-dialog
    wait_for_active "$main"
    shoot page3
    press_and_wait "$main" alt+n
    shoot page4 # the focus on the list's first item
    press_and_wait "$main" alt+n
    shoot page5
    xdotool key alt+b
    answer_dialog '另存为' "$work/sample" save-dialog # Qt's title for a save dialog without one
    local message
    message=$(wait_for_window '^Corvantis词库整理辅助工具$')
    wait_for_active "$message"
    shoot message "$message"
    xdotool key Return
    wait_for_no_window '^Corvantis词库整理辅助工具$'
    [ -s "$work/sample.emc" ] || { echo "no import file written" >&2; return 1; }
    echo "import file written: $(stat -c %s "$work/sample.emc") bytes"
    rm -f "$work/sample.emc"
    wait_for_active "$main"
    if [[ " $keep " == *" save-dialog-anki "* ]]; then
        # The other targets, chosen by keyboard: Shift+Tab twice from 生成 reaches
        # the last choice (the word list); Alt+B leaves the focus there, and Up
        # then chooses the one before it (the Anki deck).
        xdotool key shift+Tab shift+Tab space
        shoot page5-words
        generate_through 'save-dialog-words' "$work/sample.txt"
        xdotool key Up
        generate_through 'save-dialog-anki' "$work/sample.apkg"
    fi
    xdotool key alt+c
    wait "$ciku" && echo "the wizard closed with status 0"
}

# The save dialog opens in the library's folder; the open dialog, with no
# folder kept yet, in Documents (or the home folder): paths are typed whole.
cd "$work"
suffix="" keep="page1 page2 open-dialog page3 page4 page5 save-dialog message page5-words save-dialog-words message-words save-dialog-anki message-anki" walk
# ONE_SIZE=1: the road at the normal size only.
[ "${ONE_SIZE:-0}" = 1 ] && exit 0
QT_SCALE_FACTOR=1.5 suffix="@1.5x" keep="page1 page2 page3 page4 page5 message" walk
QT_SCALE_FACTOR=2 suffix="@2x" keep="page1 page2 page3 page4 page5 message" walk

# Pictures of what the wizard says when things are not as they seem, at 100 %
# and 150 %: page 4 of a library whose size leaves part of a record over,
# page 4 after a preview that failed (the library vanished after page 3), and
# the message of a generation that failed (the library vanished after page 4).
odd_and_failed() {
    cp "$work/sample.gds" "$work/odd.gds"
    head -c 57 /dev/zero >>"$work/odd.gds"
    start_wizard "$work/odd.gds"
    press_and_wait "$main" Return # Next on page 3
    shoot page4-odd "$main"
    close_wizard

    cp "$work/sample.gds" "$work/vanishing.gds"
    start_wizard "$work/vanishing.gds"
    rm "$work/vanishing.gds"
    xdotool key Return
    local box
    box=$(wait_for_window '^Corvantis词库整理辅助工具$')
    wait_for_active "$box"
    xdotool key Return
    wait_for_no_window '^Corvantis词库整理辅助工具$'
    wait_for_active "$main"
    shoot page4-failed "$main"
    close_wizard

    cp "$work/sample.gds" "$work/vanishing.gds"
    start_wizard "$work/vanishing.gds"
    press_and_wait "$main" Return # page 4
    press_and_wait "$main" alt+n  # page 5
    rm "$work/vanishing.gds"
    xdotool key alt+b
    enter_file_name '另存为' "$work/vanished"
    box=$(wait_for_window '^Corvantis词库整理辅助工具$')
    wait_for_active "$box"
    shoot message-failed "$box"
    xdotool key Return
    wait_for_no_window '^Corvantis词库整理辅助工具$'
    close_wizard
}
suffix="" keep="page4-odd page4-failed message-failed" odd_and_failed
QT_SCALE_FACTOR=1.5 suffix="@1.5x" keep="page4-odd page4-failed message-failed" odd_and_failed

# Pictures that show the window to everyone: page 4 in a high-contrast
# palette, page 1 with WenQuanYi instead of Noto Sans CJK, and the error box
# of a library that does not open, on page 4 and at start-up.
cat >"$work/high-contrast.qss" <<'QSS'
* { color: white; background-color: black; selection-color: black; selection-background-color: #1AEBFF; }
QPushButton, QLineEdit, QAbstractScrollArea, QGroupBox { border: 1px solid white; }
QPushButton:focus { border: 2px solid #1AEBFF; }
QPushButton:disabled, QLineEdit:disabled { color: #C0C0C0; }
QSS
start_wizard -stylesheet "$work/high-contrast.qss" "$work/sample.gds"
press_and_wait "$main" Return # Next on page 3: the focus is on it
press_and_wait "$main" Down
suffix="" keep="page4-high-contrast" shoot page4-high-contrast "$main"
close_wizard

# Fontconfig without the Noto CJK fonts: the window takes WenQuanYi.
cat >"$work/fonts.conf" <<'XML'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>/usr/share/fonts/opentype/noto/*</glob></rejectfont></selectfont>
</fontconfig>
XML
FONTCONFIG_FILE="$work/fonts.conf" start_and_wait_for_window 'Corvantis.*V1\.1' "$root/build/wizard/ciku"
wait_for_active "$window"
suffix="" keep="page1-wenquanyi" shoot page1-wenquanyi "$window"
close_wizard

# A library that vanished after page 3: Next says which file and why.
cp "$work/sample.gds" "$work/vanishing.gds"
start_wizard "$work/vanishing.gds"
suffix="" keep="page3-focus" shoot page3-focus "$main"
rm "$work/vanishing.gds"
xdotool key Return
box=$(wait_for_window '^Corvantis词库整理辅助工具$')
wait_for_active "$box"
wait_for_still "$box"
# The window and the box over it, with the frames around them.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /Width/ {w = $2} /Height/ {h = $2} END {print x, y, x + w, y + h}'
}
read -r left top right bottom < <(geometry "$main")
read -r box_left box_top box_right box_bottom < <(geometry "$box")
left=$(( (left < box_left ? left : box_left) - 12 )) top=$(( (top < box_top ? top : box_top) - 36 ))
right=$(( (right > box_right ? right : box_right) + 12 )) bottom=$(( (bottom > box_bottom ? bottom : box_bottom) + 12 ))
import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" "$out/error-not-opening.png"
echo "saved $out/error-not-opening.png"
xdotool key Return
wait_for_no_window '^Corvantis词库整理辅助工具$'
close_wizard

# The picture of window $1 and window $2 over it, with the frames around
# them, saved as $3.
shoot_pair() {
    local left top right bottom box_left box_top box_right box_bottom
    read -r left top right bottom < <(geometry "$1")
    read -r box_left box_top box_right box_bottom < <(geometry "$2")
    left=$(( (left < box_left ? left : box_left) - 12 )) top=$(( (top < box_top ? top : box_top) - 36 ))
    right=$(( (right > box_right ? right : box_right) + 12 )) bottom=$(( (bottom > box_bottom ? bottom : box_bottom) + 12 ))
    ((left >= 0)) || left=0
    ((top >= 0)) || top=0
    import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" "$out/$3"
    echo "saved $out/$3"
}

# A save dialog's question before it replaces a file, and the message when
# nothing can open the folder of the file written: xdg-open is given no
# desktop file and no browser to fall back on, whatever this machine has.
replace_and_open_folder() {
    rm -rf "$XDG_CONFIG_HOME/ciku"
    : >"$work/sample.emc"
    mkdir -p "$work/no-data"
    XDG_DATA_HOME="$work/no-data" XDG_DATA_DIRS="$work/no-data" BROWSER=none start_wizard "$work/sample.gds"
    press_and_wait "$main" Return # Next on page 3
    press_and_wait "$main" alt+n
    xdotool key alt+b
    enter_file_name '另存为' "$work/sample" # "sample.emc", which exists
    local question dialog box
    question=$(wait_for_window '另存为')
    wait_for_active "$question"
    wait_for_still "$question"
    shoot_pair "$main" "$question" "replace-question$suffix.png"
    xdotool key Return # No, the default: the dialog again, the file kept
    wait_for_gone "$question"
    dialog=$(wait_for_window '另存为')
    [ ! -s "$work/sample.emc" ] || { echo "No replaced sample.emc" >&2; return 1; }
    enter_file_name_in "$dialog" "$work/sample"
    question=$(wait_for_window '另存为')
    wait_for_active "$question"
    xdotool key alt+y
    box=$(wait_for_window '^Corvantis词库整理辅助工具$')
    wait_for_active "$box"
    [ -s "$work/sample.emc" ] || { echo "Yes did not replace sample.emc" >&2; return 1; }
    press_and_wait "$box" Tab # the focus to 打开所在文件夹, whose Enter presses it
    xdotool key Return
    wait_for_gone "$box"
    box=$(wait_for_window '^Corvantis词库整理辅助工具$')
    wait_for_active "$box"
    wait_for_still "$box"
    shoot_pair "$main" "$box" "message-no-file-manager$suffix.png"
    xdotool key Return
    wait_for_no_window '^Corvantis词库整理辅助工具$'
    rm -f "$work/sample.emc"
    close_wizard
}
suffix="" replace_and_open_folder

# At 200 % on a 1280 x 800 screen (640 x 400 for the window): the Anki save
# dialog fits the screen, its types in sight, and so does its question.
stop_x_display
echo "Starting Xvfb at 1280 x 800"
start_x_display 1280x800
rm -rf "$XDG_CONFIG_HOME/ciku"
: >"$work/sample.apkg"
QT_SCALE_FACTOR=2 start_wizard "$work/sample.gds"
press_and_wait "$main" Return # Next on page 3
press_and_wait "$main" alt+n
# Shift+Tab twice from 生成 reaches the last choice, Space chooses it and Up
# the one before it, the Anki deck.
xdotool key shift+Tab shift+Tab space
press_and_wait "$main" Up
xdotool key alt+b
dialog=$(wait_for_window '另存为')
wait_for_active "$dialog"
wait_for_still "$dialog"
import -window root "$out/save-dialog-anki@2x-1280x800.png"
echo "saved $out/save-dialog-anki@2x-1280x800.png"
xdotool key Return # "sample.apkg", which exists
wait_for_gone "$dialog"
question=$(wait_for_window '另存为')
wait_for_active "$question"
wait_for_still "$question"
import -window root "$out/replace-question@2x-1280x800.png"
echo "saved $out/replace-question@2x-1280x800.png"
xdotool key Return
wait_for_gone "$question"
dialog=$(wait_for_window '另存为')
wait_for_active "$dialog"
xdotool key Escape
wait_for_gone "$dialog"
close_wizard
