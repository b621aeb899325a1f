#!/usr/bin/env bash
# Converts a generated library of RECORDS entries (default 1,000,000: 128 MB)
# side by side with copying the same file, in one hyperfine run:
#   gds2emc            against  cp, then sync of the copy  (both durable)
#   gds2emc --no-sync  against  cp                         (neither waits for the disk)
#   gds2emc --to=anki  against  gds2emc                    (the Anki file beside the .emc file)
# and reports the time ratios and gds2emc's peak resident memory. The files
# go to a folder inside build/, on the disk of the checkout (a memory file
# system would make every sync free); WORK_DIR chooses another.
set -euo pipefail
cd "$(dirname "$0")/.."
records="${1:-1000000}"
rounds="${ROUNDS:-5}"
runs="${RUNS:-10}"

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
# Each run writes a new file (the previous output is removed and everything
# synced before, outside the timing). hyperfine times one command after the
# other, so the machine's load can drift between them; short rounds, each
# timing all four, keep the pairs close, and the ratios are taken per round.
for round in $(seq "$rounds"); do
    (cd "$work" && hyperfine --style none --warmup 2 --runs "$runs" \
        --prepare 'rm -f out.emc out.txt copy.gds; sync' --export-csv "round-$round.csv" \
        -n "gds2emc" "$gds2emc -o out.emc library.gds" \
        -n "cp + sync" "cp library.gds copy.gds && sync copy.gds" \
        -n "gds2emc --no-sync" "$gds2emc --no-sync -o out.emc library.gds" \
        -n "cp" "cp library.gds copy.gds" \
        -n "gds2emc --to=anki" "$gds2emc --to=anki -o out.txt library.gds")
done

# round-N.csv: command,mean,stddev,median,user,system,min,max (seconds)
awk -F, '
FNR == 1 { ++round; next }
{ median[round, $1] = $4 * 1000 }
function middle(values, count,    i, j, swap) {
    for (i = 1; i <= count; ++i)
        for (j = i + 1; j <= count; ++j)
            if (values[j] < values[i]) { swap = values[i]; values[i] = values[j]; values[j] = swap }
    return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
}
function report(a, b, label,    r, ratios) {
    printf "%-24s", label
    for (r = 1; r <= round; ++r) {
        ratios[r] = median[r, a] / median[r, b]
        printf " %.2f", ratios[r]
    }
    printf "   median %.2f\n", middle(ratios, round)
}
END {
    for (r = 1; r <= round; ++r)
        printf "round %d medians (ms): gds2emc %.1f, cp + sync %.1f, gds2emc --no-sync %.1f, cp %.1f\n", r,
            median[r, "gds2emc"], median[r, "cp + sync"], median[r, "gds2emc --no-sync"], median[r, "cp"]
    print "time ratios per round:"
    report("gds2emc", "cp + sync", "gds2emc / (cp + sync):")
    report("gds2emc --no-sync", "cp", "gds2emc --no-sync / cp:")
    print "(at most 1.00: at least as fast as the copy)"
    for (r = 1; r <= round; ++r)
        printf "round %d medians (ms): gds2emc --to=anki %.1f\n", r, median[r, "gds2emc --to=anki"]
    report("gds2emc --to=anki", "gds2emc", "Anki file / .emc file:")
}' "$work"/round-*.csv

for options in "" "--no-sync" "--to=anki"; do
    rm -f "$work/out.emc"
    peak_kb=$(/usr/bin/time -f %M "$gds2emc" $options -o "$work/out.emc" "$work/library.gds" 2>&1 >/dev/null | tail -1)
    echo "gds2emc${options:+ $options} peak resident memory: ${peak_kb} KB"
done
