#!/usr/bin/env bash
# Runs COMMAND... where a screen reader would meet the program: a real X
# display, a D-Bus session with the AT-SPI bus running, and Qt's bridge to
# that bus switched on.
# Usage: tests/wizard/with-at-spi.sh COMMAND...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/display/x-display.sh"
trap stop_x_display EXIT
start_x_display 1024x768
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Qt's bridge waits for the AT-SPI bus to appear rather than starting it;
# a screen reader would have started it, asking for its address.
dbus-run-session -- bash -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null && exec "$@"' with-at-spi "$@"
