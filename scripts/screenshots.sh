#!/usr/bin/env bash
# Runs the real wizard under Xvfb, walks it by keyboard alone from page 1 to a
# written import file, and saves a PNG of each page and of the final message.
# Usage: scripts/screenshots.sh [--scale PERCENT] [OUTPUT_FOLDER]
# (default: docs/screenshots; with --scale 150, docs/screenshots/scale-150,
# the window drawn at 150 % through QT_SCALE_FACTOR)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
default_out=docs/screenshots
if [ "${1:-}" = --scale ]; then
    export QT_SCALE_FACTOR=$(awk "BEGIN { print $2 / 100 }")
    default_out=docs/screenshots/scale-$2
    shift 2
fi
out=$(realpath -m "${1:-$default_out}")

bash scripts/install-dependencies.sh core wizard screenshots
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target ciku make-sample-library

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

display=":$((100 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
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
pids+=($!)
sleep 1

build/scripts/make-sample-library "$work/sample.gds" 1000
mkdir -p "$out"

started=$(date +%s%N)
(cd "$work" && exec "$root/build/wizard/ciku") >/dev/null 2>&1 &
ciku=$!
pids+=("$ciku")
window=""
for _ in $(seq 500); do
    window=$(xdotool search --onlyvisible --name 'Corvantis.*V1\.1' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.01
done
echo "start-up: window on screen $(( ($(date +%s%N) - started) / 1000000 )) ms after the process started"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

shoot() {
    sleep 0.7
    import -window "$(xdotool getactivewindow)" -frame "$out/$1.png"
    echo "saved $out/$1.png"
}

# Types a file name into the dialog titled $1 and confirms it with Enter
# (a second Enter when the first one only picked a completion).
answer_dialog() {
    local title=$1 name=$2
    xdotool search --sync --onlyvisible --name "$title" >/dev/null
    sleep 0.5
    xdotool type --delay 30 "$name"
    for _ in 1 2 3; do
        xdotool key Return
        sleep 0.7
        xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
    done
    echo "the dialog '$title' did not close" >&2
    return 1
}

shoot page1
xdotool key alt+n
shoot page2
xdotool key alt+n
answer_dialog '打开源文件' "$work/sample.gds"
shoot page3
xdotool key alt+n
shoot page4
xdotool key alt+n
shoot page5
xdotool key alt+b
answer_dialog 'Save As' "$work/sample"  # Qt's title for a save dialog without one
shoot message
xdotool key Return
sleep 0.5
[ -s "$work/sample.emc" ] && echo "import file written: $(stat -c %s "$work/sample.emc") bytes"
xdotool key alt+c
wait "$ciku" && echo "the wizard closed with status 0"
