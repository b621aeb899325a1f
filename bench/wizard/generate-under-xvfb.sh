#!/usr/bin/env bash
# Times a generation from the window as a user meets it, from outside the
# program: the real wizard under Xvfb, on page 5 with "生成Anki卡组" chosen;
# from the Enter that confirms the save dialog (after Alt+B, the name typed)
# to the message on screen, as xdotool finds it (polled every 10 ms). After
# each run, the process's peak and current resident memory.
# Usage: bench/wizard/generate-under-xvfb.sh [RUNS] [RECORDS...]
#   (defaults: 3 runs each of 20000 and 1000000 records; SCALE=2 runs the
#   window at twice the size; SHOTS=FOLDER saves, for the largest library, a
#   picture of the window during the run, 2 s after the Enter
#   (progress[@2x].png), and at the normal size the message after a run on a
#   small library with an entry without a word and one with a byte that is
#   not GBK (message-counts.png))
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${1:-3}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 1000000)
scale=${SCALE:-1}
suffix=""
[ "$scale" = 1 ] || suffix="@${scale}x"

bash scripts/install-dependencies.sh core wizard preview-bench
cmake --preset default >/dev/null
cmake --build --preset default --target ciku make-sample-library >/dev/null

work=$(mktemp -d)
# ciku keeps its folders and choices in its settings: a scratch (hidden)
# folder for them, so that a run neither reads nor changes the user's.
export XDG_CONFIG_HOME="$work/.config"
source tests/display/x-display.sh
trap 'stop_x_display; rm -rf "$work"' EXIT
start_x_display 2560x1600
export QT_SCALE_FACTOR=$scale
mkdir -p "$work/out"
[ -z "${SHOTS:-}" ] || mkdir -p "$SHOTS"

memory() {
    awk '/VmHWM/ {peak = $2} /VmRSS/ {now = $2} END {printf "peak %.1f MiB, now %.1f MiB", peak / 1024, now / 1024}' \
        "/proc/$1/status"
}

message_title='^Corvantis词库整理辅助工具$'

# Starts the wizard on page 3 with library $1, walks to page 5 (the preview
# on the way) and chooses the Anki deck by a click on it (at 77,132 in the
# window at the normal size).
start_on_page5() {
    start_and_wait_for_window 'Corvantis.*V1\.1' "$root/build/wizard/ciku" "$1"
    ciku=$program_pid
    main=$window
    wait_for_active "$main"
    wait_for_still "$main"
    press_and_wait "$main" alt+n # page 4: the preview
    press_and_wait "$main" alt+n # page 5
    xdotool mousemove --window "$main" $((77 * scale)) $((132 * scale)) click 1 mousemove 0 0
    wait_for_still "$main"
}

# Alt+B, the name $1 typed into the save dialog, then the time from its Enter
# to the message; a picture $2 of the window after 2 s, if given.
time_run() {
    local name=$1 picture=${2:-} dialog started now message=""
    xdotool key alt+b
    dialog=$(wait_for_other_active "$main")
    wait_for_still "$dialog"
    xdotool key End shift+Home
    xdotool type --delay 20 "$name"
    wait_for_still "$dialog"
    started=$(date +%s%N)
    xdotool key Return
    local shot_at=$((started + 2000000000))
    while :; do
        if message=$(x_find_window "$message_title"); then
            break
        fi
        now=$(date +%s%N)
        if [ -n "$picture" ] && ((now >= shot_at)); then
            import -window "$main" -frame "$picture"
            echo "  saved $picture"
            picture=""
        fi
        if ((now - started > 600000000000)); then
            echo "no message after 600 s" >&2
            return 1
        fi
        sleep 0.01
    done
    now=$(date +%s%N)
    elapsed_ms=$(((now - started) / 1000000))
    wait_for_active "$message"
    message_window=$message
}

dismiss_message() {
    xdotool key Return
    wait_for_no_window "$message_title"
    wait_for_active "$main"
}

for records in "${sizes[@]}"; do
    library="$work/big-$records.gds"
    build/tests/support/make-sample-library "$library" "$records"
    echo "library: $records records, $(stat -c %s "$library") bytes"
    start_on_page5 "$library"
    for run in $(seq "$runs"); do
        picture=""
        if [ -n "${SHOTS:-}" ] && [ "$run" = 1 ] && [ "$records" = "${sizes[-1]}" ]; then
            picture="$SHOTS/progress$suffix.png"
        fi
        time_run "$work/out/deck" "$picture"
        echo "run $run: $records records, 生成 (Enter in the save dialog) to the message: $elapsed_ms ms; $(memory "$ciku")"
        dismiss_message
        [ -s "$work/out/deck.apkg" ] || { echo "no package written: $(ls -A "$work/out")" >&2; exit 1; }
        rm -f "$work/out/deck.apkg"
    done
    xdotool key alt+c
    wait "$ciku" || true
done

if [ -n "${SHOTS:-}" ] && [ "$scale" = 1 ]; then
    # apple, a word without a word, a word with a byte that is not GBK, apple again.
    python3 - "$work/odd.gds" <<'PY'
import sys
def field(text, width):
    return text + bytes(width - len(text))
library = bytes(12) + field(b"odd", 278)
for word, meaning in [(b"apple", b"n. \xc6\xbb\xb9\xfb"), (b"", b"no word"), (b"caf\xff", b"x"), (b"apple", b"again")]:
    library += field(word, 60) + field(meaning, 68)
open(sys.argv[1], "wb").write(library)
PY
    start_on_page5 "$work/odd.gds"
    time_run "$work/out/odd"
    wait_for_still "$message_window"
    import -window "$message_window" -frame "$SHOTS/message-counts.png"
    echo "saved $SHOTS/message-counts.png"
    dismiss_message
    xdotool key alt+c
    wait "$ciku" || true
fi
