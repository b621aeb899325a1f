#!/usr/bin/env bash
# What Orca, the screen reader, says on pages 3 and 4 (inside with-at-spi.sh).
#
# Starts Orca (Debian's orca; exit 77, skipped, when it is not installed) and
# ciku on a sample library (page 3), and checks Orca's own words in its debug
# log: page 3 names the library's title and path; after Enter, page 4's first
# row; Down speaks the meaning, then the empty row as "空" (blank). Words,
# not times: bench/wizard/orca-page4.sh times them.
# Usage: tests/wizard/with-at-spi.sh tests/wizard/orca_reads_the_wizard.sh CIKU MAKE_SAMPLE_LIBRARY
set -euo pipefail
ciku=$1 make_sample_library=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/display/orca.sh"

work=$(mktemp -d)
cleanup() {
    [ -z "${program:-}" ] || kill "$program" 2>/dev/null || true
    stop_orca
    rm -rf "$work"
}
trap cleanup EXIT
start_orca "$work"

library=$work/样本.gds
"$make_sample_library" "$library" 1000
before=$(orca_lines)
"$ciku" "$library" &
program=$!
# Page 3: the focus on Next, whose description names the library and its path.
orca_says "$before" "打开源文件：.+，$library"
before=$(orca_lines)
xdotool key Return
orca_says "$before" 'apple0'
before=$(orca_lines)
xdotool key Down
orca_says "$before" 'n\. 苹果'
before=$(orca_lines)
xdotool key Down
orca_says "$before" "空\\.'"
echo "Orca reads page 3's library, page 4's rows and a blank row"
