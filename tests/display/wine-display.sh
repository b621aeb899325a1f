# Sourced by the scripts that run the Windows build in a real window: Wine on an X display.
#
# A Wine prefix of the caller's own (Wine set up by tests/wine/wine.sh) with a
# font for Chinese, on x-display.sh's X server and window manager, with its
# waits. A Windows program starts as any other, through Wine:
#     start_and_wait_for_window PATTERN "$wine" PROGRAM.exe [ARGUMENT...]
# Needs: work (a scratch folder, removed by the caller).
source "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"

source "$(dirname "${BASH_SOURCE[0]}")/../wine/wine.sh"
export WINEPREFIX="$work/wineprefix"

stop_display() {
    "$wineserver" -k 2>/dev/null || true
    stop_x_display
}

start_display() {
    start_x_display
    wine_step "Wine could not set up its prefix" "$wine" wineboot --init
    # A fresh prefix has no font for Chinese and maps the dialog font to a
    # missing Tahoma; a Windows machine has 宋体 (SimSun) and its UI fonts.
    # The host's WenQuanYi Micro Hei stands in for them (Zen Hei's bitmap
    # strikes come out garbled in small sizes under Wine).
    local face
    for face in 'MS Shell Dlg' 'MS Shell Dlg 2' Tahoma SimSun 宋体 'Microsoft YaHei' 'Segoe UI'; do
        wine_step "Wine could not take a font for $face" "$wine" reg add \
            'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /f /v "$face" /d 'WenQuanYi Micro Hei'
    done
    wine_step "Wine's programs did not end" "$wineserver" -w
}

# Runs a step of the set-up quietly; when it fails, says which, with its status and output.
wine_step() {
    local what=$1 status=0
    shift
    "$@" >"$work/wine-step.log" 2>&1 || status=$?
    if [ "$status" != 0 ]; then
        echo "$what: $* ended with status $status; its output ends:" >&2
        tail -n 20 "$work/wine-step.log" >&2
        return 1
    fi
}
