#!/usr/bin/env bash
# Converts a generated library of RECORDS entries (default 1,000,000: 128 MB)
# side by side with copying the same file, in one hyperfine run:
#   gds2emc            against  cp, then sync of the copy  (both durable)
#   gds2emc --no-sync  against  cp                         (neither waits for the disk)
# and reports both time ratios and gds2emc's peak resident memory. The files
# go to a folder inside build/, on the disk of the checkout (a memory file
# system would make every sync free); WORK_DIR chooses another.
set -euo pipefail
cd "$(dirname "$0")/.."
records="${1:-1000000}"
runs="${RUNS:-30}"

bash scripts/install-dependencies.sh core bench
cmake --preset default >/dev/null
cmake --build --preset default --target gds2emc make-sample-library >/dev/null

mkdir -p "${WORK_DIR:-build}"
work="$(mktemp -d "${WORK_DIR:-build}/benchmark.XXXXXX")"
work="$(cd "$work" && pwd)"
trap 'rm -rf "$work"' EXIT
build/scripts/make-sample-library "$work/library.gds" "$records"
echo "library: $records records, $(stat -c %s "$work/library.gds") bytes, in $work"

gds2emc="$PWD/build/cli/gds2emc"
# Each run writes a new file (the previous output is removed before, outside
# the timing), and hyperfine runs the commands one after the other, so all
# see the same cache and load.
(cd "$work" && hyperfine --style basic --warmup 3 --runs "$runs" \
    --prepare 'rm -f out.emc copy.gds; sync' --export-csv times.csv \
    -n "gds2emc" "$gds2emc -o out.emc library.gds" \
    -n "cp + sync" "cp library.gds copy.gds && sync copy.gds" \
    -n "gds2emc --no-sync" "$gds2emc --no-sync -o out.emc library.gds" \
    -n "cp" "cp library.gds copy.gds")

# times.csv: command,mean,stddev,median,user,system,min,max (seconds)
awk -F, 'NR > 1 { mean[$1] = $2; median[$1] = $4 }
END {
    printf "gds2emc / (cp + sync):      mean %.2f, median %.2f\n", mean["gds2emc"] / mean["cp + sync"], median["gds2emc"] / median["cp + sync"]
    printf "gds2emc --no-sync / cp:     mean %.2f, median %.2f\n", mean["gds2emc --no-sync"] / mean["cp"], median["gds2emc --no-sync"] / median["cp"]
    print "(at most 1.00: at least as fast as the copy)"
}' "$work/times.csv"

for options in "" "--no-sync"; do
    rm -f "$work/out.emc"
    peak_kb=$(/usr/bin/time -f %M "$gds2emc" $options -o "$work/out.emc" "$work/library.gds" 2>&1 >/dev/null | tail -1)
    echo "gds2emc $options peak resident memory: ${peak_kb} KB"
done
