#!/usr/bin/env bash
# Times the wizard's preview of a big library from outside, as a user meets it.
#
# Times the preview of a big library as a user meets it, from outside the
# program: the real wizard under Xvfb, already running on page 3; from the
# mouse click (or the Alt+N key press) on page 3's Next to the last change of
# the window's picture, the filled list, as the X server reports it. After
# each preview, the process's peak and current resident memory.
# Usage: bench/wizard/preview-under-xvfb.sh [RECORDS] [PREVIEWS]
#   (defaults 1000000 records, 3 previews by click and 3 by key; LIBRARY=FILE
#   previews that file instead, e.g. a 4 GB file made with truncate -s 4G;
#   WATCH=root watches the whole screen, so that an error box counts too;
#   SHOTS=FOLDER saves a picture of the screen after each preview)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
records=${1:-1000000}
previews=${2:-3}

bash scripts/install-dependencies.sh core wizard preview-bench
cmake --preset default >/dev/null
cmake --build --preset default --target ciku make-sample-library window_watch >/dev/null

work=$(mktemp -d)
# ciku keeps the open dialog's last folder in its settings: a scratch
# (hidden) folder for them, so that a run neither reads nor changes the
# user's, and the dialogs do not list it.
export XDG_CONFIG_HOME="$work/.config"
source tests/display/x-display.sh
trap 'stop_x_display; rm -rf "$work"' EXIT

start_x_display 800x600

library=${LIBRARY:-$work/big.gds}
[ -n "${LIBRARY:-}" ] || build/tests/support/make-sample-library "$library" "$records"
echo "library: $library, $(stat -c %s "$library") bytes"

cd "$work"
start_and_wait_for_window 'Corvantis.*V1\.1' "$root/build/wizard/ciku"
ciku=$program_pid
wait_for_active "$window"
wait_for_still "$window"
cd "$root"

memory() {
    awk '/VmHWM/ {peak = $2} /VmRSS/ {now = $2} END {printf "peak %.1f MiB, now %.1f MiB", peak / 1024, now / 1024}' \
        "/proc/$ciku/status"
}
echo "on page 1: $(memory)"

# Page 2, then the library in the open dialog.
press_and_wait "$window" alt+n
xdotool key alt+n
enter_file_name '打开源文件' "$library"
wait_for_active "$window"
wait_for_still "$window"
echo "on page 3: $(memory)"

# Page 3's Next lies at 304,278 (75 x 25) in the window.
preview() {
    local how=$1 n=$2
    build/bench/wizard/window_watch "${WATCH:-$window}" 1500 >"$work/changes" &
    local watcher=$!
    wait_until "window_watch to watch" grep -qs ready "$work/changes"
    if [ "$how" = click ]; then
        xdotool mousemove --sync --window "$window" 341 290
        wait_for_still "$window" # the button's hover look
    fi
    local started
    started=$(date +%s%N)
    if [ "$how" = click ]; then xdotool click 1; else xdotool key alt+n; fi
    wait "$watcher"
    local last
    last=$(tail -1 "$work/changes")
    echo "preview $n ($how): window last changed $(( (last - started) / 1000000 )) ms after the $how; $(memory)"
    [ -z "${SHOTS:-}" ] || import -window root "$SHOTS/preview-$n.png"
    # A message box (the error box) is a window of its own: close it.
    local box
    if box=$(x_find_window '^Corvantis词库整理辅助工具$'); then
        echo "  (an error box opened)"
        wait_for_active "$box"
        xdotool key Return
        wait_for_no_window '^Corvantis词库整理辅助工具$'
        wait_for_active "$window"
    fi
    xdotool mousemove --sync 0 0
    wait_for_still "$window"
    press_and_wait "$window" alt+u # back to page 3
}

n=0
for _ in $(seq "$previews"); do n=$((n + 1)); preview click "$n"; done
for _ in $(seq "$previews"); do n=$((n + 1)); preview key "$n"; done
xdotool key alt+c
wait "$ciku" || true
