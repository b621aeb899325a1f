# Sourced by the scripts that show real windows: an X server (Xvfb) with
# openbox as window manager. Needs: work (a scratch folder, removed by the
# caller). start_x_display [WIDTHxHEIGHT] sets DISPLAY; programs started on
# it join x_display_pids; stop_x_display ends them, then the window manager
# and the server.

x_display_pids=()

stop_x_display() {
    local i
    for ((i = ${#x_display_pids[@]} - 1; i >= 0; i--)); do
        kill "${x_display_pids[i]}" 2>/dev/null || true
    done
}

start_x_display() {
    local display=":$((100 + RANDOM % 400))"
    Xvfb "$display" -screen 0 "${1:-1280x800}x24" -nolisten tcp >/dev/null 2>&1 &
    x_display_pids+=($!)
    export DISPLAY=$display
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    # Openbox shows a maximize button even to windows that ask for none; this
    # title layout leaves it out, as other desktops do for this window.
    cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><titleLayout>NLIC</titleLayout></theme>
</openbox_config>
XML
    openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
    x_display_pids+=($!)
    sleep 1
}
