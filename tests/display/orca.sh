# Sourced by the tests that let Orca, the screen reader, read a program (run inside tests/wizard/with-at-spi.sh).
#
# start_orca FOLDER         starts Orca, its settings (HOME and the XDG folders,
#                           exported) and its debug log in FOLDER; returns once
#                           it speaks. Exits 77 (skipped) when Orca is not
#                           installed or another Orca of this user runs.
# orca_lines                how many lines Orca's log holds now
# orca_says FROM PATTERN    waits up to 60 s for Orca to say, after line FROM
#                           of its log, words matching PATTERN (an extended
#                           regular expression); prints them, or fails
#                           printing all it said.
# stop_orca                 ends Orca and everything it started, and waits for them.

orca_pid=""
orca_log=""

# Orca refuses to start while another Orca of the same user runs, so each
# run ends its own and waits for it: a run right after (CI runs these tests
# more than once) would otherwise meet the last one's Orca still shutting down.
other_orcas() { pgrep -u "$(id -u)" -x orca; }
orca_descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        orca_descendants "$child"
        echo "$child"
    done
}

start_orca() {
    local folder=$1 attempt
    command -v orca >/dev/null || { echo "orca is not installed (scripts/install-dependencies.sh screen-reader)"; exit 77; }
    for attempt in $(seq 300); do
        other_orcas >/dev/null || break
        sleep 0.1
    done
    if other_orcas >/dev/null; then
        echo "another Orca of this user is running (the user's own screen reader?); not replacing it"
        exit 77
    fi
    export HOME=$folder/home XDG_CONFIG_HOME=$folder/home/.config XDG_DATA_HOME=$folder/home/.local/share
    mkdir -p "$HOME"
    orca_log=$folder/orca.log
    # Orca writes its log through a buffer except to a terminal: script gives it one.
    script -q -f -c "orca --debug-file=/dev/tty" "$orca_log" >/dev/null 2>&1 </dev/null &
    orca_pid=$!
    orca_says 0 'Screen reader on' >/dev/null
}

orca_lines() { wc -l <"$orca_log"; }

orca_says() {
    local from=$1 pattern=$2 deadline=$((SECONDS + 60)) line
    while ((SECONDS < deadline)); do
        line=$(tail -n +"$((from + 1))" "$orca_log" 2>/dev/null | tr -d '\r' | grep -a -m1 -E "SPEECH OUTPUT: '.*($pattern)" || true)
        if [ -n "$line" ]; then
            echo "Orca: ${line#*SPEECH OUTPUT: }"
            return 0
        fi
        sleep 0.1
    done
    echo "FAILED: Orca did not say /$pattern/ within 60 s; it said:" >&2
    tail -n +"$((from + 1))" "$orca_log" | tr -d '\r' | grep -a 'SPEECH OUTPUT' >&2 || true
    return 1
}

stop_orca() {
    [ -n "$orca_pid" ] || return 0
    local pids attempt
    pids=$(orca_descendants "$orca_pid"; echo "$orca_pid")
    kill $pids 2>/dev/null || true
    for attempt in $(seq 100); do
        kill -0 $pids 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 $pids 2>/dev/null || kill -KILL $pids 2>/dev/null || true
    orca_pid=""
}
