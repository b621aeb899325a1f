# Sourced by the scripts that run the Windows build in a real window: Wine on an X display.
#
# A Wine prefix of the caller's own (Wine set up by scripts/wine.sh) with a
# font for Chinese, on x-display.sh's X server and window manager.
# Needs: work (a scratch folder, removed by the caller).
source "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"

source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
export WINEPREFIX="$work/wineprefix"

stop_display() {
    "$wineserver" -k 2>/dev/null || true
    stop_x_display
}

start_display() {
    start_x_display
    "$wine" wineboot --init >/dev/null 2>&1
    # A fresh prefix has no font for Chinese and maps the dialog font to a
    # missing Tahoma; a Windows machine has 宋体 (SimSun) and its UI fonts.
    # The host's WenQuanYi Micro Hei stands in for them (Zen Hei's bitmap
    # strikes come out garbled in small sizes under Wine).
    local face
    for face in 'MS Shell Dlg' 'MS Shell Dlg 2' Tahoma SimSun 宋体 'Microsoft YaHei' 'Segoe UI'; do
        "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /f \
            /v "$face" /d 'WenQuanYi Micro Hei' >/dev/null 2>&1
    done
    "$wineserver" -w
}

# Starts a Windows program in the background and waits until a window whose
# name matches $1 is on screen. Sets program_pid, and window_ms to the
# milliseconds from the start to the window on screen.
start_and_wait_for_window() {
    local pattern=$1
    shift
    local started window=""
    started=$(date +%s%N)
    "$wine" "$@" >/dev/null 2>&1 &
    program_pid=$!
    for _ in $(seq 3000); do
        window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.01
    done
    [ -n "$window" ] || { echo "no window named '$pattern' appeared" >&2; return 1; }
    window_ms=$(( ($(date +%s%N) - started) / 1000000 ))
}
