#!/usr/bin/env bash
# What Orca, the screen reader, says of the web page (inside tests/wizard/with-at-spi.sh).
#
# Starts Orca (exit 77, skipped, when it is not installed) and the page in a
# Chromium window with its accessibility on (tests/web/page_for_orca.js),
# chooses a sample library, then a file too short to be one, and checks
# Orca's own words in its debug log: the library's count as the page
# announces it, then the failure's reason as an alert.
# Usage: tests/wizard/with-at-spi.sh tests/web/orca_reads_the_page.sh SITE-FOLDER MAKE-SAMPLE-LIBRARY
set -euo pipefail
site=$1 make_sample_library=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/display/orca.sh"

work=$(mktemp -d)
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -z "${program:-}" ] || kill "$program" 2>/dev/null || true
    stop_orca
    rm -rf "$work"
}
trap cleanup EXIT
start_orca "$work"

library=$work/样本.gds
"$make_sample_library" "$library" 1000 >/dev/null
: >"$work/empty.gds"
mkfifo "$work/choices"
env -u NODE_OPTIONS node "$root/tests/web/page_for_orca.js" "$site" <"$work/choices" &
program=$!
exec 3>"$work/choices"
orca_says 0 'Finished loading Corvantis词库整理辅助工具'
before=$(orca_lines)
echo "$library" >&3
orca_says "$before" '示例词库（演示用）（样本\.gds）：共 1000 条。'
before=$(orca_lines)
echo "$work/empty.gds" >&3
orca_says "$before" '无法打开“empty\.gds”：文件不足 290 字节的文件头，不是词库。'
exec 3>&-
wait "$program"
program=""
echo "Orca reads the page's count and its failure"
