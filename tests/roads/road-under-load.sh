#!/usr/bin/env bash
# Runs the keyboard road in a real window again and again while stress-ng keeps every core busy.
#
# The road is tests/roads/keyboard-road.sh (the Linux wizard under Xvfb, at three
# sizes); with --windows tests/roads/keyboard-road-windows.sh (ciku.exe under Wine)
# instead, with --both one after the other. Each run's pictures go to a
# scratch folder; a failed run's output is shown. ONE_SIZE=1 walks the Linux
# road at the normal size only.
# Usage: tests/roads/road-under-load.sh [--windows|--both] [RUNS]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/../.."

roads=(keyboard-road)
case "${1:-}" in
    --windows) roads=(keyboard-road-windows); shift ;;
    --both) roads=(keyboard-road keyboard-road-windows); shift ;;
esac
runs=${1:-10}

bash scripts/install-dependencies.sh core wizard screenshots stress
# Built before the load starts; each run then finds its build up to date.
cmake --preset default >/dev/null
cmake --build --preset default --target ciku gds2emc make-sample-library
if [[ " ${roads[*]} " == *" keyboard-road-windows "* ]]; then
    bash scripts/build-qt-windows.sh
    bash scripts/build-windows-libraries.sh
    cmake --preset windows >/dev/null
    cmake --build --preset windows --target ciku package
fi

work=$(mktemp -d)
stress-ng --cpu "$(nproc)" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true; rm -rf "$work"' EXIT
echo "stress-ng keeps $(nproc) cores busy"

failed=0
for road in "${roads[@]}"; do
    passed=0
    for run in $(seq "$runs"); do
        started=$SECONDS
        if bash "tests/roads/$road.sh" "$work/$road" >"$work/log" 2>&1; then
            passed=$((passed + 1))
            echo "$road, run $run: passed in $((SECONDS - started)) s"
        else
            echo "$road, run $run: FAILED after $((SECONDS - started)) s; its output ends:"
            tail -n 15 "$work/log" | sed 's/^/    /'
        fi
    done
    echo "$road: $passed of $runs runs passed under load"
    [ "$passed" = "$runs" ] || failed=1
done
exit "$failed"
