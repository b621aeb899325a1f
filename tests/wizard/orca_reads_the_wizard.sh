#!/usr/bin/env bash
# What Orca, the screen reader, says on pages 3 and 4 (inside with-at-spi.sh).
#
# Starts Orca (Debian's orca; exit 77, skipped, when it is not installed) and
# ciku on a sample library (page 3), and checks Orca's own words in its debug
# log: page 3 names the library's title and path; after Enter, page 4's first
# row; Down speaks the meaning, then the empty row as "空" (blank). Words,
# not times: bench/wizard/orca-page4.sh times them.
# Usage: tests/wizard/with-at-spi.sh tests/wizard/orca_reads_the_wizard.sh CIKU MAKE_SAMPLE_LIBRARY
set -euo pipefail
ciku=$1 make_sample_library=$2
command -v orca >/dev/null || { echo "orca is not installed (scripts/install-dependencies.sh screen-reader)"; exit 77; }

# Orca refuses to start while another Orca of the same user runs, so each
# run ends its own and waits for it: a run right after (CI runs this test
# twice) would otherwise meet the last one's Orca still shutting down.
other_orcas() { pgrep -u "$(id -u)" -x orca; }
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        descendants "$child"
        echo "$child"
    done
}
work=$(mktemp -d)
cleanup() {
    [ -z "${program:-}" ] || kill "$program" 2>/dev/null || true
    if [ -n "${orca_pid:-}" ]; then
        local pids attempt
        pids=$(descendants "$orca_pid"; echo "$orca_pid")
        kill $pids 2>/dev/null || true
        for attempt in $(seq 100); do
            kill -0 $pids 2>/dev/null || break
            sleep 0.1
        done
        ! kill -0 $pids 2>/dev/null || kill -KILL $pids 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
for attempt in $(seq 300); do
    other_orcas >/dev/null || break
    sleep 0.1
done
if other_orcas >/dev/null; then
    echo "another Orca of this user is running (the user's own screen reader?); not replacing it"
    exit 77
fi
# Orca's settings and ciku's in the scratch folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
log=$work/orca.log

# Waits up to 60 s for Orca to say, after line $1 of its log, words matching
# $2 (an extended regular expression); prints what it said.
says() {
    local from=$1 pattern=$2 deadline=$((SECONDS + 60)) line
    while ((SECONDS < deadline)); do
        line=$(tail -n +"$((from + 1))" "$log" 2>/dev/null | tr -d '\r' | grep -a -m1 -E "SPEECH OUTPUT: '.*($pattern)" || true)
        if [ -n "$line" ]; then
            echo "Orca: ${line#*SPEECH OUTPUT: }"
            return 0
        fi
        sleep 0.1
    done
    echo "FAILED: Orca did not say /$pattern/ within 60 s; it said:" >&2
    tail -n +"$((from + 1))" "$log" | tr -d '\r' | grep -a 'SPEECH OUTPUT' >&2 || true
    return 1
}
lines() { wc -l <"$log"; }

# Orca writes its log through a buffer except to a terminal: script gives it one.
script -q -f -c "orca --debug-file=/dev/tty" "$log" >/dev/null 2>&1 </dev/null &
orca_pid=$!
says 0 'Screen reader on' >/dev/null

library=$work/样本.gds
"$make_sample_library" "$library" 1000
before=$(lines)
"$ciku" "$library" &
program=$!
# Page 3: the focus on Next, whose description names the library and its path.
says "$before" "打开源文件：.+，$library"
before=$(lines)
xdotool key Return
says "$before" 'apple0'
before=$(lines)
xdotool key Down
says "$before" 'n\. 苹果'
before=$(lines)
xdotool key Down
says "$before" "空\\.'"
echo "Orca reads page 3's library, page 4's rows and a blank row"
