#!/usr/bin/env bash
# Converts a generated library of RECORDS entries (default 1,000,000: 128 MB)
# with gds2emc and copies it with cp, side by side in one run, and reports the
# time ratio and gds2emc's peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
records="${1:-1000000}"
runs="${RUNS:-30}"

bash scripts/install-dependencies.sh core
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target gds2emc make-sample-library conversion_bench >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/scripts/make-sample-library "$work/library.gds" "$records"
echo "library: $records records, $(stat -c %s "$work/library.gds") bytes"

# Both commands write a new file each run (the previous output is removed
# before, outside the timing), and they alternate, so both see the same cache
# and machine load.
best_convert=999999; best_copy=999999; sum_convert=0; sum_copy=0
for _ in $(seq "$runs"); do
    rm -f "$work/out.emc" "$work/copy.gds"
    start=$(date +%s%N); build/cli/gds2emc -o "$work/out.emc" "$work/library.gds" >/dev/null
    t=$(( ($(date +%s%N) - start) / 1000 )); sum_convert=$((sum_convert + t))
    [ "$t" -lt "$best_convert" ] && best_convert=$t
    start=$(date +%s%N); cp "$work/library.gds" "$work/copy.gds"
    t=$(( ($(date +%s%N) - start) / 1000 )); sum_copy=$((sum_copy + t))
    [ "$t" -lt "$best_copy" ] && best_copy=$t
done
echo "$runs runs each: gds2emc best ${best_convert} us, mean $((sum_convert / runs)) us;" \
    "cp best ${best_copy} us, mean $((sum_copy / runs)) us"
awk -v a="$best_convert" -v b="$best_copy" -v c="$sum_convert" -v d="$sum_copy" 'BEGIN {
    printf "gds2emc time / cp time: best %.2f, mean %.2f (at most 1.00: at least as fast as cp)\n", a / b, c / d }'

peak_kb=$(/usr/bin/time -f %M build/cli/gds2emc -o "$work/out.emc" "$work/library.gds" 2>&1 >/dev/null | tail -1)
echo "gds2emc peak resident memory: ${peak_kb} KB"

if [ "${CIKU_BENCH_DETAIL:-0}" = 1 ]; then
    build/bench/conversion_bench --benchmark_min_time=1
fi
