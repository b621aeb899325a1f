# Sourced by the scripts that run the Windows build in a real window: x-display.sh's display and waits, with Wine on it.
#
# start_display sets up a Wine prefix of the caller's own with a font for
# Chinese on a new X display; stop_display ends Wine and the display. Start a
# program with start_and_wait_for_window PATTERN "$wine" PROGRAM.EXE.
# Needs: work (a scratch folder, removed by the caller).
source "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
export WINEPREFIX="$work/wineprefix"
# xdotool's typing of characters outside the keyboard map loses some under
# Wine: names go into dialogs through the clipboard.
export X_PASTE=1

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
