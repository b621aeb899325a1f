#!/usr/bin/env bash
# Times gds2emc against cp, and the Anki file beside the .emc file, on generated libraries; and its peak memory.
#
# Whole commands side by side, in one hyperfine run per round, for generated
# libraries of each size given (default: 1, 20,000 and 1,000,000 records):
#   gds2emc            against  cp, then sync of the copy  (both durable)
#   gds2emc --no-sync  against  cp                         (neither waits for the disk)
#   gds2emc --to=anki  against  gds2emc                    (the Anki file beside the .emc file)
# Reports the ratios of the medians (per round, and their median), the same
# ratios of processor time (user + system, which the machine's other load
# disturbs far less than the time on the clock), gds2emc's peak resident
# memory, and the lines of conversion/. The files go to a folder inside
# build/, on the disk of the checkout (a memory file system would make every
# sync free); WORK_DIR chooses another.
#   bash bench/benchmark-conversion.sh [RECORDS...]      ROUNDS=5 RUNS=10 by default
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/benchmark-lib.sh
benchmark_start "1 20000 1000000" 5 10 "$@"

for records in "${sizes[@]}"; do
    make_library "$records"
    # Each run writes a new file (the previous output is removed and everything
    # synced before, outside the timing). hyperfine times one command after
    # the other, so the machine's load can drift between them; short rounds,
    # each timing all four, keep the pairs close, and the ratios are taken per round.
    for round in $(seq "$rounds"); do
        (cd "$work" && hyperfine --style none --warmup 2 --runs "$runs" \
            --prepare 'rm -f out.emc out.txt copy.gds; sync' --export-csv "round-$round.csv" \
            -n "gds2emc" "$gds2emc -o out.emc library.gds" \
            -n "cp + sync" "cp library.gds copy.gds && sync copy.gds" \
            -n "gds2emc --no-sync" "$gds2emc --no-sync -o out.emc library.gds" \
            -n "cp" "cp library.gds copy.gds" \
            -n "gds2emc --to=anki" "$gds2emc --to=anki -o out.txt library.gds" >/dev/null)
    done

    report_rounds 28 '
        for (r = 1; r <= round; ++r)
            printf "  round %d medians (ms): gds2emc %.1f, cp + sync %.1f, gds2emc --no-sync %.1f, cp %.1f\n", r,
                median[r, "gds2emc"], median[r, "cp + sync"], median[r, "gds2emc --no-sync"], median[r, "cp"]
        print "  time ratios per round:"
        report(median, "gds2emc", "cp + sync", "gds2emc / (cp + sync):")
        report(median, "gds2emc --no-sync", "cp", "gds2emc --no-sync / cp:")
        print "  processor time (user + system) ratios per round:"
        report(cpu, "gds2emc", "cp + sync", "gds2emc / (cp + sync):")
        report(cpu, "gds2emc --no-sync", "cp", "gds2emc --no-sync / cp:")
        for (r = 1; r <= round; ++r)
            printf "  round %d medians (ms): gds2emc --to=anki %.1f\n", r, median[r, "gds2emc --to=anki"]
        report(median, "gds2emc --to=anki", "gds2emc", "Anki file / .emc file:")
    '

    for options in "" "--no-sync" "--to=anki"; do
        rm -f "$work/out.emc"
        peak_kb=$(/usr/bin/time -f %M "$gds2emc" $options -o "$work/out.emc" "$work/library.gds" 2>&1 >/dev/null | tail -1)
        echo "  gds2emc${options:+ $options} peak resident memory: ${peak_kb} KB"
    done
done

echo
echo "lines of conversion/: $(find conversion -type f -exec cat {} + | wc -l)"
