#!/usr/bin/env bash
# Times the Anki package against a minimal program that makes one, against
# cp and against doing it by hand, and the peak memory of each.
#
# For generated libraries of each size given (default: 20,000 and
# 1,000,000 records), in hyperfine rounds of whole commands side by side:
#   gds2emc --no-sync --to=apkg   against  anki-package-reference
#                                          (bench/anki_package_reference.c): the
#                                          least a program does to make a package,
#                                          the floor the package is held against
# and up to 100,000 records, in the same rounds:
#   gds2emc --no-sync --to=apkg   against  cp of the library
#   gds2emc --no-sync --to=apkg   against  the same package by hand: the sqlite3
#                                          shell imports the same notes and cards
#                                          into Anki's tables (made with their
#                                          indexes first) in one transaction, then
#                                          zip -6 packs it with the media map
# The rows the hand route imports are taken from gds2emc's own package
# beforehand, outside the timing, so that both routes store the same data.
# Reports the ratios of the medians per round and their median, the same for
# processor time (user + system), and the peak resident memory of gds2emc
# and of the reference; above 100,000 records also the time of one run (the
# hand route would take many times longer there). The library is read once
# before, so it is in the page cache, and so is the machine's load. Files go
# to a folder inside build/ (WORK_DIR chooses another), the scratch
# databases of both programs among the system's temporary files.
#   bash bench/benchmark-anki-package.sh [RECORDS...]      ROUNDS=3 RUNS=5 by default
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/benchmark-lib.sh
benchmark_start "20000 1000000" 3 5 "$@"
cmake --build --preset default --target anki-package-reference >/dev/null
reference="$PWD/build/bench/anki-package-reference"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# The peak resident memory of one run of gds2emc and of the reference.
report_peak_memory() {
    rm -f "$work/out.apkg" "$work/reference.apkg"
    peak_kb=$(/usr/bin/time -f %M "$gds2emc" --no-sync --to=apkg -o "$work/out.apkg" "$work/library.gds" 2>&1 >/dev/null | tail -1)
    echo "  gds2emc --no-sync --to=apkg peak resident memory: ${peak_kb} KB"
    peak_kb=$(/usr/bin/time -f %M "$reference" "$work/library.gds" "$work/reference.apkg" 2>&1 >/dev/null | tail -1)
    echo "  reference peak resident memory: ${peak_kb} KB"
    echo "  packages: gds2emc $(stat -c %s "$work/out.apkg") bytes, reference $(stat -c %s "$work/reference.apkg") bytes"
    rm -f "$work/out.apkg" "$work/reference.apkg"
}

report_against_reference() {
    report_rounds 34 '
        for (r = 1; r <= round; ++r)
            printf "  round %d medians (ms): gds2emc --no-sync --to=apkg %.1f, reference %.1f\n", r,
                median[r, "gds2emc --no-sync --to=apkg"], median[r, "reference"]
        print "  time ratios per round:"
        report(median, "gds2emc --no-sync --to=apkg", "reference", "apkg / reference:")
        print "  processor time (user + system) ratios per round:"
        report(cpu, "gds2emc --no-sync --to=apkg", "reference", "apkg / reference:")
    '
    report_peak_memory
}

for records in "${sizes[@]}"; do
    make_library "$records"
    cat "$work/library.gds" >/dev/null
    if [ "$records" -gt 100000 ]; then
        rm -f "$work/out.apkg"
        /usr/bin/time -f "  gds2emc --no-sync --to=apkg: %e s (user %U s, system %S s), peak resident memory %M KB" \
            "$gds2emc" --no-sync --to=apkg -o "$work/out.apkg" "$work/library.gds" >/dev/null
        echo "  package: $(stat -c %s "$work/out.apkg") bytes"
        rm -f "$work/out.apkg"
        for round in $(seq "$rounds"); do
            (cd "$work" && hyperfine --style none --warmup 1 --runs "$runs" \
                --prepare 'rm -f out.apkg reference.apkg' --export-csv "round-$round.csv" \
                -n "gds2emc --no-sync --to=apkg" "$gds2emc --no-sync --to=apkg -o out.apkg library.gds" \
                -n "reference" "$reference library.gds reference.apkg" >/dev/null)
        done
        report_against_reference
        continue
    fi

    # The hand route's input: the rows of gds2emc's own package, and its tables' definitions.
    (cd "$work" && rm -rf rows && mkdir rows && "$gds2emc" --no-sync --to=apkg -o rows/ours.apkg library.gds >/dev/null &&
        cd rows && unzip -q ours.apkg && mv collection.anki2 ours.anki2 &&
        sqlite3 -csv ours.anki2 "SELECT * FROM notes" >notes.csv &&
        sqlite3 -csv ours.anki2 "SELECT * FROM cards" >cards.csv &&
        sqlite3 ours.anki2 ".schema --nosys" | grep -v '^CREATE TABLE sqlite_' >schema.sql &&
        sqlite3 ours.anki2 ".mode insert col" "SELECT * FROM col" >col.sql &&
        rm ours.apkg ours.anki2)
    cat >"$work/by-hand.sh" <<HAND
set -e
cd "$work"
rm -rf hand hand.apkg && mkdir hand && printf '{}' >hand/media
sqlite3 hand/collection.anki2 >/dev/null <<SQL
PRAGMA journal_mode=OFF;
PRAGMA synchronous=OFF;
.read rows/schema.sql
BEGIN;
.import --csv rows/notes.csv notes
.import --csv rows/cards.csv cards
.read rows/col.sql
COMMIT;
SQL
cd hand && zip -6 -q ../hand.apkg collection.anki2 media
HAND

    for round in $(seq "$rounds"); do
        (cd "$work" && hyperfine --style none --warmup 1 --runs "$runs" \
            --prepare 'rm -rf out.apkg copy.gds hand hand.apkg reference.apkg' --export-csv "round-$round.csv" \
            -n "gds2emc --no-sync --to=apkg" "$gds2emc --no-sync --to=apkg -o out.apkg library.gds" \
            -n "cp" "cp library.gds copy.gds" \
            -n "by hand" "bash by-hand.sh" \
            -n "reference" "$reference library.gds reference.apkg" >/dev/null)
    done
    # The hand route made the same database.
    (cd "$work" && bash by-hand.sh && rm -rf check && mkdir check && cd check && unzip -q ../hand.apkg &&
        echo "  by hand: $(sqlite3 collection.anki2 'SELECT count(*) FROM notes') notes, $(sqlite3 collection.anki2 'SELECT count(*) FROM cards') cards")

    report_rounds 34 '
        for (r = 1; r <= round; ++r)
            printf "  round %d medians (ms): gds2emc --no-sync --to=apkg %.1f, reference %.1f, cp %.1f, by hand %.1f\n", r,
                median[r, "gds2emc --no-sync --to=apkg"], median[r, "reference"], median[r, "cp"], median[r, "by hand"]
        print "  time ratios per round:"
        report(median, "gds2emc --no-sync --to=apkg", "reference", "apkg / reference:")
        report(median, "gds2emc --no-sync --to=apkg", "cp", "apkg / cp:")
        report(median, "gds2emc --no-sync --to=apkg", "by hand", "apkg / by hand:")
        print "  processor time (user + system) ratios per round:"
        report(cpu, "gds2emc --no-sync --to=apkg", "reference", "apkg / reference:")
        report(cpu, "gds2emc --no-sync --to=apkg", "cp", "apkg / cp:")
        report(cpu, "gds2emc --no-sync --to=apkg", "by hand", "apkg / by hand:")
    '
    report_peak_memory
    rm -rf "$work/rows" "$work/hand" "$work/check" "$work"/*.apkg
done
