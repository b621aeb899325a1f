#!/usr/bin/env bash
# The wizard's preview and start-up figures under Wine beside the Linux build.
#
# The wizard's figures under Wine beside the Linux build, on one X server
# (Xvfb, openbox): the preview of a generated library of RECORDS records
# (default 1,000,000) in each build's preview benchmark, timed from the click on
# page 3's Next to the painted list, with the peak memory the benchmark reads
# from its system and the peak resident memory of the whole process (for the
# Windows build, Wine's process with everything it loaded); then the start-up
# of ciku.exe under Wine to its window on screen (RUNS times, default 5).
# Usage: bench/benchmark-wizard-windows.sh [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
records=${1:-1000000}
runs=${RUNS:-5}

bash scripts/install-dependencies.sh core wizard windows screenshots
cmake --preset default >/dev/null
cmake --build --preset default --target wizard_bench
bash scripts/build-windows-libraries.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target wizard_bench ciku

work=$(mktemp -d)
source tests/display/wine-display.sh
trap 'stop_display; rm -rf "$work"' EXIT
start_display

echo "== Linux build (xcb), $records records"
/usr/bin/time -f "whole process: peak resident memory %M KiB" \
    build/bench/wizard/wizard_bench --records="$records" --previews=2 2>&1 | grep -v "^type-ahead"
echo
echo "== Windows build under Wine (windows platform), $records records"
/usr/bin/time -f "whole process (Wine included): peak resident memory %M KiB" \
    "$wine" build-windows/bin/wizard_bench.exe --records="$records" --previews=2 2>&1 | tr -d '\r' | grep -v "^type-ahead"
"$wineserver" -w
echo
echo "== Start-up of ciku.exe under Wine, prefix already set up ($runs runs)"
cd "$work"
for run in $(seq "$runs"); do
    start_and_wait_for_window 'Corvantis.*V1\.1' "$wine" "$root/build-windows/bin/ciku.exe"
    echo "run $run: window on screen ${window_ms} ms after the process started"
    kill "$program_pid" 2>/dev/null || true
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
done
