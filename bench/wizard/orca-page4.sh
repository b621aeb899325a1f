#!/usr/bin/env bash
# Times what the Orca screen reader says on page 4, against Qt's own list and table views.
#
# Starts Orca (its debug log as the record of what it says) on the AT-SPI bus
# of an Xvfb display, then for each size: ciku on a library of that many
# entries (page 3), Alt+N, and the time from the key to Orca speaking the
# first item; then Down, each timed to Orca's next words. The same for
# Qt's plain QListView and QTableView of as many rows (bench/wizard/plain_views.cpp).
# Figures, not a test: nothing fails when a time is long.
# Usage: bench/wizard/orca-page4.sh [ENTRIES...]   (default 3000 20000 1000000;
#   DOWNS=N moves N times, default 5; VIEWS="ciku list table" what to time;
#   ORCA_LOGS=FOLDER keeps Orca's debug logs there)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

if [ -z "${ORCA_PAGE4_INSIDE:-}" ]; then
    bash scripts/install-dependencies.sh core wizard screen-reader
    cmake --preset default >/dev/null
    cmake --build --preset default --target ciku make-sample-library plain-views >/dev/null
    ORCA_PAGE4_INSIDE=1 exec tests/wizard/with-at-spi.sh bash "$0" "$@"
fi

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(3000 20000 1000000)
downs=${DOWNS:-5}
wait=${ALT_N_WAIT:-120}
views=${VIEWS:-ciku list table}

work=$(mktemp -d)
log=$work/orca.log
cleanup() {
    [ -z "${program:-}" ] || kill "$program" 2>/dev/null || true
    [ -z "${orca:-}" ] || kill "$orca" 2>/dev/null || true
    if [ -n "${ORCA_LOGS:-}" ]; then mkdir -p "$ORCA_LOGS" && cp "$work"/*.log "$ORCA_LOGS"/ 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# Orca's settings and ciku's in the scratch folder, never the user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"

# Seconds since midnight, from "HH:MM:SS.ffffff".
seconds() { awk -F: '{ printf "%.3f\n", $1 * 3600 + $2 * 60 + $3 }' <<<"$1"; }
now() { seconds "$(date +%H:%M:%S.%N)"; }

# The first line of Orca's speech after line $1 of its log that matches $2
# (an extended regular expression), as "TIME<TAB>TEXT"; waits up to $3 s.
speech_after() {
    local from=$1 pattern=$2 limit=$3 deadline line
    deadline=$(($(date +%s) + limit))
    while :; do
        line=$(tail -n +"$((from + 1))" "$log" 2>/dev/null | tr -d '\r' |
            grep -a -E "SPEECH OUTPUT: '.*($pattern)" | grep -a -v -m1 -E "SPEECH OUTPUT: '(left|right) (alt|shift|control) " || true)
        if [ -n "$line" ]; then
            printf '%s\t%s\n' "$(seconds "${line%% - *}")" "$(sed -E "s/.*SPEECH OUTPUT: '(.*)'.*\{.*/\1/" <<<"$line")"
            return 0
        fi
        (($(date +%s) < deadline)) || return 1
        sleep 0.05
    done
}

lines() { wc -l <"$log"; }

# Orca writes its debug log through a buffer, except to a terminal: it
# runs on one (script), which copies every line to the log at once.
script -q -f -c "orca --debug-file=/dev/tty" "$log" >/dev/null 2>&1 </dev/null &
orca=$!
speech_after 0 "Screen reader on" 60 >/dev/null || { echo "Orca did not start:" >&2; tail "$log" >&2; exit 1; }
echo "Orca $(orca --version | tail -1) is speaking; times are from the key press to Orca's words."

# Runs one view: $1 its name, $2 the first item's text, then the command.
time_view() {
    local name=$1 first=$2
    shift 2
    local before key_time found
    before=$(lines)
    "$@" >/dev/null 2>&1 &
    program=$!
    local window
    window=$(wait_for_window "$WINDOW_PATTERN")
    wait_for_active "$window"
    # Orca has taken in the window once it says where the focus is.
    speech_after "$before" 'push button' 60 >/dev/null || true
    before=$(lines)
    key_time=$(now)
    xdotool key alt+n
    # Orca's first words after the key (the view or its first item), then
    # the first item itself, which Qt's own views leave unsaid.
    local what pattern
    for what in words item; do
        [ "$what" = words ] && pattern='' || pattern=$first
        if found=$(speech_after "$before" "$pattern" "$wait"); then
            printf '%-7s Alt+N, first %-5s %6.2f s  "%s"\n' "$name" "$what:" \
                "$(awk -v a="${found%%$'\t'*}" -v b="$key_time" 'BEGIN { print a - b }')" "${found#*$'\t'}"
        else
            printf '%-7s Alt+N, first %-5s nothing said within %s s\n' "$name" "$what:" "$wait"
        fi
    done
    local i
    for ((i = 1; i <= downs; i++)); do
        before=$(lines)
        key_time=$(now)
        xdotool key Down
        if found=$(speech_after "$before" '' 30); then
            printf '%-7s Down %d: %6.2f s  "%s"\n' "$name" "$i" \
                "$(awk -v a="${found%%$'\t'*}" -v b="$key_time" 'BEGIN { print a - b }')" "${found#*$'\t'}"
        else
            printf '%-7s Down %d: nothing said within 30 s\n' "$name" "$i"
        fi
    done
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=""
}

source tests/display/x-display.sh
for entries in "${sizes[@]}"; do
    rows=$((3 * entries))
    echo "== $entries entries ($rows items)"
    library=$work/sample-$entries.gds
    build/tests/support/make-sample-library "$library" "$entries"
    for view in $views; do
        case $view in
        ciku) WINDOW_PATTERN='Corvantis.*V1\.1' time_view ciku apple0 build/wizard/ciku "$library" ;;
        list | table) WINDOW_PATTERN='^plain views$' time_view "$view" word0 build/bench/wizard/plain-views "$view" "$rows" ;;
        esac
    done
done
