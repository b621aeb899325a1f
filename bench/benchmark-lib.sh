# Sourced by the conversion benchmarks: the build, a scratch folder, and the ratios of hyperfine rounds.
#
# benchmark_start "SIZES" ROUNDS RUNS [RECORDS...] sets $sizes to the RECORDS
# given or else SIZES, $rounds and $runs to ROUNDS and RUNS unless the
# environment sets them; builds gds2emc and the library generator, makes the
# scratch folder $work inside build/ (on the checkout's disk: a memory file
# system would make every sync free; WORK_DIR chooses another), removed on
# exit, and sets $gds2emc.
#
# make_library RECORDS writes $work/library.gds and says how large it is.
#
# report_rounds WIDTH END reads the rounds $work/round-N.csv that hyperfine's
# --export-csv wrote (command,mean,stddev,median,user,system,min,max, in
# seconds) and runs the awk block END over them, which finds, per round and
# command, median[round, command] (clock) and cpu[round, command] (user +
# system), both in ms, and report(times, a, b, label): the ratio a / b of
# each round and their median, the label WIDTH characters wide. Then it
# removes the rounds' files.

benchmark_start() {
    read -r -a sizes <<<"$1"
    rounds="${ROUNDS:-$2}"
    runs="${RUNS:-$3}"
    shift 3
    [ $# -eq 0 ] || sizes=("$@")

    bash scripts/install-dependencies.sh core bench
    cmake --preset default >/dev/null
    cmake --build --preset default --target gds2emc make-sample-library >/dev/null

    mkdir -p "${WORK_DIR:-build}"
    work="$(mktemp -d "${WORK_DIR:-build}/benchmark.XXXXXX")"
    work="$(cd "$work" && pwd)"
    trap 'rm -rf "$work"' EXIT
    gds2emc="$PWD/build/cli/gds2emc"
}

make_library() {
    build/tests/support/make-sample-library "$work/library.gds" "$1"
    echo
    echo "== library: $1 records, $(stat -c %s "$work/library.gds") bytes"
}

report_rounds() {
    awk -F, -v width="$1" '
    FNR == 1 { ++round; next }
    { median[round, $1] = $4 * 1000; cpu[round, $1] = ($5 + $6) * 1000 }
    function middle(values, count,    i, j, swap) {
        for (i = 1; i <= count; ++i)
            for (j = i + 1; j <= count; ++j)
                if (values[j] < values[i]) { swap = values[i]; values[i] = values[j]; values[j] = swap }
        return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
    }
    function report(times, a, b, label,    r, ratios) {
        printf "  %-" width "s", label
        for (r = 1; r <= round; ++r) {
            ratios[r] = times[r, b] > 0 ? times[r, a] / times[r, b] : 0
            printf " %.2f", ratios[r]
        }
        printf "   median %.2f\n", middle(ratios, round)
    }
    END {'"$2"'}' "$work"/round-*.csv
    rm -f "$work"/round-*.csv
}
