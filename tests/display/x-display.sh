# Sourced by every script that shows a real window: an X display, its window manager, and waits for windows.
#
# start_x_display [WIDTHxHEIGHT]  starts Xvfb on a free display and openbox on
#                                 it, returns once both are ready; sets DISPLAY.
# x_display_pids                  programs started on the display join it;
# stop_x_display                  ends them, then the window manager and Xvfb.
#
# Waiting: every wait polls for a state, never for a fixed time, and gives up
# after X_WAIT_SECONDS (default 60; a loaded machine is slow, a stuck one is
# not) with a message that names what it waited for.
#
# start_and_wait_for_window PATTERN COMMAND...   starts COMMAND in the background
#     and waits for a window named PATTERN on screen; sets program_pid, window,
#     and window_ms (from the start to the window on screen).
# wait_for_window PATTERN         prints the id of a window named PATTERN once on screen
# wait_for_no_window PATTERN      returns once no window named PATTERN is on screen
# wait_for_gone WINDOW            returns once WINDOW is closed or hidden
# wait_for_other_active WINDOW    prints the id of the window that took the focus
#     from WINDOW (a dialog it opened)
# wait_for_file PATH              returns once PATH exists and is not empty
# wait_for_active WINDOW          returns once WINDOW has the keyboard focus
# wait_for_still WINDOW           returns once WINDOW's picture has stopped changing
# press_and_wait WINDOW KEY...    presses the keys, then waits for WINDOW's
#     picture to change and settle (a key the window ignored fails here, at
#     the key, rather than steps later).
# window_picture WINDOW           a checksum of WINDOW's picture
# enter_file_name TITLE NAME      puts NAME into the name box of the file dialog
#     titled TITLE and confirms it; returns once the dialog has closed.
# enter_file_name_in WINDOW NAME  the same in the dialog WINDOW

x_display_pids=()
x_display_dir=""

stop_x_display() {
    local i
    for ((i = ${#x_display_pids[@]} - 1; i >= 0; i--)); do
        kill "${x_display_pids[i]}" 2>/dev/null || true
    done
    x_display_pids=()
    [ -z "$x_display_dir" ] || rm -rf "$x_display_dir"
    x_display_dir=""
}

# Runs COMMAND... until it succeeds; after X_WAIT_SECONDS says what it waited for and fails.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + ${X_WAIT_SECONDS:-60}))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            echo "gave up after ${X_WAIT_SECONDS:-60} s waiting for $what" >&2
            return 1
        fi
        sleep 0.05
    done
}

start_x_display() {
    local attempt
    # A display that does not come up (a server or window manager that died at
    # start on a loaded machine) is started again rather than waited for.
    for attempt in 1 2 3; do
        try_start_x_display "$@" && return 0
        stop_x_display
        ((attempt == 3)) || echo "starting the X display again (attempt $((attempt + 1)) of 3)" >&2
    done
    return 1
}

try_start_x_display() {
    x_display_dir=$(mktemp -d)
    # -displayfd: Xvfb takes a free display number and writes it once it accepts clients.
    Xvfb -displayfd 1 -screen 0 "${1:-1280x800}x24" -nolisten tcp >"$x_display_dir/number" 2>"$x_display_dir/xvfb.log" &
    local server=$!
    x_display_pids+=("$server")
    wait_while_alive "Xvfb to start" "$server" "$x_display_dir/xvfb.log" grep -q . "$x_display_dir/number" || return 1
    export DISPLAY=":$(head -1 "$x_display_dir/number")"
    # Openbox shows a maximize button even to windows that ask for none; this
    # title layout leaves it out, as other desktops do for this window.
    cat >"$x_display_dir/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><titleLayout>NLIC</titleLayout></theme>
</openbox_config>
XML
    openbox --config-file "$x_display_dir/rc.xml" >"$x_display_dir/openbox.log" 2>&1 &
    local manager=$!
    x_display_pids+=("$manager")
    # A window manager announces itself on the root window once it manages windows.
    wait_while_alive "openbox to manage windows on $DISPLAY" "$manager" "$x_display_dir/openbox.log" \
        x_window_manager_ready
}

# wait_until, giving up at once when PROGRAM (a pid) has ended, with its LOG.
wait_while_alive() {
    local what=$1 program=$2 log=$3
    shift 3
    local deadline=$((SECONDS + ${X_WAIT_SECONDS:-60}))
    until "$@" >/dev/null 2>&1; do
        if ! kill -0 "$program" 2>/dev/null || ((SECONDS >= deadline)); then
            if kill -0 "$program" 2>/dev/null; then
                echo "gave up after ${X_WAIT_SECONDS:-60} s waiting for $what" >&2
            else
                echo "gave up waiting for $what: it ended" >&2
            fi
            sed 's/^/    /' "$log" >&2
            return 1
        fi
        sleep 0.05
    done
}

x_window_manager_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

x_find_window() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep .
}

wait_for_window() {
    wait_until "a window named '$1'" x_find_window "$1" || return 1
    x_find_window "$1"
}

x_no_window() {
    ! x_find_window "$1" >/dev/null
}

wait_for_no_window() {
    wait_until "no window named '$1' to be left on screen" x_no_window "$1"
}

# Closed, or hidden: either way no longer viewable.
x_is_gone() {
    ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}

wait_for_gone() {
    wait_until "window $1 to close" x_is_gone "$1"
}

x_other_active() {
    local active
    active=$(xdotool getactivewindow 2>/dev/null) && [ "$active" != "$1" ] && ! x_is_gone "$active"
}

wait_for_other_active() {
    wait_until "a window other than $1 to take the focus" x_other_active "$1" || return 1
    xdotool getactivewindow
}

wait_for_file() {
    wait_until "the file $1" test -s "$1"
}

x_is_active() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

wait_for_active() {
    wait_until "window $1 to have the focus" x_is_active "$1"
}

# xwd, not import: import asks for a click on a window when the one named is
# gone, and a dialog may close while its picture is taken.
window_picture() {
    xwd -silent -id "$1" 2>/dev/null | md5sum | cut -d' ' -f1
}

# Two pictures a fifth of a second apart that are the same.
x_is_still() {
    local before
    before=$(window_picture "$1")
    sleep 0.2
    [ "$(window_picture "$1")" = "$before" ]
}

wait_for_still() {
    wait_until "window $1 to stop changing" x_is_still "$1"
}

x_has_changed() {
    [ "$(window_picture "$1")" != "$2" ]
}

press_and_wait() {
    local window=$1 before
    shift
    before=$(window_picture "$window")
    xdotool key "$@"
    wait_until "window $window to change after $*" x_has_changed "$window" "$before" || return 1
    wait_for_still "$window"
}

start_and_wait_for_window() {
    local pattern=$1 started
    shift
    started=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    program_pid=$!
    x_display_pids+=("$program_pid")
    window=""
    local deadline=$((SECONDS + ${X_WAIT_SECONDS:-60}))
    until window=$(x_find_window "$pattern"); do
        if ((SECONDS >= deadline)) || ! kill -0 "$program_pid" 2>/dev/null; then
            echo "no window named '$pattern' appeared" >&2
            return 1
        fi
        sleep 0.01
    done
    window_ms=$((($(date +%s%N) - started) / 1000000))
}

# The name goes in by xdotool's typing, or with X_PASTE=1 through the
# clipboard (under Wine typing loses characters outside the keyboard map).
# Each Enter changes the dialog's picture: it closes the dialog, or, while the
# completion list is open, only takes the completion and closes the list.
enter_file_name() {
    local dialog
    dialog=$(wait_for_window "$1") || return 1
    enter_file_name_in "$dialog" "$2"
}

enter_file_name_in() {
    local dialog=$1 name=$2 before
    wait_for_active "$dialog" || return 1
    # Not Ctrl+A, which Windows' name box (Wine's edit control) takes as no select-all.
    xdotool key End shift+Home
    wait_for_still "$dialog" || return 1
    before=$(window_picture "$dialog")
    if [ "${X_PASTE:-0}" = 1 ]; then
        printf '%s' "$name" | xclip -selection clipboard >/dev/null 2>&1
        xdotool key ctrl+v
    else
        xdotool type --delay 30 "$name"
    fi
    wait_until "the name to show in window $dialog" x_has_changed "$dialog" "$before" || return 1
    wait_for_still "$dialog" || return 1
    local attempt
    for attempt in 1 2 3; do
        press_and_wait "$dialog" Return || return 1
        x_is_gone "$dialog" && return 0
    done
    echo "the dialog $dialog did not close on Enter" >&2
    return 1
}
